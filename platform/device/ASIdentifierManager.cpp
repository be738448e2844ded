/*
 * Answers from the current device facts on each call, so the shared manager, made on first use,
 * holds no copy that could go stale.
 */
#include "platform/device/ASIdentifierManager.h"

#include "platform/device/DeviceFacts.h"

std::shared_ptr<ASIdentifierManager> ASIdentifierManager::sharedManager() {
    static const auto manager = std::make_shared<ASIdentifierManager>();
    return manager;
}

std::string ASIdentifierManager::advertisingIdentifier() const {
    return DeviceFacts::current().advertisingIdentifier;
}

bool ASIdentifierManager::isAdvertisingTrackingEnabled() const {
    return DeviceFacts::current().advertisingTrackingEnabled;
}
