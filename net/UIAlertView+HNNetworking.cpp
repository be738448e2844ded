/*
 * Shows an alert when a request ends with an error. The public functions build the alert up front
 * and hand it to one shared routine, along with the notification to await, the request as the
 * sender to match and a function that extracts the error. A task's error travels in the user info,
 * while an operation holds its own, hence the two extractors. When the notification arrives, the
 * error becomes title and message, the alert is shown and the observer is removed.
 */
#include "net/HNURLConnectionOperation.h"
#include "net/HNURLSessionManager.h"
#include "net/UIAlertView+HNNetworking.h"
#include "net/detail/HNStrings.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/urlloading/NSURLSessionTask.h"

namespace {

using ErrorOf = std::optional<NSError> (*)(const NSNotification&);

// Title and message stay empty here, since the error that supplies them is not known until the
// request ends.
std::shared_ptr<UIAlertView> makeAlert(std::weak_ptr<UIAlertViewDelegate> delegate,
                                       std::string cancelButtonTitle,
                                       std::vector<std::string> otherButtonTitles) {
    auto alert = std::make_shared<UIAlertView>("", "", std::move(cancelButtonTitle),
                                               std::move(otherButtonTitles));
    alert->setDelegate(std::move(delegate));
    return alert;
}

// Shows the alert when the notification from object carries an error, then stops
// observing, whatever the outcome.
void showOnCompletion(std::shared_ptr<UIAlertView> alert, const char* name,
                      const NotificationObject& object, ErrorOf errorOf) {
    // The center knows the observer by its token's address only: the block keeps the
    // token alive until it removes it, and lets go of it then.
    auto token = std::make_shared<std::shared_ptr<NSNotificationObserver>>();
    *token = NSNotificationCenter::defaultCenter()->addObserverForName(
        name, object, NSOperationQueue::mainQueue(),
        [alert = std::move(alert), token, errorOf](const NSNotification& notification) {
            // Without an error the alert is skipped, but control still reaches the removal below.
            if (std::optional<NSError> error = errorOf(notification)) {
                HNAlertText text = HNAlertTextForError(*error);
                alert->setTitle(std::move(text.title));
                alert->setMessage(std::move(text.message));
                alert->show();
            }
            // Moving the token out leaves the shared holder null, so the block no longer keeps the
            // observer alive; the local reference keeps it valid through the removal.
            if (std::shared_ptr<NSNotificationObserver> registered = std::move(*token))
                NSNotificationCenter::defaultCenter()->removeObserver(registered.get());
        });
}

// A missing user info entry means success and becomes nullopt.
std::optional<NSError> taskError(const NSNotification& notification) {
    if (const NSError* error =
            notification.userInfoObject<NSError>(HNNetworkingTaskDidCompleteErrorKey))
        return *error;
    return std::nullopt;
}

// The request operation is the notification's sender, so the error is read from it; a null sender
// counts as no error.
std::optional<NSError> operationError(const NSNotification& notification) {
    auto operation = notification.object.get<HNURLConnectionOperation>();
    return operation ? operation->error() : std::nullopt;
}

}  // namespace

// With description "Timed out", reason "No reply" and no suggestion, the title is "Timed out" and
// the message "No reply". With the description alone, the title is the localized "Error" and the
// message "Timed out".
HNAlertText HNAlertTextForError(const NSError& error) {
    const std::string description = error.localizedDescription();
    const std::string suggestion = error.stringForKey(NSLocalizedRecoverySuggestionErrorKey);
    const std::string reason = error.localizedFailureReason();
    // A suggestion or reason without a description does not qualify: it is left out, and the text
    // is built from domain and code instead.
    if (!description.empty() && (!suggestion.empty() || !reason.empty()))
        return {description, !suggestion.empty() ? suggestion : reason};
    // If the table leaves the pattern unchanged, domain "Net" and code 7 give "Net Error: 7". The
    // code is passed as text, despite the %ld in the pattern.
    std::string message = !description.empty()
                              ? description
                              : hn::detail::format(hn::detail::localizedString("%@ Error: %ld"),
                                                   {error.domain, std::to_string(error.code)});
    return {hn::detail::localizedString("Error"), std::move(message)};
}

void showAlertViewForTaskWithErrorOnCompletion(const std::shared_ptr<NSURLSessionTask>& task,
                                               std::weak_ptr<UIAlertViewDelegate> delegate) {
    showAlertViewForTaskWithErrorOnCompletion(task, std::move(delegate),
                                              hn::detail::localizedString("Dismiss"), {});
}

void showAlertViewForTaskWithErrorOnCompletion(const std::shared_ptr<NSURLSessionTask>& task,
                                               std::weak_ptr<UIAlertViewDelegate> delegate,
                                               std::string cancelButtonTitle,
                                               std::vector<std::string> otherButtonTitles) {
    // In a notification center, an observation without a sender hears all of them, so a null task
    // has to stop here.
    if (!task) return;
    showOnCompletion(
        makeAlert(std::move(delegate), std::move(cancelButtonTitle), std::move(otherButtonTitles)),
        HNNetworkingTaskDidCompleteNotification, NotificationObject(task), taskError);
}

void showAlertViewForRequestOperationWithErrorOnCompletion(
    const std::shared_ptr<HNURLConnectionOperation>& operation,
    std::weak_ptr<UIAlertViewDelegate> delegate) {
    showAlertViewForRequestOperationWithErrorOnCompletion(
        operation, std::move(delegate), hn::detail::localizedString("Dismiss"), {});
}

void showAlertViewForRequestOperationWithErrorOnCompletion(
    const std::shared_ptr<HNURLConnectionOperation>& operation,
    std::weak_ptr<UIAlertViewDelegate> delegate, std::string cancelButtonTitle,
    std::vector<std::string> otherButtonTitles) {
    // As with tasks, a null operation leaves no sender to match, so neither alert nor observer is
    // made.
    if (!operation) return;
    showOnCompletion(
        makeAlert(std::move(delegate), std::move(cancelButtonTitle), std::move(otherButtonTitles)),
        HNNetworkingOperationDidFinishNotification, NotificationObject(operation), operationError);
}
