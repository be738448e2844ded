#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// The push library's state kept in the keychain (through PXKeyChain), one dictionary of
// one entry per item:
//   the item named by PXConfig's keyForKeyChain   "pxtoken"                  the token text
//   kAppKeyItem                                  "pxappkey"                 the access key
//   kRegisteredItem                              "pxdevicetokenregistered"  "1"
//   kRetryNumItem                                "pxdevicetokenretrynum"    the retry count
// The token item can be read and written only once the library is started (keyForKeyChain
// set). On a simulator the token is always kSimulatorToken and the keychain is not read.
//
// One shared instance per device folder generation. Thread: any.
class PXStore {
public:
    static constexpr const char* kAppKeyItem = "pxpush.com.quvo.px.sdk.appkey";
    static constexpr const char* kRegisteredItem = "pxpush.com.quvo.px.sdk.registered";
    static constexpr const char* kRetryNumItem = "pxpush.com.quvo.px.sdk.registered.retrynum";
    static constexpr const char* kTokenKey = "pxtoken";
    static constexpr const char* kAppKeyKey = "pxappkey";
    static constexpr const char* kRegisteredKey = "pxdevicetokenregistered";
    static constexpr const char* kRetryNumKey = "pxdevicetokenretrynum";
    static constexpr const char* kSimulatorToken =
        "e3a9071c5b8d24f6a1c07e39d52b8f4613e7a0c9b4d25f18e6a3c70b9d14e52f";

    static std::shared_ptr<PXStore> getInstance();

    // The simulator token, or the stored token text; nullopt when there is none.
    std::optional<std::string> getLocalToken() const;
    // Replaces the token item; empty text changes nothing.
    void saveToken(std::string_view token) const;
    void delToken() const;

    std::optional<std::string> getLocalAppKey() const;
    // Replaces the access-key item; empty text changes nothing.
    void saveAppKey(std::string_view appKey) const;

    // Whether the registered item exists and holds its entry.
    bool ifDeviceTokenRegistered() const;
    void saveDeviceTokenRegistered() const;
    // The retry count (a number or a numeric text); 0 without the item.
    int32_t getDeviceTokenRetryNum() const;
    void saveDeviceTokenRetryNum(const Value& count) const;

private:
    // The value of the item's one entry, when the item holds a dictionary with it.
    static std::optional<Value> entry(std::string_view item, std::string_view key);
};
