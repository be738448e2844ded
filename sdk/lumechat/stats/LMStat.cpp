/*
 * Collects usage events and passes them to LMStatSession, which supplies their session ids and
 * takes the finished events. The tracking methods share one pattern: check that statistics are on,
 * refuse bad input with a log line, fill an event, submit it. Timed pages and events first leave a
 * start time in LMStatTimings, and the matching end call takes it out and turns it into a
 * duration. startWithAppkey makes the shared instance, which opens the store and listens to the
 * application's life cycle. Those notifications close and reopen the current page's timing as the
 * application goes inactive and comes back.
 */
#include "sdk/lumechat/stats/LMStat.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/BundleVersion.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"
#include "sdk/lumechat/stats/LMStatDispatcher.h"
#include "sdk/lumechat/stats/LMStatEvents.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatLog.h"
#include "sdk/lumechat/stats/LMStatSession.h"
#include "sdk/lumechat/stats/LMStatStore.h"

namespace {

// The shared instance of the current generation. makeLock is held while one is made (the
// lock on the class); lock only guards the two fields, so that code running inside the
// making (an error reported by the stored configuration) can ask whether one exists.
struct LMStatInstanceSlot {
    std::mutex makeLock;
    std::mutex lock;
    std::shared_ptr<LMStat> instance;
    uint64_t generation = 0;

    std::shared_ptr<LMStat> existing() {
        std::lock_guard guard(lock);
        // An instance from an earlier device folder generation counts as none, so getInstance
        // makes a new one.
        return generation == DeviceFolder::generation() ? instance : nullptr;
    }
};

LMStatInstanceSlot& statInstanceSlot() {
    static auto* slot = new LMStatInstanceSlot;  // lives for the process
    return *slot;
}

// The open timings of a process: page → start, timing key → start (whole seconds). The
// event table is made by the first begin of a timed event.
struct LMStatTimings {
    std::mutex pageLock;
    // Keyed by the page name alone: the same page begun under a second appkey is a duplicate.
    std::unordered_map<std::string, uint32_t> pages;
    std::mutex eventLock;
    // Plain and key-value timings share this table; the "[" or "{" after the event id in their
    // keys keeps them apart.
    std::optional<std::unordered_map<std::string, uint32_t>> events;
};

std::shared_ptr<LMStatTimings> statTimings() {
    static auto* holder = new PerDeviceInstance<LMStatTimings>;  // lives for the process
    return holder->get([] { return std::make_shared<LMStatTimings>(); });
}

uint32_t statNowSeconds() { return static_cast<uint32_t>(Clock::wallTime()); }

// At least 1: start 100 and now 100 give 1, start 100 and now 107 give 7. A duration of 0 is left
// to custom events that were not timed.
uint32_t durationSince(uint32_t start) { return std::max<uint32_t>(1, statNowSeconds() - start); }

// A value as it reads in a timing key: texts as they are, numbers in their plain form.
std::string timingText(const Value& value) {
    if (value.isString()) return value.asString();
    if (value.isInteger() || value.isReal() || value.isBool()) return value.stringValue();
    return value.description();
}

// The platform's description of an array of texts: one indented line each, in parentheses.
std::string callStackText(const std::vector<std::string>& lines) {
    // Two lines "a" and "b" give "(", then "a," and "b" on lines of their own indented by four
    // spaces, then ")". No lines give the two parentheses on separate lines.
    std::string text = "(";
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? ",\n    " : "\n    ") + lines[i];
    return text + "\n)";
}

// Builds and submits one custom event: args for a plain one, props for a key-value one.
void submitCustomEvent(const std::string& eventID, const std::optional<Value>& args,
                       const std::optional<Value>& props, uint32_t duration,
                       const LMStat::Key& appkey, bool isRealTime) {
    // Does not check whether tracking is on; the callers do that, directly or through endTiming.
    auto event = std::make_shared<LMStatCustomEvent>();
    event->eventID = eventID;
    event->args = args;
    event->kvs = props;
    event->sid = static_cast<uint32_t>(LMStatSession::touch(appkey));
    event->duration = duration;
    event->appkey = appkey;
    event->isRealTime = isRealTime;
    LMStatSession::submit(std::move(event));
}

}  // namespace

LMStat::LMStat() = default;

