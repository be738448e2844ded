#pragma once

#include <cstdlib>
#include <string>

#include "platform/device/UIDevice.h"

// The major number of the simulated device's system version ("8.1" gives 8), which the
// library's screens compare with 7 or 8 for their layout and measuring.
inline int vzsdk_systemMajorVersion() {
    const std::string version = UIDevice::currentDevice()->systemVersion();
    return std::atoi(version.c_str());
}
