/*
 * Parses the device's system version into a local and changes nothing else.
 */
#include "ui/UICompatible.h"

#include "platform/device/UIDevice.h"
#include "platform/foundation/NSString.h"

void UICompatible::changeIos6UIToIos7() {
    [[maybe_unused]] const double version =
        NSString::doubleValue(UIDevice::currentDevice()->systemVersion());
}