std::shared_ptr<LMStat> LMStat::getInstance() {
    LMStatInstanceSlot& slot = statInstanceSlot();
    // The usual path: once an instance exists, makeLock is not touched.
    if (auto instance = slot.existing()) return instance;
    std::lock_guard making(slot.makeLock);
    // Asked again under makeLock, since another thread may have finished making the instance while
    // this one waited.
    if (auto instance = slot.existing()) return instance;
    std::shared_ptr<LMStat> made(new LMStat);
    // Kept apart from the constructor because init uses shared_from_this, which works only once a
    // shared_ptr owns the object. makeLock is held and is not recursive, so code that init runs
    // must not call getInstance.
    made->init();
    {
        // Published after init has finished, so other threads never get a half-made instance;
        // until here existing() answers null, even to code called by init.
        std::lock_guard guard(slot.lock);
        slot.instance = made;
        slot.generation = DeviceFolder::generation();
    }
    // Comes after publication, so a getInstance call made from inside didStart finds the instance
    // instead of waiting on makeLock.
    LMStatSession::didStart(made->taskQueue_);
    return made;
}

void LMStat::init() {
    taskQueue_ = DispatchQueue::create("QuvoAnalysis");
    // Set before trackError is handed over below, because canTrack asks this helper and would
    // otherwise be able to turn those errors away.
    LMStatHelper::getInstance()->setLMStatEnableFlag(true);
    auto store = LMStatStore::getInstance();
    LMStatDispatcher::getInstance();  // connects itself to the store's batches
    // The callback may run before the instance is published. trackError suits it because it works
    // through the session functions and does not ask for the instance.
    LMStatDataConfigHolder::initSingleton([](const std::string& text) { trackError(text); });
    LMStatHelper::getInstance()->getUser();
    store->launch();
    // Comes after launch(), so the store has been started by the time it is asked to send what it
    // holds.
    if (LMStatConfig::getInstance()->reportStrategy() == 3) store->sendCachedEvents(-1);
    auto center = NSNotificationCenter::defaultCenter();
    auto self = shared_from_this();
    center->addObserver(self, &LMStat::onWillApplicationResignActive,
                        UIApplicationWillResignActiveNotification);
    // The handler's name says "will", but it is bound to the notification sent after the
    // application has entered the background.
    center->addObserver(self, &LMStat::onWillApplicationEnterBackground,
                        UIApplicationDidEnterBackgroundNotification);
    center->addObserver(self, &LMStat::onDidApplicationBecomeActive,
                        UIApplicationDidBecomeActiveNotification);
    center->addObserver(self, &LMStat::onWillApplicationEnterForeground,
                        UIApplicationWillEnterForegroundNotification);
    center->addObserver(self, &LMStat::onWillApplicationWillTerminate,
                        UIApplicationWillTerminateNotification);
    // Read as the settings promise; no handler for uncaught exceptions depends on it.
    (void)LMStatConfig::getInstance()->autoExceptionCaught();
}

bool LMStat::canTrack() {
    // Both switches must be on. The direct page methods, the session methods and the life-cycle
    // handlers look at statEnable alone.
    return LMStatHelper::getInstance()->checkLMStatEnable() &&
           LMStatConfig::getInstance()->statEnable();
}

// Start-up and sessions

void LMStat::startWithAppkey(const std::string& appkey) {
    auto config = LMStatConfig::getInstance();
    // With statistics off, neither the key is stored nor the instance made, so a disabled library
    // adds no observers.
    if (!config->statEnable()) return;
    if (appkey.empty()) {
        LMStatDebugLog("[ERROR]Failed to start LMStat sdk with nil/empty appkey.");
        return;
    }
    const auto keys = config->appkey();
    // A further start adds its key to those already set: "A" and then "B" leave "A|B". No check
    // for a repeated key is made here.
    config->setAppkey(keys ? *keys + "|" + appkey : appkey);
    LMStatDebugLog("LMStat instance started");
    // The key is in the settings before the instance is made, because init may already send cached
    // events.
    getInstance();
    LMStatSession::check(true, std::nullopt, false);
}

