#pragma once

#include <memory>

class HNURLConnectionOperation;
class NSURLSessionTask;
class UIRefreshControl;

// A pull-to-refresh control that shows refreshing while one request runs: a session
// task of a session manager or a request operation. Each call first drops the control's
// observers of that kind. Changes happen on the main queue; the control is held weakly.

// A running task begins refreshing and is followed (resume begins, suspend and complete
// end); a task in any other state ends refreshing and is not followed; none changes
// nothing.
void setRefreshingWithStateOfTask(const std::shared_ptr<UIRefreshControl>& control,
                                  const std::shared_ptr<NSURLSessionTask>& task);
// An executing operation begins refreshing, a waiting one ends it, and either is then
// followed (start begins, finish ends); a finished one, or none, changes nothing.
void setRefreshingWithStateOfOperation(const std::shared_ptr<UIRefreshControl>& control,
                                       const std::shared_ptr<HNURLConnectionOperation>& operation);

// Begin or end refreshing on the main queue, later.
void hn_beginRefreshing(const std::shared_ptr<UIRefreshControl>& control);
void hn_endRefreshing(const std::shared_ptr<UIRefreshControl>& control);
