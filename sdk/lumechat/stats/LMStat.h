#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSNotification.h"
#include "platform/foundation/Value.h"
#include "sdk/lumechat/stats/LMStatAppMonitorStat.h"

class DispatchQueue;
class NSException;

// The statistics library's public face: start it with an application key, then report page
// views, errors, custom events (plain, timed, with key-value properties), an account, an
// IM number, monitor records and game users. Each call becomes one event, stamped with the
// session (LMStatSession) and the key, and submitted; the reporting strategy stores or
// sends it. A nil key (nullopt) stands for the keys given at start, joined by "|".
//
// Every track and report operation does nothing while the library is switched off
// (statEnable of the settings) or not enabled (before start, and after the online kill
// switch); the direct page operations, start-up and the session operations ask only
// statEnable. Refused arguments are logged under debug and change nothing; nothing raises
// or answers an error.
//
// The shared instance (made by the first start, once per process, i.e. device folder
// generation) carries the serial queue "QuvoAnalysis" on which every strategy decision
// runs, and follows the application's life cycle through the default notification center:
// resigning active ends the page on screen, becoming active or entering the foreground
// after sessionTimeoutSecs opens a new session (and restarts the page), terminating closes
// the store. The library counts as started once the instance exists.
//
// Thread: any (the Lumechat bridge calls on the main thread). The timed-page and
// timed-event tables each sit under a lock of their own; events are submitted after it is
// released. Times are whole seconds of the kit's clock.
class LMStat : public std::enable_shared_from_this<LMStat> {
public:
    static constexpr const char* kVersion = "1.4.1";
    using Key = std::optional<std::string>;

    static std::shared_ptr<LMStat> getInstance();

    // Start-up: joins the key to the settings' keys, makes the shared instance, checks
    // the session. An empty key is refused.
    static void startWithAppkey(const std::string& appkey);
    // NO (and statistics switched off) when version is above the library's own.
    static bool startWithAppkey(const std::string& appkey, const std::string& checkedSdkVersion);
    // Has the store send its stored events as sendCachedEvents(count) does.
    static void commitCachedStats(int32_t count);

    static void startNewSession() { startNewSession(false); }
    // realTime becomes the environment event's real-time flag when a session opens.
    static void startNewSession(bool realTime);
    static void stopSession();

    static void trackPageViewBegin(const std::string& page, const Key& appkey = std::nullopt);
    static void trackPageViewEnd(const std::string& page, const Key& appkey = std::nullopt,
                                 bool isRealTime = false);
    static void trackDirectPageViewBegin(const std::string& page, const Key& appkey);
    static void trackDirectPageViewEnd(const std::string& page, const Key& appkey, bool isRealTime);

    // An error event of attribute 1: the exception's reason and its call stack, under a
    // session id of its own. A null exception is refused.
    static void trackException(const NSException* exception, const Key& appkey = std::nullopt,
                               bool isRealTime = false);
    // An error event of attribute 0; an empty text is refused.
    static void trackError(const std::string& error, const Key& appkey = std::nullopt,
                           bool isRealTime = false);

    static void trackCustomEvent(const std::string& eventID, const std::optional<Value>& args,
                                 const Key& appkey = std::nullopt, bool isRealTime = false);
    static void trackCustomEventBegin(const std::string& eventID, const std::optional<Value>& args,
                                      const Key& appkey = std::nullopt);
    static void trackCustomEventEnd(const std::string& eventID, const std::optional<Value>& args,
                                    const Key& appkey = std::nullopt, bool isRealTime = false);
    static void trackCustomKeyValueEvent(const std::string& eventID,
                                         const std::optional<Value>& props,
                                         const Key& appkey = std::nullopt, bool isRealTime = false);
    static void trackCustomKeyValueEventBegin(const std::string& eventID,
                                              const std::optional<Value>& props,
                                              const Key& appkey = std::nullopt);
    static void trackCustomKeyValueEventEnd(const std::string& eventID,
                                            const std::optional<Value>& props,
                                            const Key& appkey = std::nullopt,
                                            bool isRealTime = false);
    // The key a timed event is remembered under: id "[" arguments, or id "{" key value
    // pairs in the properties' own order, with nothing between them.
    static std::string timingKey(const std::string& eventID, const std::optional<Value>& args);
    static std::string keyValueTimingKey(const std::string& eventID,
                                         const std::optional<Value>& props);

    static void reportAccount(std::optional<std::string> account, int8_t type,
                              std::optional<std::string> ext, const Key& appkey = std::nullopt,
                              bool isRealTime = false);
    static void reportIM(std::optional<std::string> im, const Key& appkey = std::nullopt,
                         bool isRealTime = false);
    // Refused without a record or with an empty interface.
    static void reportAppMonitorStat(const std::optional<LMStatAppMonitorStat>& stat,
                                     const Key& appkey = std::nullopt, bool isRealTime = false);
    // Refused without a user id.
    static void trackGameUser(const std::optional<std::string>& uid,
                              const std::optional<std::string>& world,
                              const std::optional<std::string>& level,
                              const Key& appkey = std::nullopt, bool isRealTime = false);

    static std::string getLMStatUDID();

    const std::shared_ptr<DispatchQueue>& getTaskQueue() const { return taskQueue_; }
    std::optional<std::string> LMStatCurrentPage() const;
    void setLMStatCurrentPage(std::optional<std::string> page);
    std::optional<std::string> lastPage() const;
    void setLastPage(std::optional<std::string> page);

    void onWillApplicationResignActive(const NSNotification& notification);
    void onWillApplicationEnterBackground(const NSNotification& notification);
    void onDidApplicationBecomeActive(const NSNotification& notification);
    void onWillApplicationEnterForeground(const NSNotification& notification);
    void onWillApplicationWillTerminate(const NSNotification& notification);

private:
    LMStat();
    void init();
    // Both enable switches, as every track and report operation asks them.
    static bool canTrack();
    static void beginTiming(const std::string& eventID, const std::string& key, const Key& appkey);
    static std::optional<uint32_t> endTiming(const std::string& eventID, const std::string& key);

    std::shared_ptr<DispatchQueue> taskQueue_;
};
