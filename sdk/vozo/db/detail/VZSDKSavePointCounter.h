#pragma once

#include <atomic>
#include <memory>

#include "platform/foundation/DeviceFolder.h"

// The numbers of one kind of savepoint name: 0, 1, 2... from the start of each run of the
// app (each device folder generation). Each number is taken in one atomic step, so two
// threads never take the same one.
class VZSDKSavePointCounter {
public:
    long next() {
        return counter_.get([] { return std::make_shared<std::atomic<long>>(0); })->fetch_add(1);
    }

private:
    PerDeviceInstance<std::atomic<long>> counter_;
};
