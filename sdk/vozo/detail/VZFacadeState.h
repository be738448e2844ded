#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// What the Vozo facade keeps for the life of the running app (VozovAVA.h): made afresh
// for each device folder generation, never written anywhere. Read by the facade and by
// the description of the running app. Main thread.
struct VZFacadeState {
    std::optional<std::string> appKey;  // the registered app key
    bool debug = false;                 // the facade's log lines
    Value::Dictionary requestUserInfoCache;

    static std::shared_ptr<VZFacadeState> current();
};
