/*
 * Parses the version string anew on each call; "6.1.3" reads as 6.1, below 7.0.
 */
#include "ui/detail/SystemVersion.h"

#include "platform/device/UIDevice.h"
#include "platform/foundation/NSString.h"

namespace detail {

double SystemVersion::decimal() {
    return NSString::doubleValue(UIDevice::currentDevice()->systemVersion());
}

}  // namespace detail
