#pragma once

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
    Value::Dictionary requestUserInfoCache;
    // Requests sent to the Vozo app in this run and not yet answered: request id to the
    // name of the response kind that answers them.
    std::map<std::string, std::string, std::less<>> awaitingAnswers;
    // Responses the library hands to the running app itself: response id to its items,
    // kept here instead of on a pasteboard until the URL hook has read them.
    std::map<std::string, std::vector<Value>, std::less<>> selfDelivered;

    static std::shared_ptr<VZFacadeState> current();
};
