/*
 * Works out the device folder afresh on each call, from the path set by setPath() or else from the
 * environment, and builds app homes beneath it. The override is guarded by a mutex; the generation
 * is a separate atomic counter that tells holders such as PerDeviceInstance to make their
 * instances again.
 */
#include "platform/foundation/DeviceFolder.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::string& overridePath() {
    static std::string p;
    return p;
}
// Starts above the 0 that a new PerDeviceInstance holds.
std::atomic<uint64_t> currentGeneration{1};

std::string fromEnvironment() {
    // A variable set to an empty string counts as unset, and the next one is tried.
    if (const char* dir = std::getenv("VESK_DEVICE_DIR"); dir && *dir) return dir;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/vesk/device";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/vesk/device";
    return "/tmp/vesk/device";
}

}  // namespace

std::string DeviceFolder::path() {
    {
        std::lock_guard guard(lock());
        if (!overridePath().empty()) return overridePath();
    }
    std::string p = fromEnvironment();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// "/data//" is kept as "/data", but a lone "/" stays.
std::string DeviceFolder::setPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string previous;
    {
        std::lock_guard guard(lock());
        previous = std::exchange(overridePath(), std::move(path));
    }
    // Comes after the path is stored, so instances made in the new generation find the new folder.
    resetSharedInstances();
    return previous;
}

std::string DeviceFolder::appContainerPath(std::string_view bundleIdentifier) {
    std::string name(bundleIdentifier);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        name = "unknown";
    return path() + "/apps/" + name;
}

uint64_t DeviceFolder::generation() { return currentGeneration.load(std::memory_order_acquire); }

void DeviceFolder::resetSharedInstances() {
    currentGeneration.fetch_add(1, std::memory_order_acq_rel);
}
