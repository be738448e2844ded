#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Value.h"

// The push library's configuration: the access id and key the application started it
// with, the account bound to registrations, the device token text, the keychain service
// of the token item, and the debug switch; the remaining properties keep their values
// for callers and are read by nothing in the library. Texts the Part calls "none" are
// nullopt.
//
// One shared instance per device folder generation (a simulated process), made once on
// first use. Thread: every member may be called from any thread; the properties are
// guarded by one lock.
class PXConfig {
public:
    static std::shared_ptr<PXConfig> getInstance();

    // appId not 0 and an access key present. An appId of 0 logs " appID is not inited".
    bool isStarted() const;

    // Stores the value under key in the standard user defaults and writes them out;
    // answers whether the write succeeded.
    bool saveKeyValue(std::string_view key, const Value& value) const;
    // The value under key in the standard user defaults, or nullopt.
    std::optional<Value> loadValueByKey(std::string_view key) const;

    // Keychain service of the token item: the company domain, set by startApp:appKey:.
    std::optional<std::string> keyForKeyChain() const { return get(&Fields::keyForKeyChain); }
    void setKeyForKeyChain(std::optional<std::string> v) {
        set(&Fields::keyForKeyChain, std::move(v));
    }
    bool debugEnable() const { return get(&Fields::debugEnable); }
    void setDebugEnable(bool v) { set(&Fields::debugEnable, v); }
    uint32_t appId() const { return get(&Fields::appId); }
    void setAppId(uint32_t v) { set(&Fields::appId, v); }
    std::optional<std::string> appkey() const { return get(&Fields::appkey); }
    void setAppkey(std::optional<std::string> v) { set(&Fields::appkey, std::move(v)); }
    std::optional<std::string> account() const { return get(&Fields::account); }
    void setAccount(std::optional<std::string> v) { set(&Fields::account, std::move(v)); }
    std::optional<std::string> deviceToken() const { return get(&Fields::deviceToken); }
    void setDeviceToken(std::optional<std::string> v) { set(&Fields::deviceToken, std::move(v)); }

    std::optional<std::string> channel() const { return get(&Fields::channel); }
    void setChannel(std::optional<std::string> v) { set(&Fields::channel, std::move(v)); }
    uint32_t sessionTimeoutSecs() const { return get(&Fields::sessionTimeoutSecs); }
    void setSessionTimeoutSecs(uint32_t v) { set(&Fields::sessionTimeoutSecs, v); }
    int32_t reportStrategy() const { return get(&Fields::reportStrategy); }
    void setReportStrategy(int32_t v) { set(&Fields::reportStrategy, v); }
    uint32_t maxStoreEventCount() const { return get(&Fields::maxStoreEventCount); }
    void setMaxStoreEventCount(uint32_t v) { set(&Fields::maxStoreEventCount, v); }
    uint32_t maxLoadEventCount() const { return get(&Fields::maxLoadEventCount); }
    void setMaxLoadEventCount(uint32_t v) { set(&Fields::maxLoadEventCount, v); }
    uint32_t minBatchReportCount() const { return get(&Fields::minBatchReportCount); }
    void setMinBatchReportCount(uint32_t v) { set(&Fields::minBatchReportCount, v); }
    uint32_t maxSendRetryCount() const { return get(&Fields::maxSendRetryCount); }
    void setMaxSendRetryCount(uint32_t v) { set(&Fields::maxSendRetryCount, v); }
    uint32_t sendPeriodMinutes() const { return get(&Fields::sendPeriodMinutes); }
    void setSendPeriodMinutes(uint32_t v) { set(&Fields::sendPeriodMinutes, v); }
    uint32_t maxParallelTimingEvents() const { return get(&Fields::maxParallelTimingEvents); }
    void setMaxParallelTimingEvents(uint32_t v) { set(&Fields::maxParallelTimingEvents, v); }
    bool smartReporting() const { return get(&Fields::smartReporting); }
    void setSmartReporting(bool v) { set(&Fields::smartReporting, v); }
    bool autoExceptionCaught() const { return get(&Fields::autoExceptionCaught); }
    void setAutoExceptionCaught(bool v) { set(&Fields::autoExceptionCaught, v); }
    uint32_t maxReportEventLength() const { return get(&Fields::maxReportEventLength); }
    void setMaxReportEventLength(uint32_t v) { set(&Fields::maxReportEventLength, v); }
    std::optional<std::string> im() const { return get(&Fields::im); }
    void setIm(std::optional<std::string> v) { set(&Fields::im, std::move(v)); }
    std::optional<std::string> customerUserID() const { return get(&Fields::customerUserID); }
    void setCustomerUserID(std::optional<std::string> v) {
        set(&Fields::customerUserID, std::move(v));
    }
    std::optional<std::string> customerAppVersion() const {
        return get(&Fields::customerAppVersion);
    }
    void setCustomerAppVersion(std::optional<std::string> v) {
        set(&Fields::customerAppVersion, std::move(v));
    }
    bool needRegister() const { return get(&Fields::needRegister); }
    void setNeedRegister(bool v) { set(&Fields::needRegister, v); }

private:
    struct Fields {
        std::optional<std::string> keyForKeyChain;
        bool debugEnable = false;
        uint32_t appId = 0;
        std::optional<std::string> appkey, account, deviceToken;
        std::optional<std::string> channel = "appstore";
        uint32_t sessionTimeoutSecs = 30;
        int32_t reportStrategy = 3;
        uint32_t maxStoreEventCount = 1024;
        uint32_t maxLoadEventCount = 30;
        uint32_t minBatchReportCount = 30;
        uint32_t maxSendRetryCount = 3;
        uint32_t sendPeriodMinutes = 1440;
        uint32_t maxParallelTimingEvents = 1024;
        bool smartReporting = true;
        bool autoExceptionCaught = true;
        uint32_t maxReportEventLength = 4096;
        std::optional<std::string> im, customerUserID, customerAppVersion;
        bool needRegister = true;
    };

    template <class T>
    T get(T Fields::*field) const {
        std::lock_guard guard(lock_);
        return fields_.*field;
    }
    template <class T, class U>
    void set(T Fields::*field, U&& value) {
        std::lock_guard guard(lock_);
        fields_.*field = std::forward<U>(value);
    }

    mutable std::mutex lock_;
    Fields fields_;
};
