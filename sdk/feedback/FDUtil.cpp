/*
 * Reads device, bundle, clock and network facts and gives them back as strings, and does the small
 * conversions on text, JSON and images that go with them. The functions keep no state between
 * calls and none needs another to have run first. Failure shows in the return value: an empty
 * string or nullopt for the text and JSON functions, and the image that was passed in for the two
 * image functions. Only the hardware address lookup prints its errors to standard output; a JSON
 * parse failure goes to the library's log instead.
 */
#include "sdk/feedback/FDUtil.h"

#include <cstdio>
#include <filesystem>

#include "platform/device/CTTelephonyNetworkInfo.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/NSUUID.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/CCDigest.h"
#include "sdk/feedback/FDFeedbackLog.h"
#include "sdk/feedback/FDFeedbackSharedUDID.h"

namespace {

// The service's escape set for query texts.
constexpr const char* kFDQueryEscapes = "!*'();:@&=+$,/?%#[]";

// A missing key and a value that is not a string both give "", so the four app getters built on
// this have no failure case of their own.
std::string fdInfoText(std::string_view key) {
    const Value value = NSBundle::mainBundle()->objectForInfoDictionaryKey(key);
    return value.isString() ? value.asString() : std::string();
}

void fdPrintLine(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    // Flushed so that the line shows at once even when stdout is a pipe or a file, which is
    // buffered in blocks.
    std::fflush(stdout);
}

// Each call reads the clock anew, so a date and a time fetched one after the other can fall on
// either side of midnight.
std::string fdNowFormatted(const char* format) {
    NSDateFormatter formatter(format);
    formatter.setTimeZone(NSTimeZone::defaultTimeZone());
    return formatter.stringFromDate(NSDate::date());
}

}  // namespace

std::string FDUtil::sharedUDIDString() { return FDFeedbackSharedUDID::value(); }

