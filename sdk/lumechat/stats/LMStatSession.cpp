/*
 * Decides when a statistics session begins and passes submitted events on to the reporting queue.
 * check() compares the clock with the last activity and the next midnight, draws a new id when
 * either calls for it and, once the lock is free, submits the events that announce the session.
 * submit() holds events back until didStart() has supplied a queue, then dispatches them in order
 * under the per-session cap. This state and the two page names share one LMStatSessionState behind
 * a non-recursive mutex, so the helpers ending in Locked expect their caller to hold it.
 */
#include "sdk/lumechat/stats/LMStatSession.h"

#include <climits>
#include <mutex>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/SystemRandom.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatEvents.h"
#include "sdk/lumechat/stats/LMStatLog.h"
#include "sdk/lumechat/stats/LMStatReportStrategy.h"
#include "sdk/lumechat/stats/LMStatStore.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// How the per-process state is used:
//  (1) Everything here is read and written under lock, and lock is never held across a
//      call out of this file but DispatchQueue::async, so an event built or a strategy run
//      can never wait for it.
//  (2) A session id is never 0 (0 means "no session"), so one draw is enough. Each id is
//      a fresh draw from the system's generator, never from one seeded by the clock, so
//      ids drawn within one second differ as much as any others.
struct LMStatSessionState {
    std::mutex lock;
    int32_t sessionId = 0;
    uint32_t lastActivity = 0;    // whole seconds since 1970; 0: opens a session on a timed check
    int64_t nextDayBoundary = 0;  // the local midnight after the last draw
    uint32_t reportCount = 0;     // events dispatched since the last draw
    bool supplementaryDone = false;
    std::vector<std::shared_ptr<LMStatEvent>> preStart;
    std::optional<std::string> currentPage, lastPage;
    std::shared_ptr<DispatchQueue> taskQueue;  // set at start
};

std::shared_ptr<LMStatSessionState> sessionState() {
    static auto* holder = new PerDeviceInstance<LMStatSessionState>;  // lives for the process
    return holder->get([] { return std::make_shared<LMStatSessionState>(); });
}

uint32_t nowSeconds() { return static_cast<uint32_t>(Clock::wallTime()); }

// The next local midnight after now, in the simulated device's time zone.
int64_t nextLocalMidnight(int64_t now) {
    const int offset = NSTimeZone::defaultTimeZone().secondsFromGMTForDate(
        NSDate::dateWithTimeIntervalSince1970(static_cast<double>(now)));
    // Shifting by the zone's offset makes local midnight a multiple of 86400. With now = 1000000
    // and an offset of 3600, 1003600 % 86400 = 53200 seconds of the day have passed, so the answer
    // is 1000000 - 53200 + 86400 = 1033200.
    int64_t secondsIntoDay = (now + offset) % kSecondsPerDay;
    // The remainder of a negative sum is negative in C++; the correction brings it back into 0 to
    // 86399.
    if (secondsIntoDay < 0) secondsIntoDay += kSecondsPerDay;
    return now - secondsIntoDay + kSecondsPerDay;
}

// Answers the id without storing it: check() makes it the current session, while drawSessionId()
// only hands it out.
int32_t drawLocked(LMStatSessionState& state) {
    state.reportCount = 0;
    state.nextDayBoundary = nextLocalMidnight(static_cast<int64_t>(Clock::wallTime()));
    // The draw is 0 to 2^31 - 2, so adding 1 both excludes 0 and still fits an int32_t.
    return static_cast<int32_t>(1 + SystemRandom::arc4random_uniform(INT32_MAX));  // (2)
}

// Needs taskQueue to be set, which submit() has checked. Queuing while the lock is held keeps the
// order on the queue equal to the order of counting.
void dispatchLocked(LMStatSessionState& state, std::shared_ptr<LMStatEvent> event) {
    if (!event) {
        LMStatDebugLog("[WARN]NULL event to report.");
        return;
    }
    const int32_t cap = LMStatConfig::getInstance()->maxSessionStatReportCount();
    // A cap of 0 or less means no limit. With a cap of 3, three events pass after a draw and the
    // fourth is dropped without a log line.
    if (cap > 0 && state.reportCount >= static_cast<uint32_t>(cap)) return;
    ++state.reportCount;
    state.taskQueue->async(
        [event = std::move(event)] { LMStatReportStrategy::reportEvent(event); });
}

// Must run without the lock, because submit() and supplementaryReport() take it themselves. The -1
// asks the store to go on batch by batch until nothing is waiting.
void runNewSessionSteps(int32_t sessionId, const std::optional<std::string>& appkey,
                        bool realTime) {
    if (LMStatConfig::getInstance()->reportStrategy() == 3)
        LMStatStore::getInstance()->sendCachedEvents(-1);
    auto environment = std::make_shared<LMStatSessionEnv>();
    environment->sid = static_cast<uint32_t>(sessionId);
    environment->appkey = appkey;
    environment->isRealTime = realTime;
    LMStatSession::submit(std::move(environment));
    LMStatSession::supplementaryReport(true, appkey, false);
}

}  // namespace

