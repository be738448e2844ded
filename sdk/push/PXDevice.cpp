/*
 * Turns device token bytes into hexadecimal text and keeps the copy in PXStore in step with it, so
 * that later calls can read the last token without the bytes.
 */
#include "sdk/push/PXDevice.h"

#include "platform/foundation/DeviceFolder.h"
#include "sdk/push/PXStore.h"

std::shared_ptr<PXDevice> PXDevice::getInstance() {
    static auto* holder = new PerDeviceInstance<PXDevice>;  // lives for the process
    return holder->get([] { return std::make_shared<PXDevice>(); });
}

std::optional<std::string> PXDevice::getDeviceToken(const std::optional<Data>& token) const {
    if (!token || token->empty()) return std::nullopt;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(token->length() * 2);
    for (uint8_t byte : token->span()) {
        // The high half goes first: byte 0x1f becomes "1f".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    auto store = PXStore::getInstance();
    // A token with the same text is not written again.
    if (store->getLocalToken() != text) store->saveToken(text);
    return text;
}

std::optional<std::string> PXDevice::getLocalDeviceToken() const {
    return PXStore::getInstance()->getLocalToken();
}

std::string PXDevice::getDeviceTokenErrorInfo(const NSError& error) const {
    return error.localizedDescription();
}
