/*
 * Shows the text that failure.message() picks as a notification in the caller's window, or does
 * nothing without a window.
 */
#include "app/ServerFailureToast.h"

#include "platform/uikit/UIWindow.h"
#include "ui/QVTextNotificationView.h"

void ServerFailureToast::show(const ServerAPI::Failure& failure,
                              const std::shared_ptr<UIWindow>& window, NSTimeInterval duration) {
    if (!window) return;
    QVTextNotificationView::initWithMessage(failure.message(), 0, 1, true)
        ->showInWindow(window, duration);
}
