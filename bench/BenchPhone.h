#pragma once
// The simulated phone of the benchmarks of screens and cells: a fresh device folder, removed
// at exit, and the source tree's resources. Set once per process.
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/SourceTree.h"

inline void useBenchPhone() {
    static ScratchFolder folder;
    static const bool ready = [] {
        DeviceFolder::setPath(folder.path());
        NSBundle::setMainBundlePath(SourceTree::path("resources"));
        return true;
    }();
    (void)ready;
}
