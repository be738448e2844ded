/*
 * Builds a new CTCarrier from the device facts on each call, so one handed out earlier keeps its
 * old values.
 */
#include "platform/device/CTTelephonyNetworkInfo.h"

#include "platform/device/DeviceFacts.h"

std::shared_ptr<CTCarrier> CTTelephonyNetworkInfo::subscriberCellularProvider() const {
    const auto carrier = DeviceFacts::current().carrier;
    if (!carrier) return nullptr;
    return std::make_shared<CTCarrier>(carrier->carrierName, carrier->mobileCountryCode,
                                       carrier->mobileNetworkCode, carrier->isoCountryCode);
}
