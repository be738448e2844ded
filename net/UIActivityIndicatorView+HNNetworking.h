#pragma once

#include <memory>

class HNURLConnectionOperation;
class NSURLSessionTask;
class UIActivityIndicatorView;

// An activity indicator that spins while one request runs: a session task of a session
// manager (its resume, suspend and complete notifications) or a request operation (its
// start and finish notifications). Each call first drops the view's observers of that
// kind, so a view follows at most one task and one operation. Changes happen on the main
// queue (notifications may come from any thread); the view is held weakly.

// A running task starts the spinner, a suspended or cancelling one stops it (a resume
// starts it again); a completed task, or none, leaves it as it is.
void setAnimatingWithStateOfTask(const std::shared_ptr<UIActivityIndicatorView>& view,
                                 const std::shared_ptr<NSURLSessionTask>& task);
// An executing operation starts the spinner, a waiting one stops it; a finished one, or
// none, leaves it as it is.
void setAnimatingWithStateOfOperation(const std::shared_ptr<UIActivityIndicatorView>& view,
                                      const std::shared_ptr<HNURLConnectionOperation>& operation);

// Start or stop the spinner on the main queue, later.
void hn_startAnimating(const std::shared_ptr<UIActivityIndicatorView>& view);
void hn_stopAnimating(const std::shared_ptr<UIActivityIndicatorView>& view);
