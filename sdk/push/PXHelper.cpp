/*
 * Wraps platform calls for compression, JSON, digests, time texts, network facts and language
 * behind one shared object. The constructor fills env_ through some of the same getters that
 * callers use, and nothing here writes it again, so a later change of language shows in
 * getLanguage() but not in getEnv(). The time methods share formatter_, which fixes the text
 * pattern used in both directions.
 */
#include "sdk/push/PXHelper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/device/CTTelephonyNetworkInfo.h"
#include "platform/device/CaptiveNetwork.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/BundleVersion.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/CCDigest.h"
#include "sdk/push/PXDebugLog.h"

namespace {

// An entry that is missing or holds something other than text gives "", so callers test for one
// empty value.
std::string pxInfoString(std::string_view key) {
    const Value value = NSBundle::mainBundle()->objectForInfoDictionaryKey(key);
    return value.isString() ? value.asString() : std::string();
}

}  // namespace

std::shared_ptr<PXHelper> PXHelper::getInstance() {
    // A static local is initialised by one thread even when several arrive together. The holder is
    // not deleted, so code running at process exit can still reach it.
    static auto* holder = new PerDeviceInstance<PXHelper>;  // lives for the process
    return holder->get([] { return std::make_shared<PXHelper>(); });
}

PXHelper::PXHelper() : formatter_("yyyy-MM-dd HH:mm:ss") {
    const DeviceFacts facts = DeviceFacts::current();
    auto device = UIDevice::currentDevice();
    env_.platform = device->systemName();
    env_.os_version = device->systemVersion();
    env_.language = getLanguage();
    // "%.f" prints no decimals: 375 by 667 points at scale 2 become "750x1334".
    env_.resolution = NSString::format("%.fx%.f", facts.screenWidth * facts.screenScale,
                                       facts.screenHeight * facts.screenScale);
    // The codes are joined as text, which keeps leading zeros: "460" and "00" give "46000".
    if (auto carrier = CTTelephonyNetworkInfo().subscriberCellularProvider())
        env_.mccmnc = carrier->mobileCountryCode() + carrier->mobileNetworkCode();
    env_.timezone = NSTimeZone::systemTimeZone().name();
    env_.app_name = pxInfoString("CFBundleIdentifier");
    env_.app_version = getAppVersion();
    env_.sdk_version = kSDKVersion;
    env_.devicename = facts.machine;
    env_.modulename = device->model();
    // The comparison is numeric because, as plain text, "10.0" would sort before "6.0" and lose
    // the identifier.
    if (BundleVersion::compareNumeric(env_.os_version, "6.0") >= 0)
        env_.ifv = device->identifierForVendor();
}

int32_t PXHelper::GZip(const Data& data, Data* out) {
    if (!out) return -1;
    auto gzip = Gzip::compress(data);
    if (!gzip) return -1;
    *out = std::move(*gzip);
    return 0;
}

int32_t PXHelper::GUnzip(const Data& data, Data* out) {
    if (data.empty() || !out) return -1;
    Gzip::Failure failure;
    int status = 0;
    // Output is capped at 16 << 20, that is 16,777,216 bytes. It lands in a temporary first, so
    // *out changes only after the whole stream has inflated.
    auto inflated = Gzip::inflate(data, kMaxGunzipBytes, &failure, &status);
    if (!inflated) {
        PXDebugLog("%s", Gzip::describe(failure, status, kMaxGunzipBytes).c_str());
        return -1;
    }
    *out = std::move(*inflated);
    return 0;
}

bool PXHelper::isWiFiAvailable() { return NetworkInterfaces::hasIPv4Address("en0"); }

std::string PXHelper::getMacAddress() {
    bool failed = false;
    // The returned text is either an address or the name of a failed step; the failed flag that
    // tells them apart stays inside this method.
    std::string text = NetworkInterfaces::hardwareAddressText("en0", &failed);
    if (failed) PXDebugLog("Error: %s", text.c_str());
    return text;
}

