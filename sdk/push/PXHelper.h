#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/Value.h"

// What the push library knows of the device and the application, set once when the
// shared PXHelper is made. Nothing in the library reads it; it is offered through
// PXHelper::getEnv().
struct PXEnv {
    std::string platform;            // system name
    std::string os_version;          // system version
    std::string language;            // first preferred language
    std::string resolution;          // "750x1334": screen size in pixels
    std::string mccmnc;              // the SIM's country and network codes, "" without a SIM
    std::string timezone;            // the system time zone's name
    std::string app_name;            // the bundle identifier
    std::string app_version;         // see PXHelper::getAppVersion
    std::string sdk_version;         // PXHelper::kSDKVersion
    std::string devicename;          // the hardware model identifier ("iPhone7,2")
    std::string modulename;          // the device's model ("iPhone")
    std::optional<std::string> ifa;  // never set
    std::optional<std::string> ifv;  // the identifier for vendor, from system 6.0 on
};

// The small services the push library takes from the platform and from standard
// algorithms: gzip both ways, MD5 text, the Wi-Fi network and MAC address, versions and
// language, JSON text both ways, the register table's time texts, simulator detection
// and the keychain domain. Device values come from the simulated phone.
//
// Failures answer through the result (nullopt, -1, "", "Not Found" or the failure text
// of getMacAddress) and, where noted, one line through PXDebugLog.
//
// One shared instance per device folder generation, made once on first use.
// Thread: every member may be called from any thread.
class PXHelper {
public:
    static constexpr const char* kSDKVersion = "2.4.6";
    // Inflated output beyond this fails GUnzip: a small reply cannot claim the memory.
    static constexpr size_t kMaxGunzipBytes = size_t(16) << 20;

    static std::shared_ptr<PXHelper> getInstance();

    // gzip stream of data into *out: 0, or -1 (out untouched) for empty data, no out,
    // or a failure of the compressor.
    static int32_t GZip(const Data& data, Data* out);
    // Inflates a gzip or zlib stream into *out: 0, or -1 (out untouched, logged) for
    // empty data, no out, a damaged or truncated stream, or output past kMaxGunzipBytes.
    static int32_t GUnzip(const Data& data, Data* out);
    // Whether "en0" has an IPv4 address (the phone has joined a Wi-Fi network).
    static bool isWiFiAvailable();
    // "02:00:00:00:00:00": the hardware address of "en0" in upper-case hexadecimal; on
    // failure the text of the failed step ("if_nametoindex failure", ...), logged.
    static std::string getMacAddress();

    const PXEnv& getEnv() const { return env_; }

    // Compact JSON text of the object; "" (and logged) when it is not an array or a
    // dictionary that JSON can hold.
    std::string getJson(const Value& object) const;
    // The dictionary or array the JSON text holds; nullopt for anything else (logged)
    // and for text that does not parse (silent).
    std::optional<Value> json2Obj(std::string_view text) const;

    // The hardware model identifier; simulators report "x86_64", "i386" or "i586".
    std::string DeviceTypeName() const;
    bool IsSimulatorDevice() const;
    // "CFBundleShortVersionString", else "CFBundleVersion", else "unknown".
    std::string getAppVersion() const;
    // {"SSID": name, "BSSID": access point} of the joined Wi-Fi network, both "Not Found"
    // when there is none.
    Value fetchSSIDInfo() const;
    // 32 lower-case hexadecimal digits of the MD5 of the text (up to a first zero
    // byte); nullopt for text that is not UTF-8.
    std::optional<std::string> md5(std::string_view text) const;

    // Local time texts "yyyy-MM-dd HH:mm:ss" in the device's time zone.
    std::string getCurrentTime() const;
    std::string timeToStr(const NSDate& date) const;
    std::optional<NSDate> strToTime(std::string_view text) const;
    // end - start in whole seconds, truncated toward zero (and kept within 32 bits).
    int32_t secondsBetweenTimes(const NSDate& start, const NSDate& end) const;

    // The first preferred language ("AppleLanguages"); "" when there is none.
    std::string getLanguage() const;
    // The bundle identifier without its last component ("com.vesk.app" gives
    // "com.vesk"); an identifier without a dot whole; nullopt without an identifier.
    std::optional<std::string> getCompanyDomain() const;

    PXHelper();

private:
    NSDateFormatter formatter_;
    PXEnv env_;
};
