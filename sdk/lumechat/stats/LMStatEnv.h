#pragma once

#include <optional>
#include <string>

// What the device and the host application are, filled once from the simulated device
// when LMStatHelper is made (LMStatHelper::makeEnv) and read-only afterwards. Events copy
// its fields.
struct LMStatEnv {
    std::string platform;    // the system's name ("iPhone OS")
    std::string os_version;  // the system's version
    std::string language;    // first preferred language
    std::string resolution;  // "750x1334": the main screen in pixels
    std::string deviceid;    // LMStatSharedUDID::value()
    std::string mccmnc;      // always "": the carrier is not asked
    std::string timezone;    // the system time zone's name
    std::string
        app_version;  // "CFBundleShortVersionString", else "CFBundleVersion", else "unknown"
    std::string sdk_version;         // "1.4.1"
    std::string devicename;          // the hardware model identifier ("iPhone7,2")
    std::string modulename;          // the device's model ("iPhone")
    std::optional<std::string> ifa;  // not filled: events take LMStatConfig::ifa
    std::optional<std::string> ifv;  // the identifier for vendor, from system 6.0 on
    std::optional<std::string> wf;   // not filled and not read
};