std::string PXHelper::getJson(const Value& object) const {
    // Checked first so that an object JSON cannot hold leaves a log line; a serialiser failure
    // further down gives "" silently.
    if (!NSJSONSerialization::isValidJSONObject(object)) {
        PXDebugLog("error json format");
        return "";
    }
    const auto data = NSJSONSerialization::dataWithJSONObject(object);
    return data ? data->toString() : std::string();
}

std::optional<Value> PXHelper::json2Obj(std::string_view text) const {
    NSError error;
    // Allowing fragments lets a bare value such as 5 parse, so it reaches the last log line below
    // instead of leaving through the silent return.
    auto object = NSJSONSerialization::JSONObjectWithData(
        text, NSJSONSerialization::NSJSONReadingAllowFragments, &error);
    if (!object) return std::nullopt;
    PXDebugLog("Successfully deserialized...");
    if (object->isDictionary()) {
        PXDebugLog("Dersialized JSON Dictionary = %s", object->description().c_str());
        return object;
    }
    if (object->isArray()) {
        PXDebugLog("Dersialized JSON Array = %s", object->description().c_str());
        return object;
    }
    PXDebugLog("An error happened while deserializing the JSON data.");
    return std::nullopt;
}

std::string PXHelper::DeviceTypeName() const { return DeviceFacts::current().machine; }

bool PXHelper::IsSimulatorDevice() const {
    const std::string machine = DeviceTypeName();
    return machine == "x86_64" || machine == "i386" || machine == "i586";
}

std::string PXHelper::getAppVersion() const {
    return BundleVersion::text(*NSBundle::mainBundle(), "unknown");
}

Value PXHelper::fetchSSIDInfo() const {
    const auto network = CaptiveNetwork::currentNetwork("Not Found");
    return Value::dictionary({{"SSID", network.ssid}, {"BSSID", network.bssid}});
}

std::optional<std::string> PXHelper::md5(std::string_view text) const {
    if (!NSString::isValidUTF8(text)) return std::nullopt;
    // Hashing stops at the first zero byte, though the UTF-8 check above covers the whole text.
    // Without a zero byte, find() gives npos and substr() takes everything.
    const Data digest = CCDigest::md5(text.substr(0, text.find('\0')));
    std::string hex;
    // Two digits per byte keep leading zeros: 0x0a gives "0a", and 16 bytes give 32 digits.
    for (size_t i = 0; i < digest.length(); ++i) hex += NSString::format("%02x", digest.bytes()[i]);
    return hex;
}

std::string PXHelper::getCurrentTime() const { return timeToStr(NSDate::date()); }

std::string PXHelper::timeToStr(const NSDate& date) const {
    return formatter_.stringFromDate(date);
}

std::optional<NSDate> PXHelper::strToTime(std::string_view text) const {
    return formatter_.dateFromString(std::string(text));
}

int32_t PXHelper::secondsBetweenTimes(const NSDate& start, const NSDate& end) const {
    const double seconds = std::trunc(end.timeIntervalSinceDate(start));
    // NaN has to go before the clamp, which would let it through, and converting NaN to an integer
    // is undefined. The clamp guards the same conversion for large spans: 3,000,000,000 seconds
    // give 2,147,483,647.
    if (std::isnan(seconds)) return 0;
    return static_cast<int32_t>(std::clamp(seconds, double(INT32_MIN), double(INT32_MAX)));
}

std::string PXHelper::getLanguage() const {
    if (auto languages = NSUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages")) {
        // A stored list wins even when it is empty; the device's own list is asked only when the
        // setting is absent.
        if (languages->size() > 0) return languages->at(0).stringValue();
        return "";
    }
    // The platform's global domain answers the device's preferred languages.
    const auto preferred = DeviceFacts::current().preferredLanguages;
    return preferred.empty() ? std::string() : preferred.front();
}

std::optional<std::string> PXHelper::getCompanyDomain() const {
    const std::string identifier = pxInfoString("CFBundleIdentifier");
    if (identifier.empty()) return std::nullopt;
    const size_t dot = identifier.rfind('.');
    if (dot == std::string::npos) return identifier;
    return identifier.substr(0, dot);
}
