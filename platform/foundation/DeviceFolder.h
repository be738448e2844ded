#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The simulated phone's folder on disk, and where each of its parts lives in it.
//
// The device folder is, in order of precedence: the path set with setPath() (tests,
// the shell's options), the environment variable VESK_DEVICE_DIR, then
// $XDG_DATA_HOME/vesk/device, then $HOME/.local/share/vesk/device.
//
// Layout (every part of the kit that keeps device state puts it here):
//   <device>/apps/<bundle id>/            an app's home (NSHomeDirectory)
//       Documents/ Library/ Library/Caches/ Library/Preferences/ tmp/
//       Library/Preferences/<bundle id>.plist   its standard user defaults
//   <device>/keychains/<bundle id>.keychain     an app's keychain items
//   <device>/pasteboards/                        named and general pasteboards
//   <device>/installed-apps/                     installed apps and URL schemes
//   <device>/photos/                             the photo album
//   <device>/device.plist                        device facts
// Only apps/ is made here; each other part belongs to the class that keeps it.
//
// Shared instances that depend on the device (standard user defaults, the main
// bundle, the default file manager, and later the keychain and pasteboards) keep the
// generation() they were made in and are made again when it has changed. setPath()
// and resetSharedInstances() start a new generation, so a test can point the kit at
// a fresh folder and get fresh shared instances (tests/support/TemporaryDevice).
//
// Thread: every member may be called from any thread.
class DeviceFolder {
public:
    static std::string path();
    // Makes path the device folder; an empty path goes back to the environment.
    // Starts a new generation. Answers the path set before (empty: none), so that
    // a caller can put it back.
    static std::string setPath(std::string path);

    // <device>/apps/<bundleIdentifier>; an identifier that could leave the apps
    // folder ("", ".", "..", or one holding "/") is replaced by "unknown".
    static std::string appContainerPath(std::string_view bundleIdentifier);

    static uint64_t generation();
    static void resetSharedInstances();
};

// A shared instance that belongs to the device: made by the given function the first
// time it is asked for in a generation, and made again once the generation changed.
//
// Thread: get() may be called from any thread; make runs with the lock held, so it
// must not ask the same holder for its instance.
template <class T>
class PerDeviceInstance {
public:
    template <class Make>
    std::shared_ptr<T> get(Make&& make) {
        std::lock_guard guard(lock_);
        const uint64_t generation = DeviceFolder::generation();
        if (!instance_ || generation_ != generation) {
            instance_ = make();
            generation_ = generation;
        }
        return instance_;
    }

private:
    std::mutex lock_;
    std::shared_ptr<T> instance_;
    uint64_t generation_ = 0;
};