bool LMStat::startWithAppkey(const std::string& appkey, const std::string& checkedSdkVersion) {
    // Equal versions pass; a higher expected version switches the statistics off in the settings,
    // so later starts return early as well.
    if (BundleVersion::compareNumeric(checkedSdkVersion, kVersion) > 0) {
        LMStatDebugLog(
            "[ERROR]Current SDK's version %s is lower than expected %s, use latest LMStat SDK "
            "instead.",
            kVersion, checkedSdkVersion.c_str());
        LMStatConfig::getInstance()->setStatEnable(false);
        return false;
    }
    startWithAppkey(appkey);
    // True means that the version was accepted. The start itself may still have been refused, for
    // instance for an empty appkey.
    return true;
}

void LMStat::commitCachedStats(int32_t count) {
    if (!LMStatConfig::getInstance()->statEnable()) return;
    // Looks for an instance without making one, so a commit before the start gives a warning and
    // does not start the library by itself.
    if (!statInstanceSlot().existing()) {
        NSLog("[WARN]LMStat's init method is NOT invoked.");
        return;
    }
    LMStatStore::getInstance()->sendCachedEvents(count);
}

void LMStat::startNewSession(bool realTime) {
    if (!LMStatConfig::getInstance()->statEnable()) return;
    LMStatSession::check(true, std::nullopt, realTime);
}

void LMStat::stopSession() {
    // statEnable is not asked here, so a session can still be stopped after statistics were
    // switched off.
    if (!statInstanceSlot().existing()) {
        NSLog("[WARN]LMStat's init method is NOT invoked.");
        return;
    }
    LMStatSession::stop();
}

// Page views

void LMStat::trackPageViewBegin(const std::string& page, const Key& appkey) {
    if (!canTrack()) return;
    if (page.empty()) {
        LMStatDebugLog("[ERROR]Failed to trace nil/empty page.");
        return;
    }
    // Remembered apart from the timing, and kept even if the timing is refused below. The
    // life-cycle handlers use it to know which page to end and begin again.
    LMStatSession::setCurrentPage(page);
    trackDirectPageViewBegin(page, appkey);
}

void LMStat::trackPageViewEnd(const std::string& page, const Key& appkey, bool isRealTime) {
    if (!canTrack()) return;
    if (page.empty()) {
        LMStatDebugLog("[ERROR]Failed to trace nil/empty page.");
        return;
    }
    trackDirectPageViewEnd(page, appkey, isRealTime);
    // Cleared even when no open timing was found; otherwise the next return to the active state
    // would begin this page again.
    LMStatSession::setCurrentPage(std::nullopt);
}

void LMStat::trackDirectPageViewBegin(const std::string& page, const Key& appkey) {
    auto config = LMStatConfig::getInstance();
    if (!config->statEnable()) return;
    if (page.empty()) {
        LMStatDebugLog("[ERROR]Failed to trace nil/empty page.");
        return;
    }
    LMStatDebugLog("Trace begin page:%s", page.c_str());
    LMStatSession::supplementaryReport(false, appkey, false);
    auto timings = statTimings();
    {
        std::lock_guard guard(timings->pageLock);
        // A second begin leaves the first start time in place, so the duration still counts from
        // the first one.
        if (timings->pages.contains(page)) {
            LMStatDebugLog("[ERROR]Duplicate entry page %s", page.c_str());
            return;
        }
        // With a limit of 2 and two pages open, a third is refused until one of them ends.
        if (timings->pages.size() >= config->maxParallelTimingEvents()) {
            LMStatDebugLog("[ERROR]Too many parallel page events in memory.");
            return;
        }
        LMStatDebugLog("set timedPageDis success,%s", page.c_str());
        timings->pages[page] = statNowSeconds();
    }
    // Reached only when a new timing was stored, and after pageLock is released; a refused begin
    // leaves the session unchecked.
    LMStatSession::check(true, appkey, false);
}