std::optional<std::string> FDUtil::deviceMacAddressString() {
    const unsigned index = NetworkInterfaces::nameToIndex("en0");
    // Zero is if_nametoindex's answer for an interface that does not exist; real indexes start at
    // 1.
    if (index == 0) {
        fdPrintLine("Error: if_nametoindex error");
        return std::nullopt;
    }
    // Read only when no address comes back; the switch then prints the one line that belongs to
    // the failed step.
    NetworkInterfaces::RecordStep failed{};
    const auto address = NetworkInterfaces::linkLayerAddress(index, &failed);
    if (!address) {
        switch (failed) {
            case NetworkInterfaces::RecordStep::SizeQuery:
                fdPrintLine("Error: sysctl, take 1");
                break;
            case NetworkInterfaces::RecordStep::Allocation:
                fdPrintLine("Could not allocate memory. error!");
                break;
            case NetworkInterfaces::RecordStep::DataQuery:
                fdPrintLine("Error: sysctl, take 2");
                break;
        }
        return std::nullopt;
    }
    // The formatting below reads bytes 0 to 5, so a shorter address must not get past here; of a
    // longer one only the first six bytes are shown.
    if (address->length() < 6) {
        // A record without a six-byte address holds nothing to show.
        fdPrintLine("Error: sysctl, take 2");
        return std::nullopt;
    }
    const uint8_t* b = address->bytes();
    return NSString::format("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
}

std::string FDUtil::md5Value(std::string_view text) {
    const Data digest = CCDigest::md5(text);
    std::string out;
    // Two digits per byte with the leading zero kept: byte 10 gives "0A", not "A". Without the
    // padding the length would vary and different digests could read the same.
    for (size_t i = 0; i < digest.length(); ++i) out += NSString::format("%02X", digest.bytes()[i]);
    return out;
}

std::string FDUtil::countryString() {
    const std::string locale = DeviceFacts::current().localeIdentifier;
    // Cuts at the last separator of either kind, so a script in the middle is skipped:
    // "zh-Hans_CN" gives "CN". An identifier with no separator, such as "en", gives "".
    const size_t cut = locale.find_last_of("_-");
    return cut == std::string::npos ? std::string() : locale.substr(cut + 1);
}

std::string FDUtil::languageString() {
    const auto languages = DeviceFacts::current().preferredLanguages;
    // The list is in order of preference, so the first entry is the user's main language; front()
    // on an empty list would be undefined.
    return languages.empty() ? std::string() : languages.front();
}

std::string FDUtil::osVersionString() { return UIDevice::currentDevice()->systemVersion(); }

std::string FDUtil::deviceModelString() { return DeviceFacts::current().machine; }

// CFBundleVersion is the build number; the version that users see is the short one, read by the
// next function.
std::string FDUtil::appVersionString() { return fdInfoText("CFBundleVersion"); }

std::string FDUtil::appShortVersionString() { return fdInfoText("CFBundleShortVersionString"); }

std::string FDUtil::appPackageNameString() { return fdInfoText("CFBundleIdentifier"); }

std::string FDUtil::appDisplayNameString() { return fdInfoText("CFBundleDisplayName"); }

std::string FDUtil::timezoneString() {
    // The offset is the one in force now, so daylight saving time counts. 19800 seconds give "5"
    // and -12600 give "-3"; a positive offset carries no plus sign.
    const int seconds = NSTimeZone::defaultTimeZone().secondsFromGMTForDate(NSDate::date());
    return std::to_string(seconds / 3600);  // truncated toward zero
}

std::string FDUtil::resolutionString() {
    // The device's screen facts, which any thread may read (the request that sends this
    // runs on a background queue).
    const DeviceFacts facts = DeviceFacts::current();
    // A scale of zero or less counts as 1, which leaves the size in points. A screen of 320 by 568
    // points at scale 2 gives "1136 x 640", height first.
    const CGFloat scale = facts.screenScale > 0 ? facts.screenScale : 1;
    return NSString::format("%d x %d", int(facts.screenHeight * scale),
                            int(facts.screenWidth * scale));
}

std::string FDUtil::uuidString() { return NSUUID().UUIDString(); }

std::string FDUtil::accessString() {
    const DeviceFacts facts = DeviceFacts::current();
    // A simulator is answered before the interfaces are looked at.
    if (facts.model == "iPhone Simulator" || facts.machine == "x86_64" || facts.machine == "i386")
        return "WiFi";
    bool any = false, wifi = false;
    if (auto addresses = NetworkInterfaces::getifaddrs()) {
        for (const auto& a : *addresses) {
            // Only IPv4 addresses outside loopback count as a connection. Both flags only ever
            // turn from false to true, so the order of the interfaces does not matter: en0
            // anywhere in the list means "WiFi", and other names alone mean "CellNetwork".
            if (a.family != NetworkInterfaces::Family::IPv4 || (a.flags & IFF_LOOPBACK)) continue;
            any = true;
            wifi = wifi || a.name == "en0";
        }
    }
    return wifi ? "WiFi" : any ? "CellNetwork" : "";
}

std::string FDUtil::carrierString() {
    auto carrier = CTTelephonyNetworkInfo().subscriberCellularProvider();
    return carrier ? carrier->carrierName() : std::string();
}

std::string FDUtil::timeString() { return fdNowFormatted("HH:mm:ss"); }

std::string FDUtil::dateString() { return fdNowFormatted("yyyy-MM-dd"); }

std::string FDUtil::orientationString() {
    const auto orientation = UIDevice::currentDevice()->orientation();
    // Lying face up, face down and an unknown orientation give "1" as well, together with the two
    // landscape positions.
    return orientation == UIDevice::UIDeviceOrientationPortrait ||
                   orientation == UIDevice::UIDeviceOrientationPortraitUpsideDown
               ? "0"
               : "1";
}

bool FDUtil::isPad() {
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIDevice::UIUserInterfaceIdiomPad;
}

// "%" is itself in the set, so text that is already escaped gets escaped again: "%20" becomes
// "%2520". Pass raw text.
std::string FDUtil::urlEncode(std::string_view text) {
    return CFURL::createStringByAddingPercentEscapes(text, "", "!*'();:@&=+$,/?%#[]\" ");
}

std::optional<std::string> FDUtil::urlDecode(std::string_view text) {
    return CFURL::createStringByReplacingPercentEscapes(text, "");
}

std::optional<std::string> FDUtil::JSONFragment(const Value& object) {
    auto data = NSJSONSerialization::dataWithJSONObject(
        object, NSJSONSerialization::NSJSONWritingPrettyPrinted |
                    NSJSONSerialization::NSJSONWritingFragmentsAllowed);
    if (!data) return std::nullopt;
    return data->toString();
}

std::optional<Value> FDUtil::JSONValue(std::string_view text) {
    NSError error;
    auto value = NSJSONSerialization::JSONObjectWithData(
        text, NSJSONSerialization::NSJSONReadingAllowFragments, &error);
    if (!value) {
        FDFeedbackLog::log("json value exception -> " + error.localizedDescription());
        return std::nullopt;
    }
    return value;
}

std::string FDUtil::getAsQueryParams(const Value& dictionary) {
    if (!dictionary.isDictionary()) return {};
    auto part = [](const Value& v) {
        return v.isString()
                   ? CFURL::createStringByAddingPercentEscapes(v.asString(), "", kFDQueryEscapes)
                   : v.description();
    };
    std::string out;
    for (const auto& [key, value] : dictionary.asDictionary()) {
        // The separator goes before every pair but the first, so none trails. The test is reliable
        // because each pair adds at least its "=". For example, a = "x&y" and b = 3 give
        // "a=x%26y&b=3".
        if (!out.empty()) out += '&';
        out +=
            CFURL::createStringByAddingPercentEscapes(key, "", kFDQueryEscapes) + "=" + part(value);
    }
    return out;
}

Value FDUtil::URLQueryParameters(const NSURL& url) {
    Value out = Value::emptyDictionary();
    // The pieces below are views into this string, so it has to stay alive and unchanged until the
    // loop ends.
    const std::string query = url.query().value_or("");
    size_t start = 0;
    // start moves past the end of each piece, so after the last one it is size + 1 and the loop
    // stops. An empty query makes one pass over an empty piece, which adds nothing.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string_view piece(query.data() + start, end - start);
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            // For "a=b=c" the text after the first "=" is "b=c", and the cut at its "=" leaves
            // "b". With no second "=", find gives npos and substr keeps the whole value.
            const std::string_view rawValue =
                piece.substr(eq + 1).substr(0, piece.substr(eq + 1).find('='));
            auto key = NSString::stringByRemovingPercentEncoding(piece.substr(0, eq));
            auto value = NSString::stringByRemovingPercentEncoding(rawValue);
            // A key whose escapes cannot be decoded drops the pair, while such a value is kept in
            // its raw form.
            if (key) out.set(*key, value ? Value(*value) : Value(std::string(rawValue)));
        }
        start = end + 1;
    }
    return out;
}

