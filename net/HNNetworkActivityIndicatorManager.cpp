/*
 * Keeps a count of running requests from notifications and turns it into the state of the
 * application's indicator. A change of the count is made under mutex_, observers are told with the
 * lock released, and an update is queued on the main thread. There a positive count sets the
 * indicator on a coming run-loop turn, while a zero count starts a timer. Both end in a step that
 * reads the count afresh, so a late callback applies the present state, not the one that scheduled
 * it.
 */
#include "net/HNNetworkActivityIndicatorManager.h"

#include <vector>

#include "net/HNURLConnectionOperation.h"
#include "net/HNURLSessionManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/NSURLSessionTask.h"

namespace {

// Whether the notification is about a request with a URL: an operation's request or a
// session task's original request.
bool carriesRequest(const NSNotification& notification) {
    if (auto operation = notification.object.get<HNURLConnectionOperation>())
        return operation->request().URL().has_value();
    if (auto task = notification.object.get<NSURLSessionTask>())
        return task->originalRequest().URL().has_value();
    return false;
}

}  // namespace

std::shared_ptr<HNNetworkActivityIndicatorManager>
HNNetworkActivityIndicatorManager::sharedManager() {
    // The pointer is allocated and never deleted, so static destruction at exit does not release
    // the manager while notifications may still arrive.
    static auto* shared = new std::shared_ptr<HNNetworkActivityIndicatorManager>(create());
    return *shared;
}

std::shared_ptr<HNNetworkActivityIndicatorManager> HNNetworkActivityIndicatorManager::create() {
    std::shared_ptr<HNNetworkActivityIndicatorManager> manager(
        new HNNetworkActivityIndicatorManager());
    // Registration has to wait until a shared_ptr owns the object, since shared_from_this() throws
    // before that.
    manager->registerForNotifications();
    return manager;
}

void HNNetworkActivityIndicatorManager::registerForNotifications() {
    auto center = NSNotificationCenter::defaultCenter();
    auto self = shared_from_this();
    using M = HNNetworkActivityIndicatorManager;
    center->addObserver(self, &M::networkRequestDidStart,
                        HNNetworkingOperationDidStartNotification);
    center->addObserver(self, &M::networkRequestDidFinish,
                        HNNetworkingOperationDidFinishNotification);
    // Resume counts up, suspend and complete both count down: resume, suspend, resume, complete
    // takes the count from 0 through 1, 0, 1 and back to 0.
    center->addObserver(self, &M::networkRequestDidStart, HNNetworkingTaskDidResumeNotification);
    center->addObserver(self, &M::networkRequestDidFinish, HNNetworkingTaskDidSuspendNotification);
    center->addObserver(self, &M::networkRequestDidFinish, HNNetworkingTaskDidCompleteNotification);
}

HNNetworkActivityIndicatorManager::~HNNetworkActivityIndicatorManager() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // The run loop holds a scheduled timer too, so letting go of the pointer alone would not stop
    // it.
    if (activityIndicatorVisibilityTimer_) activityIndicatorVisibilityTimer_->invalidate();
}

bool HNNetworkActivityIndicatorManager::isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void HNNetworkActivityIndicatorManager::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    // No update is queued here: with requests already running, enabling takes effect at the next
    // update.
    enabled_ = enabled;
}

int64_t HNNetworkActivityIndicatorManager::activityCount() const {
    std::lock_guard lock(mutex_);
    return activityCount_;
}

void HNNetworkActivityIndicatorManager::setActivityCount(int64_t activityCount) {
    int64_t count;
    {
        std::lock_guard lock(mutex_);
        activityCount_ = std::max<int64_t>(activityCount, 0);
        count = activityCount_;
    }
    countChanged(count);
    scheduleUpdate();
}

void HNNetworkActivityIndicatorManager::incrementActivityCount() {
    int64_t count;
    {
        std::lock_guard lock(mutex_);
        // The new value is copied under the lock, so observers get the count this change produced
        // even if another thread alters it at once.
        count = ++activityCount_;
    }
    countChanged(count);
    scheduleUpdate();
}

void HNNetworkActivityIndicatorManager::decrementActivityCount() {
    int64_t count;
    {
        std::lock_guard lock(mutex_);
        // A finish whose start was not counted, such as that of a request begun before
        // registration, leaves 0 instead of -1, so the next start still gives 1.
        activityCount_ = std::max<int64_t>(activityCount_ - 1, 0);
        count = activityCount_;
    }
    countChanged(count);
    scheduleUpdate();
}

uint64_t HNNetworkActivityIndicatorManager::addActivityCountObserver(
    ActivityCountObserver observer) {
    std::lock_guard lock(mutex_);
    // Tokens start at 1, and a removed one is not handed out again.
    observers_[++nextObserver_] = std::move(observer);
    return nextObserver_;
}

void HNNetworkActivityIndicatorManager::removeActivityCountObserver(uint64_t token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void HNNetworkActivityIndicatorManager::countChanged(int64_t count) {
    // Observers are called from a copy because mutex_ is not recursive: one that reads
    // activityCount() or removes itself would otherwise deadlock. An observer removed during the
    // round may still get this call.
    std::vector<ActivityCountObserver> observers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, observer] : observers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer(count);
}

void HNNetworkActivityIndicatorManager::scheduleUpdate() {
    std::weak_ptr<HNNetworkActivityIndicatorManager> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->updateNetworkActivityIndicatorVisibilityDelayed();
    });
}

void HNNetworkActivityIndicatorManager::networkRequestDidStart(const NSNotification& notification) {
    if (carriesRequest(notification)) incrementActivityCount();
}

void HNNetworkActivityIndicatorManager::networkRequestDidFinish(
    const NSNotification& notification) {
    if (carriesRequest(notification)) decrementActivityCount();
}

void HNNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibilityDelayed() {
    if (!isEnabled()) return;
    std::weak_ptr<HNNetworkActivityIndicatorManager> weak = weak_from_this();
    if (!isNetworkActivityIndicatorVisible()) {
        // An update at 0 starts the full delay again. If the last request ends at 0 s and another
        // runs from 0.10 to 0.15 s, the first timer is dropped and the new one fires at about 0.32
        // s.
        if (activityIndicatorVisibilityTimer_) activityIndicatorVisibilityTimer_->invalidate();
        activityIndicatorVisibilityTimer_ =
            NSTimer::timerWithTimeInterval(kInvisibilityDelay, false, [weak](const auto&) {
                if (auto self = weak.lock()) self->updateNetworkActivityIndicatorVisibility();
            });
        NSRunLoop::mainRunLoop()->addTimer(activityIndicatorVisibilityTimer_, NSRunLoopCommonModes);
    } else {
        // A pending hide timer is left to fire: it then applies the count of its moment.
        NSRunLoop::mainRunLoop()->performBlock([weak] {
            if (auto self = weak.lock()) self->updateNetworkActivityIndicatorVisibility();
        });
    }
}

void HNNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibility() {
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(
        isNetworkActivityIndicatorVisible());
}
