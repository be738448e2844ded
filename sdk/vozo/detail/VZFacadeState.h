#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

// What the Vozo facade keeps for the life of the running app (VozovAVA.h): made afresh
// for each device folder generation, never written anywhere. Read by the facade and by
// the description of the running app. Main thread.
struct VZFacadeState {
    std::optional<std::string> appKey;  // the registered app key
    bool debug = false;                 // the facade's log lines
    // The most entries the request tables keep: past it the oldest goes. A user has a
    // few exchanges open at most; the bound only keeps requests whose answer never comes
    // from staying for the life of the app.
    static constexpr size_t kRequestTableLimit = 32;
    // Request id to the request's userInfo, oldest first; at most kRequestTableLimit.
    Value::Dictionary requestUserInfoCache;
    // Requests sent to the Vozo app in this run and not yet answered, oldest first: request
    // id and the name of the response kind that answers it. At most kRequestTableLimit.
    std::deque<std::pair<std::string, std::string>> awaitingAnswers;
    // Responses the library hands to the running app itself: response id to its items,
    // kept here instead of on a pasteboard from the hand-over until the app's URL hook has
    // run (it reads them then, or never).
    std::map<std::string, std::vector<Value>, std::less<>> selfDelivered;

    static std::shared_ptr<VZFacadeState> current();
};
