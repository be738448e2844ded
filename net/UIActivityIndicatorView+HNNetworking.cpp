/*
 * Makes a spinner follow a request by turning the request's notifications into start and stop
 * calls. A setter drops the view's earlier observers of its kind, applies the request's present
 * state, then subscribes to the new task or operation. Notifications go through a weak reference
 * to a helper that queues the change on the main queue. Observers are registered under the view's
 * raw address, which is what lets a later call remove them.
 */
#include "net/HNURLConnectionOperation.h"
#include "net/HNURLSessionManager.h"
#include "net/UIActivityIndicatorView+HNNetworking.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/urlloading/NSURLSessionTask.h"

namespace {

using IndicatorAction = void (*)(const std::shared_ptr<UIActivityIndicatorView>&);

// Observes name from object for the view, calling action with the view while it lives.
void observeForIndicator(const std::shared_ptr<UIActivityIndicatorView>& view, const char* name,
                         const NotificationObject& object, IndicatorAction action) {
    // The center keeps the block, so a strong capture would hold the view for as long as it is
    // observed.
    std::weak_ptr<UIActivityIndicatorView> weak = view;
    NSNotificationCenter::defaultCenter()->addObserver(
        view.get(),
        [weak, action](const NSNotification&) {
            if (auto v = weak.lock()) action(v);
        },
        name, object);
}

}  // namespace

void hn_startAnimating(const std::shared_ptr<UIActivityIndicatorView>& view) {
    // The view may go away between queueing and running; the block then does nothing.
    std::weak_ptr<UIActivityIndicatorView> weak = view;
    DispatchQueue::main()->async([weak] {
        if (auto v = weak.lock()) v->startAnimating();
    });
}

void hn_stopAnimating(const std::shared_ptr<UIActivityIndicatorView>& view) {
    std::weak_ptr<UIActivityIndicatorView> weak = view;
    DispatchQueue::main()->async([weak] {
        if (auto v = weak.lock()) v->stopAnimating();
    });
}

void setAnimatingWithStateOfTask(const std::shared_ptr<UIActivityIndicatorView>& view,
                                 const std::shared_ptr<NSURLSessionTask>& task) {
    if (!view) return;
    auto center = NSNotificationCenter::defaultCenter();
    // Removal comes before the early return, so passing null or a completed task still detaches
    // the view from its former task.
    center->removeObserver(view.get(), HNNetworkingTaskDidResumeNotification);
    center->removeObserver(view.get(), HNNetworkingTaskDidSuspendNotification);
    center->removeObserver(view.get(), HNNetworkingTaskDidCompleteNotification);
    if (!task || task->state() == NSURLSessionTaskStateCompleted) return;

    // Notifications report later changes only, so the present state has to be applied here.
    if (task->state() == NSURLSessionTaskStateRunning)
        view->startAnimating();
    else
        view->stopAnimating();
    const NotificationObject object(task);
    observeForIndicator(view, HNNetworkingTaskDidResumeNotification, object, hn_startAnimating);
    observeForIndicator(view, HNNetworkingTaskDidSuspendNotification, object, hn_stopAnimating);
    observeForIndicator(view, HNNetworkingTaskDidCompleteNotification, object, hn_stopAnimating);
}

void setAnimatingWithStateOfOperation(const std::shared_ptr<UIActivityIndicatorView>& view,
                                      const std::shared_ptr<HNURLConnectionOperation>& operation) {
    if (!view) return;
    auto center = NSNotificationCenter::defaultCenter();
    // Only the operation names are removed, so a task this view follows stays observed.
    center->removeObserver(view.get(), HNNetworkingOperationDidStartNotification);
    center->removeObserver(view.get(), HNNetworkingOperationDidFinishNotification);
    if (!operation || operation->isFinished()) return;

    if (operation->isExecuting())
        view->startAnimating();
    else
        view->stopAnimating();
    const NotificationObject object(operation);
    observeForIndicator(view, HNNetworkingOperationDidStartNotification, object, hn_startAnimating);
    observeForIndicator(view, HNNetworkingOperationDidFinishNotification, object, hn_stopAnimating);
}