void LMStat::trackDirectPageViewEnd(const std::string& page, const Key& appkey, bool isRealTime) {
    if (!LMStatConfig::getInstance()->statEnable()) return;
    if (page.empty()) {
        LMStatDebugLog("[ERROR]Failed to trace nil/empty page.");
        return;
    }
    auto view = std::make_shared<LMStatPageView>();
    auto timings = statTimings();
    {
        // Held until the event is filled and the entry erased, so two threads ending the same page
        // cannot both report it. The lock is not recursive: the session calls made inside must not
        // come back to the page timings.
        std::lock_guard guard(timings->pageLock);
        const auto found = timings->pages.find(page);
        if (found == timings->pages.end()) {
            LMStatDebugLog("[ERROR]NULL entry for page:%s", page.c_str());
            return;
        }
        view->page = page;
        // Read before setLastPage below replaces it. If "A" ended and now "B" ends, the event has
        // page "B" and refer "A"; in the other order "B" would refer to itself.
        view->refer = LMStatSession::lastPage();
        view->sid = static_cast<uint32_t>(LMStatSession::touch(appkey));
        view->duration = durationSince(found->second);
        view->appkey = appkey;
        view->isRealTime = isRealTime;
        timings->pages.erase(found);
        LMStatSession::setLastPage(page);
    }
    // Submitted after the lock is released, so other page calls do not wait for it.
    LMStatSession::submit(std::move(view));
}

// Errors

void LMStat::trackException(const NSException* exception, const Key& appkey, bool isRealTime) {
    if (!canTrack()) return;
    if (!exception) {
        LMStatDebugLog("[ERROR]Failed to trace nil exception.");
        return;
    }
    auto event = std::make_shared<LMStatErrorEvent>();
    // The reason, a line break and the call stack travel as one text in the same field that
    // trackError uses.
    event->error = exception->reason() + "\n" + callStackText(exception->callStackSymbols());
    // 1 marks an exception, while trackError sets 0 for a plain error text.
    event->attr = 1;
    // Takes its session id from drawSessionId, where the other events here use touch(appkey).
    event->sid = static_cast<uint32_t>(LMStatSession::drawSessionId());
    event->appkey = appkey;
    event->isRealTime = isRealTime;
    LMStatSession::submit(std::move(event));
}

void LMStat::trackError(const std::string& error, const Key& appkey, bool isRealTime) {
    if (!canTrack()) return;
    if (error.empty()) {
        LMStatDebugLog("[ERROR]Failed to trace nil/empty error.");
        return;
    }
    auto event = std::make_shared<LMStatErrorEvent>();
    event->error = error;
    event->attr = 0;
    event->sid = static_cast<uint32_t>(LMStatSession::touch(appkey));
    event->appkey = appkey;
    event->isRealTime = isRealTime;
    LMStatSession::submit(std::move(event));
}

// Custom events

std::string LMStat::timingKey(const std::string& eventID, const std::optional<Value>& args) {
    // Event "buy" with the array "a", 3 gives "buy[a3". Begin and end each build the key from
    // their own args, so the end must pass the same id and values or it finds no timing. Args that
    // are not an array add nothing.
    std::string key = eventID + "[";
    if (args && args->isArray())
        for (const Value& argument : args->asArray()) key += timingText(argument);
    return key;
}

std::string LMStat::keyValueTimingKey(const std::string& eventID,
                                      const std::optional<Value>& props) {
    // Names and values both count: "buy" with id = 7 gives "buy{id7". An end call with another
    // value for id therefore does not close this timing.
    std::string key = eventID + "{";
    if (props && props->isDictionary())
        for (const auto& [name, value] : props->asDictionary()) key += name + timingText(value);
    return key;
}

void LMStat::trackCustomEvent(const std::string& eventID, const std::optional<Value>& args,
                              const Key& appkey, bool isRealTime) {
    if (!canTrack()) return;
    LMStatSession::supplementaryReport(false, std::nullopt, false);
    // Duration 0, as nothing was timed.
    submitCustomEvent(eventID, args, std::nullopt, 0, appkey, isRealTime);
}

void LMStat::trackCustomKeyValueEvent(const std::string& eventID, const std::optional<Value>& props,
                                      const Key& appkey, bool isRealTime) {
    if (!canTrack()) return;
    LMStatSession::supplementaryReport(false, std::nullopt, false);
    submitCustomEvent(eventID, std::nullopt, props, 0, appkey, isRealTime);
}

// Shared by both kinds of timed event. The table is searched by key; eventID serves for the empty
// check and the log lines.
void LMStat::beginTiming(const std::string& eventID, const std::string& key, const Key& appkey) {
    if (!canTrack()) return;
    if (eventID.empty()) {
        LMStatDebugLog("[ERROR]Failed to trace nil/empty event_id.");
        return;
    }
    LMStatSession::supplementaryReport(false, appkey, false);
    auto timings = statTimings();
    std::lock_guard guard(timings->eventLock);
    if (!timings->events) timings->events.emplace();
    auto& events = *timings->events;
    // The earlier start time stays, as for pages, and is the one the end call will measure from.
    if (events.contains(key)) {
        LMStatDebugLog("[ERROR]Duplicate key %s for event_id:%s", key.c_str(), eventID.c_str());
        return;
    }
    // The limit covers plain and key-value timings together, as they sit in one table.
    if (events.size() >= LMStatConfig::getInstance()->maxParallelTimingEvents()) {
        LMStatDebugLog("[ERROR]Too many parallel events in memory.");
        return;
    }
    events[key] = statNowSeconds();
}

