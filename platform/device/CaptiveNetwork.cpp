/*
 * Answers Wi-Fi lookups from the device facts, with "en0" as the one interface. The facts are read
 * again for each dictionary, so a changed network shows in the next lookup.
 */
#include "platform/device/CaptiveNetwork.h"

#include "platform/device/DeviceFacts.h"

Value CaptiveNetwork::copySupportedInterfaces() { return Value::array({"en0"}); }

Value CaptiveNetwork::copyCurrentNetworkInfo(std::string_view interfaceName) {
    if (interfaceName != "en0") return Value();
    const auto wifi = DeviceFacts::current().wifi;
    if (!wifi) return Value();
    return Value::dictionary({{kCNNetworkInfoKeySSID, wifi->ssid},
                              {kCNNetworkInfoKeyBSSID, wifi->bssid},
                              {kCNNetworkInfoKeySSIDData, Data::fromString(wifi->ssid)}});
}

CaptiveNetwork::NetworkName CaptiveNetwork::currentNetwork(std::string_view fallback) {
    // Both names start as the fallback, so every early return below gives it for both; they are
    // replaced together once a dictionary has come back.
    NetworkName network{std::string(fallback), std::string(fallback)};
    const Value interfaces = copySupportedInterfaces();
    if (!interfaces.isArray() || interfaces.size() == 0 || !interfaces.at(0).isString())
        return network;
    const Value info = copyCurrentNetworkInfo(interfaces.at(0).asString());
    if (!info.isDictionary()) return network;
    network.ssid = info[kCNNetworkInfoKeySSID].stringValue();
    network.bssid = info[kCNNetworkInfoKeyBSSID].stringValue();
    return network;
}
