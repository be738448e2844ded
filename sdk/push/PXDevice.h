#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"

// Turns the platform's device token bytes into the token text and keeps it (PXStore).
// One shared instance per device folder generation, without state. Thread: any.
class PXDevice {
public:
    static std::shared_ptr<PXDevice> getInstance();

    // The bytes as lower-case hexadecimal, two digits per byte (32 bytes give 64 digits);
    // nullopt for no or empty bytes. The text is stored when none is stored or the stored
    // one differs; the service is told nothing of a replaced token.
    std::optional<std::string> getDeviceToken(const std::optional<Data>& token) const;
    std::optional<std::string> getLocalDeviceToken() const;
    std::string getDeviceTokenErrorInfo(const NSError& error) const;
};
