/*
 * Exchanges small texts through a pasteboard whose name get and set both work out from the bundle
 * identifier, so apps that share the prefix meet on the same one.
 */
#include "sdk/lumechat/stats/LMStatPasteboard.h"

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"

std::string LMStatPasteboard::getCompanyDomain() {
    const std::string identifier = NSBundle::mainBundle()->bundleIdentifier();
    const size_t dot = identifier.rfind('.');
    // Only the last component goes: "com.vesk.app.beta" gives "com.vesk.app" and so does not share
    // with "com.vesk.app", which gives "com.vesk".
    return dot == std::string::npos ? identifier : identifier.substr(0, dot);
}

void LMStatPasteboard::set(std::string_view type, std::string_view value) {
    auto pasteboard = UIPasteboard::pasteboardWithName(getCompanyDomain(), true);
    if (!pasteboard) return;
    pasteboard->setPersistent(true);
    pasteboard->setData(Data::fromString(value), type);
}

std::optional<std::string> LMStatPasteboard::get(std::string_view type) {
    auto pasteboard = UIPasteboard::pasteboardWithName(getCompanyDomain(), true);
    if (!pasteboard) return std::nullopt;
    const auto data = pasteboard->dataForPasteboardType(type);
    if (!data) return std::nullopt;
    return NSString::initWithData(*data, NSUTF8StringEncoding);
}
