#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class DispatchQueue;
class LMStatEvent;

// The statistics session and the one road every event leaves the facade by.
//
// Sessions: a check with the time-out rule opens a new session after sessionTimeoutSecs of
// quiet; any check opens one at local midnight (the simulated device's time zone) and when
// none exists yet. Touching the session is a check without the time-out rule. A new session
// gets an id drawn from the system's generator (SystemRandom, 1 to 2^31 − 1), asks
// the store to send what it holds under strategy 3, and is announced by an environment
// event, followed by the IM addition event when an IM number is set.
//
// Submission: before the facade is started events wait in a list of at most 128, which
// goes out, in order, ahead of the first event submitted after start. Each event counts
// against the per-session cap and is queued for the reporting strategy on the facade's
// serial queue "QuvoAnalysis".
//
// State is per process (device folder generation): the session values, the supplementary
// report flag, the current and last page and the pre-start list sit under one lock, which
// is never held while an event is built or the strategy runs. "Now" is the kit's clock.
// Thread: any.
class LMStatSession {
public:
    static constexpr size_t kMaxPreStartEvents = 128;

    // The session check: answers the current session id, opening a session as above.
    static int32_t check(bool checkTimeout, const std::optional<std::string>& appkey,
                         bool realTime);
    static int32_t touch(const std::optional<std::string>& appkey) {
        return check(false, appkey, false);
    }
    // A fresh id for an event of its own (a caught exception): the per-session count and the
    // day boundary start again, the current session stays.
    static int32_t drawSessionId();
    // The IM addition event, once per process unless forced, while an IM number is set.
    static void supplementaryReport(bool force, const std::optional<std::string>& appkey,
                                    bool realTime);
    static void submit(std::shared_ptr<LMStatEvent> event);
    // The next check with the time-out rule opens a new session.
    static void stop();

    // Called once the facade is made: events are dispatched to its queue from now on.
    static void didStart(std::shared_ptr<DispatchQueue> taskQueue);
    static bool isStarted();

    // The page on screen and the page whose view ended last (the facade's).
    static std::optional<std::string> currentPage();
    static void setCurrentPage(std::optional<std::string> page);
    static std::optional<std::string> lastPage();
    static void setLastPage(std::optional<std::string> page);
};