std::optional<std::string> FDUtil::getBundleRes(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::string bundle =
        stringByAppendingPathComponent(NSBundle::mainBundle()->resourcePath(), "fdFeedback.bundle");
    // The error_code form reports a failure as false instead of throwing. Only the bundle folder
    // is checked, so the returned path may name a file that does not exist.
    std::error_code ec;
    if (!std::filesystem::is_directory(bundle, ec)) return std::nullopt;
    return stringByAppendingPathComponent(bundle, name);
}

std::shared_ptr<UIImage> FDUtil::resizeImage(const std::shared_ptr<UIImage>& image, CGSize size,
                                             bool inProportion) {
    if (!image || size == CGSize{}) return image;
    if (inProportion) {
        // The width follows the image's aspect ratio; a height of zero or less has none.
        if (size.height <= 0 || image->size().height <= 0) return image;
        // The caller's width is ignored here. A 200 by 100 image asked for at height 50 gets 200 /
        // (100 / 50) = 100, so it is drawn at 100 by 50.
        size.width = image->size().width / (image->size().height / size.height);
    }
    // Begin and end must stay paired, since they push and pop the current drawing context, and the
    // result has to be fetched before the end. Passing false for opaque keeps transparency.
    UIGraphics::beginImageContextWithOptions(size, false, 1.0);
    image->drawInRect(CGRect{{0, 0}, size});
    auto resized = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return resized ? resized : image;
}

std::shared_ptr<UIImage> FDUtil::fixOrientation(const std::shared_ptr<UIImage>& image) {
    if (!image || image->imageOrientation() == UIImageOrientationUp || !image->CGImage())
        return image;
    const CGFloat width = image->size().width, height = image->size().height;
    const UIImageOrientation o = image->imageOrientation();
    CGAffineTransform transform = CGAffineTransformIdentity;
    // Turning about the origin swings the picture off the canvas, so each case also shifts it
    // back. For Left, a point (x, y) turns to (-y, x) and the shift by width makes it (width - y,
    // x).
    switch (o) {
        case UIImageOrientationDown:
        case UIImageOrientationDownMirrored:
            transform = transform.translate(width, height).rotate(M_PI);
            break;
        case UIImageOrientationLeft:
        case UIImageOrientationLeftMirrored:
            transform = transform.translate(width, 0).rotate(M_PI_2);
            break;
        case UIImageOrientationRight:
        case UIImageOrientationRightMirrored:
            transform = transform.translate(0, height).rotate(-M_PI_2);
            break;
        default:
            break;
    }
    // The mirrored forms need a flip besides the turn. It acts on the picture before it is turned,
    // so for the sideways forms the shift is by height, which is the stored picture's width.
    switch (o) {
        case UIImageOrientationUpMirrored:
        case UIImageOrientationDownMirrored:
            transform = transform.translate(width, 0).scale(-1, 1);
            break;
        case UIImageOrientationLeftMirrored:
        case UIImageOrientationRightMirrored:
            transform = transform.translate(height, 0).scale(-1, 1);
            break;
        default:
            break;
    }
    const ::CGImage& source = *image->CGImage();
    // size() already allows for the orientation, so the canvas has the upright dimensions. Zero
    // bytes per row leaves the row length to Core Graphics; the pixel format is the source's own.
    auto context = CGBitmapContext::create(size_t(width), size_t(height), source.bitsPerComponent(),
                                           0, source.colorSpace(), source.bitmapInfo());
    if (!context) return image;
    // Must come before the drawing, since a transform affects only what is drawn after it.
    context->concatCTM(transform);
    // Sideways pixels are stored with the sides exchanged: an image 300 wide and 400 high upright
    // is held as 400 by 300, so it is drawn into that rectangle and the transform turns it to fit.
    const bool sideways = o == UIImageOrientationLeft || o == UIImageOrientationLeftMirrored ||
                          o == UIImageOrientationRight || o == UIImageOrientationRightMirrored;
    context->drawImage(sideways ? CGRect{{0, 0}, {height, width}} : CGRect{{0, 0}, {width, height}},
                       source);
    auto made = context->createImage();
    return made ? UIImage::imageWithCGImage(made) : image;
}
