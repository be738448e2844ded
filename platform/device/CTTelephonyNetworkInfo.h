#pragma once

#include <memory>
#include <string>

// The SIM's provider, as the platform's CoreTelephony reports it.
class CTCarrier {
public:
    CTCarrier(std::string carrierName, std::string mobileCountryCode, std::string mobileNetworkCode,
              std::string isoCountryCode)
        : carrierName_(std::move(carrierName)),
          mobileCountryCode_(std::move(mobileCountryCode)),
          mobileNetworkCode_(std::move(mobileNetworkCode)),
          isoCountryCode_(std::move(isoCountryCode)) {}

    const std::string& carrierName() const { return carrierName_; }
    const std::string& mobileCountryCode() const { return mobileCountryCode_; }
    const std::string& mobileNetworkCode() const { return mobileNetworkCode_; }
    const std::string& isoCountryCode() const { return isoCountryCode_; }

private:
    std::string carrierName_, mobileCountryCode_, mobileNetworkCode_, isoCountryCode_;
};

// Telephony facts of the device (from DeviceFacts).
class CTTelephonyNetworkInfo {
public:
    // The provider of the SIM, read from the device facts now; nullptr without a SIM.
    std::shared_ptr<CTCarrier> subscriberCellularProvider() const;
};
