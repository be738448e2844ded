#pragma once

#include <memory>
#include <string>

// The phone the app runs on, as the platform's UIDevice reports it; every answer comes
// from the device facts (DeviceFacts), never from the host machine.
//
// Thread: every member may be called from any thread.
// Posted on the main thread when the phone is turned (UIDevice::setOrientation).
inline constexpr const char* UIDeviceOrientationDidChangeNotification =
    "UIDeviceOrientationDidChangeNotification";

class UIDevice {
public:
    enum UIUserInterfaceIdiom {
        UIUserInterfaceIdiomUnspecified = -1,
        UIUserInterfaceIdiomPhone = 0,
        UIUserInterfaceIdiomPad = 1
    };

    enum UIDeviceOrientation {
        UIDeviceOrientationUnknown = 0,
        UIDeviceOrientationPortrait = 1,
        UIDeviceOrientationPortraitUpsideDown = 2,
        UIDeviceOrientationLandscapeLeft = 3,
        UIDeviceOrientationLandscapeRight = 4,
        UIDeviceOrientationFaceUp = 5,
        UIDeviceOrientationFaceDown = 6
    };

    static std::shared_ptr<UIDevice> currentDevice();

    // "iPhone" by default.
    std::string name() const;
    std::string model() const;
    std::string localizedModel() const;
    // "iPhone OS" and "8.1" by default.
    std::string systemName() const;
    std::string systemVersion() const;
    // A UUID text that stays the same for every app of the running app's vendor (its
    // bundle identifier without the last component) on this device.
    std::string identifierForVendor() const;
    // Phone, or pad for a model that starts with "iPad".
    UIUserInterfaceIdiom userInterfaceIdiom() const;
    // How the phone is held (the device fact deviceOrientation).
    UIDeviceOrientation orientation() const;
    // Turns the phone (tests, the shell): stores the fact and posts
    // UIDeviceOrientationDidChangeNotification with the device as object when it changed.
    void setOrientation(UIDeviceOrientation orientation);
};

// The platform's UI_USER_INTERFACE_IDIOM().
inline UIDevice::UIUserInterfaceIdiom UI_USER_INTERFACE_IDIOM() {
    return UIDevice::currentDevice()->userInterfaceIdiom();
}
