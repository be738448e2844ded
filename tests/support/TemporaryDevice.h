#pragma once

#include <string>

#include "tests/support/TemporaryDirectory.h"

// Points the kit's simulated phone at a fresh, empty device folder for as long as it
// lives, and starts fresh shared instances (standard user defaults, main bundle,
// default file manager, and whatever else keys itself to DeviceFolder::generation())
// both when it is made and when it goes away (devices nest: the one before comes
// back). The main bundle stays the repository's resources/ folder unless the test
// names another folder.
//
//     TEST(AccountManagerTest, RestoresTheSessionAfterARestart) {
//         TemporaryDevice device;
//         ... NSUserDefaults::standardUserDefaults()->setObject(...);
//         device.restart();  // a new process on the same device: shared instances made again
//         ...
//     }
class TemporaryDevice {
public:
    explicit TemporaryDevice(std::string mainBundlePath = {});
    ~TemporaryDevice();
    TemporaryDevice(const TemporaryDevice&) = delete;
    TemporaryDevice& operator=(const TemporaryDevice&) = delete;

    // The device folder.
    const std::string& path() const { return folder_.path(); }
    // As after a restart of the app: every shared instance is made again.
    void restart();

private:
    TemporaryDirectory folder_;
    bool ownsMainBundle_;
    std::string previousDevice_, previousBundle_;
};
