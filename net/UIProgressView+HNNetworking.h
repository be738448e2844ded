#pragma once

#include <memory>

class HNURLConnectionOperation;
class NSURLSessionTask;
class UIProgressView;

// Progress bars that follow a transfer: a session task's byte counters, or a request
// operation's progress block. The bar moves on the main queue to sent (or received)
// over expected bytes; an expected total below 1 leaves it where it is.
//
// Task observation lasts until the task completes, and ends early when the bar goes
// (nothing is ever delivered to a gone bar). Whether moves are animated is kept per bar
// and direction: the last call decides for every task it follows in that direction.
// Operation progress chains onto the block the operation had, which keeps being called,
// so several bars can follow one operation.

void setProgressWithUploadProgressOfTask(const std::shared_ptr<UIProgressView>& view,
                                         const std::shared_ptr<NSURLSessionTask>& task,
                                         bool animated);
void setProgressWithDownloadProgressOfTask(const std::shared_ptr<UIProgressView>& view,
                                           const std::shared_ptr<NSURLSessionTask>& task,
                                           bool animated);
void setProgressWithUploadProgressOfOperation(
    const std::shared_ptr<UIProgressView>& view,
    const std::shared_ptr<HNURLConnectionOperation>& operation, bool animated);
void setProgressWithDownloadProgressOfOperation(
    const std::shared_ptr<UIProgressView>& view,
    const std::shared_ptr<HNURLConnectionOperation>& operation, bool animated);

// The stored animated flags (false when never set).
bool hn_uploadProgressAnimated(const UIProgressView& view);
void hn_setUploadProgressAnimated(const UIProgressView& view, bool animated);
bool hn_downloadProgressAnimated(const UIProgressView& view);
void hn_setDownloadProgressAnimated(const UIProgressView& view, bool animated);
