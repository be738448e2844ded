/*
 * Swaps process-wide paths on construction and puts the earlier ones back on destruction.
 */
#include "tests/support/TemporaryDevice.h"

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"

TemporaryDevice::TemporaryDevice(std::string mainBundlePath)
    : ownsMainBundle_(!mainBundlePath.empty()) {
    if (ownsMainBundle_) previousBundle_ = NSBundle::setMainBundlePath(std::move(mainBundlePath));
    previousDevice_ = DeviceFolder::setPath(folder_.path());
}

TemporaryDevice::~TemporaryDevice() {
    if (ownsMainBundle_) NSBundle::setMainBundlePath(previousBundle_);
    // folder_ is deleted after this body, by which time the device path no longer names it.
    DeviceFolder::setPath(previousDevice_);
}

void TemporaryDevice::restart() { DeviceFolder::resetSharedInstances(); }
