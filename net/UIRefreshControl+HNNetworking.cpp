/*
 * Keeps a refresh control in step with one task or operation by listening for its start and stop
 * notifications. Each setter drops the old observers, sets the control from the present state,
 * then registers again if there is something to follow. Later notifications go through the begin
 * and end functions, which hop to the main queue.
 */
#include "net/HNURLConnectionOperation.h"
#include "net/HNURLSessionManager.h"
#include "net/UIRefreshControl+HNNetworking.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIRefreshControl.h"
#include "platform/urlloading/NSURLSessionTask.h"

namespace {

using RefreshControlAction = void (*)(const std::shared_ptr<UIRefreshControl>&);

// The object limits delivery to notifications posted for that one task or operation, so other
// transfers leave this control alone. The control's address is the observer identity that later
// removals use, while the weak reference decides whether the action still runs.
void observeForRefreshControl(const std::shared_ptr<UIRefreshControl>& control, const char* name,
                              const NotificationObject& object, RefreshControlAction action) {
    std::weak_ptr<UIRefreshControl> weak = control;
    NSNotificationCenter::defaultCenter()->addObserver(
        control.get(),
        [weak, action](const NSNotification&) {
            if (auto c = weak.lock()) action(c);
        },
        name, object);
}

}  // namespace

void hn_beginRefreshing(const std::shared_ptr<UIRefreshControl>& control) {
    std::weak_ptr<UIRefreshControl> weak = control;
    // Weak across the queue hop as well: a control released before the block runs is skipped, not
    // kept alive.
    DispatchQueue::main()->async([weak] {
        if (auto c = weak.lock()) c->beginRefreshing();
    });
}

void hn_endRefreshing(const std::shared_ptr<UIRefreshControl>& control) {
    std::weak_ptr<UIRefreshControl> weak = control;
    DispatchQueue::main()->async([weak] {
        if (auto c = weak.lock()) c->endRefreshing();
    });
}

void setRefreshingWithStateOfTask(const std::shared_ptr<UIRefreshControl>& control,
                                  const std::shared_ptr<NSURLSessionTask>& task) {
    if (!control) return;
    auto center = NSNotificationCenter::defaultCenter();
    // Removal goes by name and not by object, so no record of the earlier task is needed. It comes
    // ahead of the null check so that a null task still stops the following.
    center->removeObserver(control.get(), HNNetworkingTaskDidResumeNotification);
    center->removeObserver(control.get(), HNNetworkingTaskDidSuspendNotification);
    center->removeObserver(control.get(), HNNetworkingTaskDidCompleteNotification);
    if (!task) return;
    if (task->state() != NSURLSessionTaskStateRunning) {
        control->endRefreshing();
        return;
    }
    control->beginRefreshing();
    const NotificationObject object(task);
    observeForRefreshControl(control, HNNetworkingTaskDidResumeNotification, object,
                             hn_beginRefreshing);
    observeForRefreshControl(control, HNNetworkingTaskDidSuspendNotification, object,
                             hn_endRefreshing);
    observeForRefreshControl(control, HNNetworkingTaskDidCompleteNotification, object,
                             hn_endRefreshing);
}

void setRefreshingWithStateOfOperation(const std::shared_ptr<UIRefreshControl>& control,
                                       const std::shared_ptr<HNURLConnectionOperation>& operation) {
    if (!control) return;
    auto center = NSNotificationCenter::defaultCenter();
    center->removeObserver(control.get(), HNNetworkingOperationDidStartNotification);
    center->removeObserver(control.get(), HNNetworkingOperationDidFinishNotification);
    if (!operation || operation->isFinished()) return;
    // A waiting operation is followed further down, unlike a task that is not running, because its
    // start notification is yet to come.
    if (operation->isExecuting())
        control->beginRefreshing();
    else
        control->endRefreshing();
    const NotificationObject object(operation);
    observeForRefreshControl(control, HNNetworkingOperationDidStartNotification, object,
                             hn_beginRefreshing);
    observeForRefreshControl(control, HNNetworkingOperationDidFinishNotification, object,
                             hn_endRefreshing);
}