// None means that there is nothing to report, and the callers then submit no event.
std::optional<uint32_t> LMStat::endTiming(const std::string& eventID, const std::string& key) {
    if (!canTrack()) return std::nullopt;
    if (eventID.empty()) {
        LMStatDebugLog("[ERROR]Failed to trace nil/empty event_id.");
        return std::nullopt;
    }
    auto timings = statTimings();
    std::lock_guard guard(timings->eventLock);
    // Before the first begin there is no table, and the end is dropped without a log line, unlike
    // an unknown key below.
    if (!timings->events) return std::nullopt;
    const auto found = timings->events->find(key);
    if (found == timings->events->end()) {
        LMStatDebugLog("[ERROR]NULL key %s for event_id:%s", key.c_str(), eventID.c_str());
        return std::nullopt;
    }
    const uint32_t duration = durationSince(found->second);
    // Taken out, so a second end with the same key reports nothing, the same key can be begun
    // again, and a place under the limit is free.
    timings->events->erase(found);
    return duration;
}

void LMStat::trackCustomEventBegin(const std::string& eventID, const std::optional<Value>& args,
                                   const Key& appkey) {
    // The key is built before the id is checked; an empty id gives a key starting with "[", but
    // beginTiming refuses it before it is stored.
    beginTiming(eventID, timingKey(eventID, args), appkey);
}

void LMStat::trackCustomKeyValueEventBegin(const std::string& eventID,
                                           const std::optional<Value>& props, const Key& appkey) {
    beginTiming(eventID, keyValueTimingKey(eventID, props), appkey);
}

void LMStat::trackCustomEventEnd(const std::string& eventID, const std::optional<Value>& args,
                                 const Key& appkey, bool isRealTime) {
    // endTiming has checked that tracking is on and released eventLock by the time the event is
    // built. The event carries the args of this call, not those given at the begin.
    if (const auto duration = endTiming(eventID, timingKey(eventID, args)))
        submitCustomEvent(eventID, args, std::nullopt, *duration, appkey, isRealTime);
}

void LMStat::trackCustomKeyValueEventEnd(const std::string& eventID,
                                         const std::optional<Value>& props, const Key& appkey,
                                         bool isRealTime) {
    // Same path as the plain form, with the key-value key and the pairs placed in kvs instead of
    // args.
    if (const auto duration = endTiming(eventID, keyValueTimingKey(eventID, props)))
        submitCustomEvent(eventID, std::nullopt, props, *duration, appkey, isRealTime);
}

// Account, IM, monitor and game user

void LMStat::reportAccount(std::optional<std::string> account, int8_t type,
                           std::optional<std::string> ext, const Key& appkey, bool isRealTime) {
    if (!canTrack()) return;
    auto config = LMStatConfig::getInstance();
    // The values go into the settings and not into the event, which gets just the session id,
    // appkey and real-time flag; so they are stored before it is submitted.
    config->setAccount(std::move(account));
    config->setAccountType(type);
    config->setAccountExt(std::move(ext));
    const int32_t sessionId = LMStatSession::touch(appkey);
    // With no account the settings have still taken the new values, but no event goes out.
    if (!config->statEnable() || !config->account()) return;
    auto event = std::make_shared<LMStatAccountEvent>();
    event->sid = static_cast<uint32_t>(sessionId);
    event->appkey = appkey;
    event->isRealTime = isRealTime;
    LMStatSession::submit(std::move(event));
}

void LMStat::reportIM(std::optional<std::string> im, const Key& appkey, bool isRealTime) {
    if (!canTrack()) return;
    LMStatConfig::getInstance()->setIm(std::move(im));
    LMStatSession::touch(appkey);
    // No event is built here: the new value is in the settings, and the supplementary report is
    // asked for after it is stored.
    LMStatSession::supplementaryReport(true, appkey, isRealTime);
}

