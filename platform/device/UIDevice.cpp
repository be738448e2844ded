/*
 * Answers questions about the phone from the current device facts, asking for them again on each
 * call and keeping no copy. Setting the orientation goes the other way: the facts are updated
 * first and the notification is posted after.
 */
#include "platform/device/UIDevice.h"

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    // Stateless: every answer is read from the facts, so one object serves all devices.
    static const auto device = std::make_shared<UIDevice>();
    return device;
}

std::string UIDevice::name() const { return DeviceFacts::current().name; }
std::string UIDevice::model() const { return DeviceFacts::current().model; }
std::string UIDevice::localizedModel() const { return DeviceFacts::current().localizedModel; }
std::string UIDevice::systemName() const { return DeviceFacts::current().systemName; }
std::string UIDevice::systemVersion() const { return DeviceFacts::current().systemVersion; }

std::string UIDevice::identifierForVendor() const {
    return DeviceFacts::identifierForVendor(NSBundle::mainBundle()->bundleIdentifier());
}

UIDevice::UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    // Any other model, an empty one included, counts as a phone; Unspecified is never returned.
    return DeviceFacts::current().model.starts_with("iPad") ? UIUserInterfaceIdiomPad
                                                            : UIUserInterfaceIdiomPhone;
}

UIDevice::UIDeviceOrientation UIDevice::orientation() const {
    return static_cast<UIDeviceOrientation>(DeviceFacts::current().deviceOrientation);
}

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
    // Setting the orientation already held stores and posts nothing, so observers hear only of
    // real turns.
    if (orientation == this->orientation()) return;
    // A failed update ends here, so no notification announces a turn that was not stored.
    if (!DeviceFacts::update([&](DeviceFacts& facts) { facts.deviceOrientation = orientation; }))
        return;
    NSNotificationCenter::defaultCenter()->postNotification(
        NSNotification{UIDeviceOrientationDidChangeNotification, currentDevice(), {}});
}
