/*
 * Looks up the facade state of the current device folder generation, making it on first request.
 */
#include "sdk/vozo/detail/VZFacadeState.h"

#include "platform/foundation/DeviceFolder.h"

std::shared_ptr<VZFacadeState> VZFacadeState::current() {
    static auto* shared = new PerDeviceInstance<VZFacadeState>();  // lives for the process
    return shared->get([] { return std::make_shared<VZFacadeState>(); });
}