void LMStat::reportAppMonitorStat(const std::optional<LMStatAppMonitorStat>& stat,
                                  const Key& appkey, bool isRealTime) {
    if (!canTrack()) return;
    // Both a missing stat and one without an interface name are refused, before the session is
    // touched.
    if (!stat || stat->interface.empty()) {
        LMStatDebugLog(
            "[ERROR]Invalid arguments for reportAppMonitorStat:NULL stat object or null interface "
            "name "
            "in stat object.");
        return;
    }
    auto event = std::make_shared<LMStatMonitorStatEvent>();
    event->stat = stat;
    event->sid = static_cast<uint32_t>(LMStatSession::touch(appkey));
    event->appkey = appkey;
    event->isRealTime = isRealTime;
    LMStatSession::submit(std::move(event));
}

void LMStat::trackGameUser(const std::optional<std::string>& uid,
                           const std::optional<std::string>& world,
                           const std::optional<std::string>& level, const Key& appkey,
                           bool isRealTime) {
    if (!canTrack()) return;
    // A missing uid is refused, while an empty text passes. World and level may be missing and are
    // handed on as they are.
    if (!uid) {
        LMStatDebugLog("[ERROR]Invalid arguments for trackGameUser: null uid.");
        return;
    }
    auto event = std::make_shared<LMStatGameUserEvent>();
    event->sid = static_cast<uint32_t>(LMStatSession::touch(appkey));
    event->uid = uid;
    event->world = world;
    event->level = level;
    event->appkey = appkey;
    event->isRealTime = isRealTime;
    LMStatSession::submit(std::move(event));
}

std::string LMStat::getLMStatUDID() { return LMStatStore::getInstance()->getLMStatSharedUDID(); }

// The instance: pages and the life cycle

std::optional<std::string> LMStat::LMStatCurrentPage() const {
    // The page names live in LMStatSession, so these accessors and the static tracking methods
    // work on the same values.
    return LMStatSession::currentPage();
}
void LMStat::setLMStatCurrentPage(std::optional<std::string> page) {
    LMStatSession::setCurrentPage(std::move(page));
}
std::optional<std::string> LMStat::lastPage() const { return LMStatSession::lastPage(); }
void LMStat::setLastPage(std::optional<std::string> page) {
    LMStatSession::setLastPage(std::move(page));
}

void LMStat::onWillApplicationResignActive(const NSNotification&) {
    if (!LMStatConfig::getInstance()->statEnable()) return;
    LMStatSession::touch(std::nullopt);
    if (const auto page = LMStatSession::currentPage()) {
        LMStatDebugLog("nil != [[LMStat getInstance] currentPage] ,currentPage is %s",
                       page->c_str());
        // The direct form ends the timing but leaves the current page set, so
        // onDidApplicationBecomeActive can begin it again. A page begun at 100, with the
        // application inactive from 130 to 200, and ended at 210 is reported as two views of 30
        // and 10 seconds; the time away is not counted.
        trackDirectPageViewEnd(*page, std::nullopt, false);
    }
}

void LMStat::onWillApplicationEnterBackground(const NSNotification&) {
    // No page is ended here, because the system sends the resign-active notification first and
    // that handler has done it.
    if (LMStatConfig::getInstance()->statEnable()) LMStatSession::touch(std::nullopt);
}

void LMStat::onDidApplicationBecomeActive(const NSNotification&) {
    if (!LMStatConfig::getInstance()->statEnable()) return;
    // The session is checked before the page is begun again, so the new timing starts after any
    // change of session made by the check.
    LMStatSession::check(true, std::nullopt, false);
    if (const auto page = LMStatSession::currentPage())
        trackDirectPageViewBegin(*page, std::nullopt);
}

void LMStat::onWillApplicationEnterForeground(const NSNotification&) {
    // Becoming active follows this notification, and the page's timing is left to that handler.
    if (LMStatConfig::getInstance()->statEnable()) LMStatSession::check(true, std::nullopt, false);
}

void LMStat::onWillApplicationWillTerminate(const NSNotification&) {
    LMStatDebugLog("LMStat shutdown.");
    // Done without asking statEnable, so the store is closed even when statistics were switched
    // off during the run.
    LMStatStore::getInstance()->closeDB();
}
