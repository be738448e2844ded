/*
 * Holds the library's settings in two groups: numbers and flags, each in an atomic of its own, and
 * optional texts, kept together in one struct behind a mutex. Text accessors pass a pointer to
 * member to text() or setText(), the two places that take the lock. Each call covers a single
 * setting, so a reader that needs two values may get one from before a change and the other from
 * after it. Defaults come from the member initialisers, so a new object is usable without a setup
 * call.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// Every tunable of the statistics library, read by the other parts at the moment they need
// a value (nothing caches one), changed by the facade, the online configuration and any
// caller, never persisted. Texts the platform would leave nil are nullopt; setters store
// what they are given, without bounds.
//
// One shared instance per device folder generation (a simulated process), made once on
// first use. Thread: every member may be called from any thread: numbers and flags are
// atomics, texts sit under one lock.
class LMStatConfig {
public:
    // Fetch the pointer again rather than keep it: one taken in an earlier device folder
    // generation still reaches that generation's object. The implicit constructor is public
    // because make_shared has to call it, but an object built directly is a separate set of
    // defaults.
    static std::shared_ptr<LMStatConfig> getInstance();

    // The value of key in the application configuration in force (LMStatDataConfigHolder),
    // or defaultValue while none has arrived or it lacks the key.
    Value getCustomProperty(std::string_view key, const Value& defaultValue) const;

    // Relaxed ordering is enough because each value stands alone. Seeing a new flag or number
    // gives no guarantee of seeing other writes made before it, so don't use one to announce that
    // other data is ready.
    bool debugEnable() const { return debugEnable_.load(std::memory_order_relaxed); }
    void setDebugEnable(bool v) { debugEnable_.store(v, std::memory_order_relaxed); }
    bool statEnable() const { return statEnable_.load(std::memory_order_relaxed); }
    void setStatEnable(bool v) { statEnable_.store(v, std::memory_order_relaxed); }
    uint32_t sessionTimeoutSecs() const {
        return sessionTimeoutSecs_.load(std::memory_order_relaxed);
    }
    // The parameter is unsigned, so a negative argument wraps instead of being refused: -1 is
    // stored as 4294967295 seconds.
    void setSessionTimeoutSecs(uint32_t v) {
        sessionTimeoutSecs_.store(v, std::memory_order_relaxed);
    }
    uint32_t maxLoadEventCount() const {
        return maxLoadEventCount_.load(std::memory_order_relaxed);
    }
    void setMaxLoadEventCount(uint32_t v) {
        maxLoadEventCount_.store(v, std::memory_order_relaxed);
    }
    uint32_t maxSendRetryCount() const {
        return maxSendRetryCount_.load(std::memory_order_relaxed);
    }
    void setMaxSendRetryCount(uint32_t v) {
        maxSendRetryCount_.store(v, std::memory_order_relaxed);
    }
    uint32_t minBatchReportCount() const {
        return minBatchReportCount_.load(std::memory_order_relaxed);
    }
    void setMinBatchReportCount(uint32_t v) {
        minBatchReportCount_.store(v, std::memory_order_relaxed);
    }
    uint32_t maxStoreEventCount() const {
        return maxStoreEventCount_.load(std::memory_order_relaxed);
    }
    void setMaxStoreEventCount(uint32_t v) {
        maxStoreEventCount_.store(v, std::memory_order_relaxed);
    }
    uint32_t sendPeriodMinutes() const {
        return sendPeriodMinutes_.load(std::memory_order_relaxed);
    }
    void setSendPeriodMinutes(uint32_t v) {
        sendPeriodMinutes_.store(v, std::memory_order_relaxed);
    }
    // A plain integer with no range check, so code that branches on it must cope with numbers it
    // doesn't know.
    int32_t reportStrategy() const { return reportStrategy_.load(std::memory_order_relaxed); }
    void setReportStrategy(int32_t v) { reportStrategy_.store(v, std::memory_order_relaxed); }
    uint32_t maxParallelTimingEvents() const {
        return maxParallelTimingEvents_.load(std::memory_order_relaxed);
    }
    void setMaxParallelTimingEvents(uint32_t v) {
        maxParallelTimingEvents_.store(v, std::memory_order_relaxed);
    }
    bool smartReporting() const { return smartReporting_.load(std::memory_order_relaxed); }
    void setSmartReporting(bool v) { smartReporting_.store(v, std::memory_order_relaxed); }
    bool autoExceptionCaught() const {
        return autoExceptionCaught_.load(std::memory_order_relaxed);
    }
    void setAutoExceptionCaught(bool v) {
        autoExceptionCaught_.store(v, std::memory_order_relaxed);
    }
    // Signed, unlike the other counts, because it starts at -1. Test for a negative value before
    // comparing it with an unsigned count, where -1 would convert to 4294967295.
    int32_t maxSessionStatReportCount() const {
        return maxSessionStatReportCount_.load(std::memory_order_relaxed);
    }
    void setMaxSessionStatReportCount(int32_t v) {
        maxSessionStatReportCount_.store(v, std::memory_order_relaxed);
    }
    uint32_t maxReportEventLength() const {
        return maxReportEventLength_.load(std::memory_order_relaxed);
    }
    void setMaxReportEventLength(uint32_t v) {
        maxReportEventLength_.store(v, std::memory_order_relaxed);
    }
    // Holds -128 to 127; a wider integer is narrowed at the call, so 200 arrives as -56.
    int8_t accountType() const { return accountType_.load(std::memory_order_relaxed); }
    void setAccountType(int8_t v) { accountType_.store(v, std::memory_order_relaxed); }

    // Text getters return a copy, which later setter calls leave unchanged.
    std::optional<std::string> channel() const { return text(&Texts::channel); }
    void setChannel(std::optional<std::string> v) { setText(&Texts::channel, std::move(v)); }
    std::optional<std::string> appkey() const { return text(&Texts::appkey); }
    void setAppkey(std::optional<std::string> v) { setText(&Texts::appkey, std::move(v)); }
    std::optional<std::string> im() const { return text(&Texts::im); }
    void setIm(std::optional<std::string> v) { setText(&Texts::im, std::move(v)); }
    std::optional<std::string> account() const { return text(&Texts::account); }
    void setAccount(std::optional<std::string> v) { setText(&Texts::account, std::move(v)); }
    std::optional<std::string> accountExt() const { return text(&Texts::accountExt); }
    void setAccountExt(std::optional<std::string> v) { setText(&Texts::accountExt, std::move(v)); }
    std::optional<std::string> customerUserID() const { return text(&Texts::customerUserID); }
    void setCustomerUserID(std::optional<std::string> v) {
        setText(&Texts::customerUserID, std::move(v));
    }
    std::optional<std::string> customerAppVersion() const {
        return text(&Texts::customerAppVersion);
    }
    void setCustomerAppVersion(std::optional<std::string> v) {
        setText(&Texts::customerAppVersion, std::move(v));
    }
    std::optional<std::string> ifa() const { return text(&Texts::ifa); }
    void setIfa(std::optional<std::string> v) { setText(&Texts::ifa, std::move(v)); }
    std::optional<std::string> pushDeviceToken() const { return text(&Texts::pushDeviceToken); }
    void setPushDeviceToken(std::optional<std::string> v) {
        setText(&Texts::pushDeviceToken, std::move(v));
    }
    std::optional<std::string> statReportURL() const { return text(&Texts::statReportURL); }
    void setStatReportURL(std::optional<std::string> v) {
        setText(&Texts::statReportURL, std::move(v));
    }
    std::optional<std::string> op() const { return text(&Texts::op); }
    void setOp(std::optional<std::string> v) { setText(&Texts::op, std::move(v)); }
    std::optional<std::string> cn() const { return text(&Texts::cn); }
    void setCn(std::optional<std::string> v) { setText(&Texts::cn, std::move(v)); }
    std::optional<std::string> sp() const { return text(&Texts::sp); }
    void setSp(std::optional<std::string> v) { setText(&Texts::sp, std::move(v)); }

private:
    // Grouping the texts gives every field the same pointer-to-member type, so one getter and one
    // setter serve them all. A new text needs a field here and a pair of accessors above.
    struct Texts {
        std::optional<std::string> channel = "appstore";
        // These start as nullopt, which differs from an empty string: a setter given "" stores a
        // present, empty text.
        std::optional<std::string> appkey, im, account, accountExt, customerUserID,
            customerAppVersion, ifa, pushDeviceToken, statReportURL, op, cn, sp;
    };
    // With &Texts::op, the expression texts_.*field reads texts_.op. The copy is made before the
    // guard is destroyed, so a concurrent setText() can't change the string halfway through.
    std::optional<std::string> text(std::optional<std::string> Texts::*field) const {
        std::lock_guard guard(lock_);
        return texts_.*field;
    }
    // Replaces the whole text, and nullopt clears it. A new value built from the old one takes the
    // lock twice, once to read and once to write, so callers that append must serialise
    // themselves.
    void setText(std::optional<std::string> Texts::*field, std::optional<std::string> value) {
        std::lock_guard guard(lock_);
        texts_.*field = std::move(value);
    }

    // In the order the defaults are set.
    std::atomic<bool> debugEnable_{false};
    std::atomic<bool> statEnable_{true};
    std::atomic<uint32_t> sessionTimeoutSecs_{30};
    std::atomic<uint32_t> maxLoadEventCount_{30};
    std::atomic<uint32_t> maxSendRetryCount_{10};
    std::atomic<uint32_t> minBatchReportCount_{30};
    std::atomic<uint32_t> maxStoreEventCount_{1024};
    // 1440 minutes is 24 hours.
    std::atomic<uint32_t> sendPeriodMinutes_{1440};
    std::atomic<int32_t> reportStrategy_{3};
    std::atomic<uint32_t> maxParallelTimingEvents_{1024};
    std::atomic<bool> smartReporting_{true};
    std::atomic<bool> autoExceptionCaught_{true};
    std::atomic<int32_t> maxSessionStatReportCount_{-1};
    std::atomic<uint32_t> maxReportEventLength_{4096};
    std::atomic<int8_t> accountType_{0};

    // Mutable so that const getters can lock it. It isn't recursive, so code holding it must not
    // call a text accessor.
    mutable std::mutex lock_;
    // Reach this only through text() and setText(); direct access would bypass the lock.
    Texts texts_;
};
