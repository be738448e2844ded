#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/NSNotification.h"

class NSTimer;

// Drives the application's network activity indicator from the number of requests in
// flight: the start and finish notifications of request operations, and the resume,
// suspend and complete notifications of session-manager tasks (a notification whose
// object carries no request with a URL counts for nothing). The indicator shows from the
// next main-loop turn after a request starts and goes 0.17 s after the last one ends,
// unless another starts meanwhile, so back-to-back requests do not make it flicker.
//
// It counts from creation but touches the indicator only while enabled (off at first).
// Disabling does not hide an indicator that shows; a hide timer already pending still
// fires and applies the count of that moment.
//
// Thread: notifications may arrive on any thread; the count changes under a lock; the
// indicator and the timer are touched on the main thread only. Held by shared_ptr.
class HNNetworkActivityIndicatorManager
    : public std::enable_shared_from_this<HNNetworkActivityIndicatorManager> {
public:
    // The delay before the indicator goes.
    static constexpr double kInvisibilityDelay = 0.17;
    // Told of every change of activityCount (with the new count), outside the lock, on
    // the thread that changed it.
    using ActivityCountObserver = std::function<void(int64_t activityCount)>;

    // The one shared manager, made (and registered) on first use.
    static std::shared_ptr<HNNetworkActivityIndicatorManager> sharedManager();
    // A manager registered with the default notification center.
    static std::shared_ptr<HNNetworkActivityIndicatorManager> create();
    ~HNNetworkActivityIndicatorManager();

    bool isEnabled() const;
    void setEnabled(bool enabled);
    int64_t activityCount() const;
    // Stores the count (not below 0) and updates the indicator.
    void setActivityCount(int64_t activityCount);
    // activityCount() > 0.
    bool isNetworkActivityIndicatorVisible() const { return activityCount() > 0; }

    void incrementActivityCount();
    // Never below 0.
    void decrementActivityCount();

    uint64_t addActivityCountObserver(ActivityCountObserver observer);
    void removeActivityCountObserver(uint64_t token);

    // Notification handlers.
    void networkRequestDidStart(const NSNotification& notification);
    void networkRequestDidFinish(const NSNotification& notification);

    // On the main thread: nothing while disabled; at 0, (re)starts the hide timer;
    // above 0, shows at once.
    void updateNetworkActivityIndicatorVisibilityDelayed();
    // Sets the application's indicator to the count of this moment.
    void updateNetworkActivityIndicatorVisibility();

private:
    HNNetworkActivityIndicatorManager() = default;
    void registerForNotifications();
    void countChanged(int64_t count);
    void scheduleUpdate();

    mutable std::mutex mutex_;  // guards the fields below
    bool enabled_ = false;
    int64_t activityCount_ = 0;
    std::map<uint64_t, ActivityCountObserver> observers_;
    uint64_t nextObserver_ = 0;

    std::shared_ptr<NSTimer> activityIndicatorVisibilityTimer_;  // main thread only
};