int32_t LMStatSession::check(bool checkTimeout, const std::optional<std::string>& appkey,
                             bool realTime) {
    auto state = sessionState();
    bool opened = false;
    int32_t sessionId = 0;
    {
        std::lock_guard guard(state->lock);
        const uint32_t now = nowSeconds();
        const uint32_t timeout = LMStatConfig::getInstance()->sessionTimeoutSecs();
        // The subtraction is unsigned: if the clock was set back from 130 to 100, the difference
        // wraps to 4294967266 and counts as a time-out. nextDayBoundary starts at 0, so a
        // process's first check draws an id even without the time-out rule.
        if ((checkTimeout && now - state->lastActivity >= timeout) ||
            int64_t{now} >= state->nextDayBoundary) {
            state->sessionId = drawLocked(*state);
            opened = true;
        }
        state->lastActivity = now;
        // Reached when drawSessionId() ran before any check: it has moved the day boundary on but
        // left the current id at 0.
        if (state->sessionId == 0) {
            NSLog("session == 0");
            state->sessionId = drawLocked(*state);
            opened = true;
        }
        sessionId = state->sessionId;
    }
    if (opened) runNewSessionSteps(sessionId, appkey, realTime);
    return sessionId;
}

int32_t LMStatSession::drawSessionId() {
    auto state = sessionState();
    std::lock_guard guard(state->lock);
    return drawLocked(*state);
}

void LMStatSession::supplementaryReport(bool force, const std::optional<std::string>& appkey,
                                        bool realTime) {
    auto config = LMStatConfig::getInstance();
    if (!config->statEnable()) return;
    auto state = sessionState();
    int32_t sessionId = 0;
    {
        std::lock_guard guard(state->lock);
        // Test and set happen under one lock, so of several unforced calls at once only one goes
        // on. A call made while statistics are disabled has returned earlier and leaves the flag
        // alone.
        if (!force && state->supplementaryDone) return;
        state->supplementaryDone = true;
        sessionId = state->sessionId;
    }
    if (!config->im()) return;
    auto addition = std::make_shared<LMStatAdditionEvent>();
    addition->sid = static_cast<uint32_t>(sessionId);
    addition->appkey = appkey;
    addition->isRealTime = realTime;
    submit(std::move(addition));
}

void LMStatSession::submit(std::shared_ptr<LMStatEvent> event) {
    auto state = sessionState();
    std::lock_guard guard(state->lock);
    if (!state->taskQueue) {
        NSLog("[WARN]LMStat's init method is NOT invoked.");
        if (state->preStart.size() < kMaxPreStartEvents)
            state->preStart.push_back(std::move(event));
        else
            NSLog("[ERROR]Too many cached sending events befor LMStat started.");
        return;
    }
    // didStart() sends nothing itself; the early events leave here, with the first submission
    // after it, and count against the cap like the others.
    std::vector<std::shared_ptr<LMStatEvent>> waiting;
    waiting.swap(state->preStart);
    for (auto& early : waiting) dispatchLocked(*state, std::move(early));
    dispatchLocked(*state, std::move(event));
}

void LMStatSession::stop() {
    auto state = sessionState();
    std::lock_guard guard(state->lock);
    // With 0 as the last activity, the elapsed time in check() is the whole time since 1970, which
    // exceeds an ordinary time-out. The session id is kept.
    state->lastActivity = 0;
}

void LMStatSession::didStart(std::shared_ptr<DispatchQueue> taskQueue) {
    auto state = sessionState();
    std::lock_guard guard(state->lock);
    state->taskQueue = std::move(taskQueue);
}

bool LMStatSession::isStarted() {
    auto state = sessionState();
    std::lock_guard guard(state->lock);
    return state->taskQueue != nullptr;
}

std::optional<std::string> LMStatSession::currentPage() {
    auto state = sessionState();
    std::lock_guard guard(state->lock);
    return state->currentPage;
}

void LMStatSession::setCurrentPage(std::optional<std::string> page) {
    auto state = sessionState();
    std::lock_guard guard(state->lock);
    state->currentPage = std::move(page);
}

std::optional<std::string> LMStatSession::lastPage() {
    auto state = sessionState();
    std::lock_guard guard(state->lock);
    return state->lastPage;
}

void LMStatSession::setLastPage(std::optional<std::string> page) {
    auto state = sessionState();
    std::lock_guard guard(state->lock);
    state->lastPage = std::move(page);
}
