#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "tests/support/TrustedTestChain.h"  // the chains the net tests share

// Writes down the operation start and finish notifications, in the order they are
// posted (on the main queue), with the operation each one was about.
class OperationNotificationLog {
public:
    OperationNotificationLog();
    ~OperationNotificationLog();
    OperationNotificationLog(const OperationNotificationLog&) = delete;
    OperationNotificationLog& operator=(const OperationNotificationLog&) = delete;

    // "start" and "finish", for the operation at that address.
    std::vector<std::string> eventsFor(const void* operation) const;

private:
    std::vector<std::pair<std::string, const void*>> events_;
};
