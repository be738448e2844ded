#pragma once

#include <memory>
#include <string>

// The advertising identifier (the platform's AdSupport), from the device facts.
//
// Thread: every member may be called from any thread.
class ASIdentifierManager {
public:
    static std::shared_ptr<ASIdentifierManager> sharedManager();

    // A UUID text made once per device; the same for every app.
    std::string advertisingIdentifier() const;
    bool isAdvertisingTrackingEnabled() const;
};
