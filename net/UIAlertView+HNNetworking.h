#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"

class HNURLConnectionOperation;
class NSURLSessionTask;
class UIAlertView;
class UIAlertViewDelegate;

// Alerts that show when a request ends with an error: nothing shows at once, nor when
// the request ends well. The alert's observer lives until the request's completion (a
// session task's complete notification, an operation's finish notification), fires
// once on the main operation queue, and is removed whatever the outcome.
//
// Title and message come from the error: with a description and a recovery
// suggestion or failure reason, the description is the title and the suggestion (else
// the reason) the message; otherwise the title is "Error" and the message the
// description, or "<domain> Error: <code>". Texts come from the string table
// "HNNetworking".

// The cancel button is "Dismiss"; no other buttons.
void showAlertViewForTaskWithErrorOnCompletion(const std::shared_ptr<NSURLSessionTask>& task,
                                               std::weak_ptr<UIAlertViewDelegate> delegate);
void showAlertViewForTaskWithErrorOnCompletion(const std::shared_ptr<NSURLSessionTask>& task,
                                               std::weak_ptr<UIAlertViewDelegate> delegate,
                                               std::string cancelButtonTitle,
                                               std::vector<std::string> otherButtonTitles);
void showAlertViewForRequestOperationWithErrorOnCompletion(
    const std::shared_ptr<HNURLConnectionOperation>& operation,
    std::weak_ptr<UIAlertViewDelegate> delegate);
void showAlertViewForRequestOperationWithErrorOnCompletion(
    const std::shared_ptr<HNURLConnectionOperation>& operation,
    std::weak_ptr<UIAlertViewDelegate> delegate, std::string cancelButtonTitle,
    std::vector<std::string> otherButtonTitles);

// The title and message an alert shows for the error.
struct HNAlertText {
    std::string title;
    std::string message;
};
HNAlertText HNAlertTextForError(const NSError& error);
