/*
 * Two observers registered under the log's own address append an event name and the posting
 * object's identity to events_, which eventsFor filters by address.
 */
#include "tests/net/NetTestSupport.h"

OperationNotificationLog::OperationNotificationLog() {
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name :
         {"com.vesknet.networking.operation.start", "com.vesknet.networking.operation.finish"}) {
        const std::string event = std::string(name).ends_with("start") ? "start" : "finish";
        center->addObserver(
            this,
            [this, event](const NSNotification& n) {
                events_.emplace_back(event, n.object.identity());
            },
            name);
    }
}

// The observer blocks hold this, so they must go before the log does.
OperationNotificationLog::~OperationNotificationLog() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// Addresses are only compared, and an unknown one gives an empty list.
std::vector<std::string> OperationNotificationLog::eventsFor(const void* operation) const {
    std::vector<std::string> events;
    for (const auto& [event, object] : events_)
        if (object == operation) events.push_back(event);
    return events;
}
