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
