#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGGeometry.h"

class UIImage;

// The feedback library's kit of device and application facts, in the text forms the
// feedback service expects, with small helpers for escaping, query strings, JSON text and
// images. Every value is computed afresh from the simulated device and the main bundle;
// nothing is kept. Thread: any.
class FDUtil {
public:
    // --- Device and application values ("" stands for nothing, never nil, unless
    // said otherwise).
    static std::string deviceIDString() { return sharedUDIDString(); }
    // FDFeedbackSharedUDID's value: 40 lower-case hexadecimal digits.
    static std::string sharedUDIDString();
    // The link-layer address of "en0" as "%02X:" six times; nullopt on any failure
    // (the failing step printed: "Error: if_nametoindex error", "Error: sysctl, take 1",
    // "Could not allocate memory. error!", "Error: sysctl, take 2").
    static std::optional<std::string> deviceMacAddressString();
    // MD5 of the UTF-8 bytes as 32 upper-case hexadecimal digits.
    static std::string md5Value(std::string_view text);
    static std::string deviceIDMD5String() { return md5Value(deviceIDString()); }
    static std::string countryString();
    static std::string languageString();
    static std::string sdkVersionString() { return "2.3.1"; }
    static std::string protocolVersionString() { return "2.0"; }
    static std::string sdkTypeString() { return "iphone"; }
    static std::string osString() { return "iOS"; }
    static std::string osVersionString();
    // The hardware machine name ("hw.machine").
    static std::string deviceModelString();
    static std::string appVersionString();
    static std::string appShortVersionString();
    static std::string appPackageNameString();
    static std::string appDisplayNameString();
    // The default time zone's offset from UTC in whole hours, truncated toward zero.
    static std::string timezoneString();
    // "<height> x <width>" of the main screen in pixels.
    static std::string resolutionString();
    // A new UUID's 36-character text.
    static std::string uuidString();
    // "WiFi", "CellNetwork" or "".
    static std::string accessString();
    // The SIM provider's name, or "".
    static std::string carrierString();
    // Now in the default time zone, "HH:mm:ss" and "yyyy-MM-dd".
    static std::string timeString();
    static std::string dateString();
    // "0" while the phone is held upright or upside down, else "1".
    static std::string orientationString();
    static bool isPad();

    // --- Text and data helpers.
    static std::string returnCheck(const std::optional<std::string>& text) {
        return text.value_or("");
    }
    // Percent-escapes in UTF-8 what a URL never allows, plus "!*'();:@&=+$,/?%#[]", '"'
    // and the space.
    static std::string urlEncode(std::string_view text);
    static std::optional<std::string> urlDecode(std::string_view text);
    // Pretty-printed JSON text; nullopt for a value JSON cannot hold.
    static std::optional<std::string> JSONFragment(const Value& object);
    static std::optional<std::string> JSONRepresentation(const Value& object) {
        return JSONFragment(object);
    }
    // Parses JSON text, fragments allowed; nullopt for text that is not JSON (logged
    // "json value exception -> <reason>" to the library's debug log).
    static std::optional<Value> JSONValue(std::string_view text);
    // "key=value" pairs joined by "&" in the dictionary's order; texts escaped with
    // "!*'();:@&=+$,/?%#[]", other values written as their description.
    static std::string getAsQueryParams(const Value& dictionary);
    // The URL's query as a dictionary: pieces without "=" skipped, anything after a second
    // "=" dropped, escapes replaced, a later key replacing an earlier one.
    static Value URLQueryParameters(const NSURL& url);
    // <main bundle>/fdFeedback.bundle/<name>; nullopt when that bundle is missing or the
    // name is empty.
    static std::optional<std::string> getBundleRes(std::string_view name);

    // --- Images.
    // The image drawn at the size (scale 1); proportionally: the requested height, the
    // width keeping the aspect ratio. The zero size, or a height of zero or less when
    // proportional, gives back the same image.
    static std::shared_ptr<UIImage> resizeImage(const std::shared_ptr<UIImage>& image, CGSize size,
                                                bool inProportion);
    // The image's pixels turned to stand upright, with the up orientation; an upright
    // image comes back as it is.
    static std::shared_ptr<UIImage> fixOrientation(const std::shared_ptr<UIImage>& image);
};
