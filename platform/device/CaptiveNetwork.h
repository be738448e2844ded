#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// Keys of the current-network dictionary, with the platform's values.
inline constexpr const char* kCNNetworkInfoKeySSID = "SSID";
inline constexpr const char* kCNNetworkInfoKeyBSSID = "BSSID";
inline constexpr const char* kCNNetworkInfoKeySSIDData = "SSIDDATA";

// The Wi-Fi network the device has joined: the platform's CNCopySupportedInterfaces and
// CNCopyCurrentNetworkInfo, answered from the device facts.
class CaptiveNetwork {
public:
    // The Wi-Fi interfaces: ["en0"].
    static Value copySupportedInterfaces();
    // For "en0" while a network is joined: {SSID, BSSID, SSIDDATA (the name's bytes)};
    // null for no network or another interface.
    static Value copyCurrentNetworkInfo(std::string_view interfaceName);

    // The joined network's name and access point as the usual lookup finds them (the
    // first supported interface's current information); fallback for both when there
    // is none.
    struct NetworkName {
        std::string ssid, bssid;
    };
    static NetworkName currentNetwork(std::string_view fallback);
};
