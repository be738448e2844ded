#pragma once

#include <memory>

#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"

class VZMessageObject;

// The Vozo app asking this app for a message: the request it sends and the response this
// app answers with (VZProvideMessageForVozoResponse, below). Main thread.
class VZProvideMessageForVozoRequest : public VZBaseRequest {
public:
    static constexpr const char* kClassName = "VZProvideMessageForVozoRequest";

    static std::shared_ptr<VZProvideMessageForVozoRequest> request() {
        return std::make_shared<VZProvideMessageForVozoRequest>();
    }

    const char* className() const override { return kClassName; }
    const VZTransferClass& associateResponseClass() const override;
    bool canBeReceived() const override { return true; }
};

// The message this app provides.
class VZProvideMessageForVozoResponse : public VZBaseResponse {
public:
    static constexpr const char* kClassName = "VZProvideMessageForVozoResponse";

    static std::shared_ptr<VZProvideMessageForVozoResponse> response() {
        return std::make_shared<VZProvideMessageForVozoResponse>();
    }
    static std::shared_ptr<VZProvideMessageForVozoResponse> responseWithMessage(
        std::shared_ptr<VZMessageObject> message);

    std::shared_ptr<VZMessageObject> message;  // "message", the message's dictionary

    const char* className() const override { return kClassName; }
    bool canBeSent() const override { return true; }
    // A message, passing its own checks.
    std::optional<std::string> validate() const override;
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};
