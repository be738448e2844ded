#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"

class VZMessageObject;

// Sharing a message on Vozo: the request this app sends and the response that answers
// it (VZSendMessageToVozoResponse, below). Main thread.
class VZSendMessageToVozoRequest : public VZBaseRequest {
public:
    static constexpr const char* kClassName = "VZSendMessageToVozoRequest";

    static std::shared_ptr<VZSendMessageToVozoRequest> request() {
        return std::make_shared<VZSendMessageToVozoRequest>();
    }
    // The message alone: without the Vozo app the install offer is made.
    static std::shared_ptr<VZSendMessageToVozoRequest> requestWithMessage(
        std::shared_ptr<VZMessageObject> message);
    // The message with a login for the library's web composer and a token the app
    // already holds: without the Vozo app the composer stands in.
    static std::shared_ptr<VZSendMessageToVozoRequest> requestWithMessage(
        std::shared_ptr<VZMessageObject> message, std::shared_ptr<VZAuthorizeRequest> authInfo,
        std::optional<std::string> access_token);

    std::shared_ptr<VZMessageObject> message;  // "message", the message's dictionary
    // These stay on this side: they never travel.
    std::shared_ptr<VZAuthorizeRequest> authRequest;
    std::optional<std::string> access_token;
    bool shouldShowComposerIfCannotShareInVZApp = false;

    const char* className() const override { return kClassName; }
    const VZTransferClass& associateResponseClass() const override;
    bool canBeSent() const override { return true; }
    // A message, passing its own checks.
    std::optional<std::string> validate() const override;
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};

// The result of a share, with the login made while sharing when there was one.
class VZSendMessageToVozoResponse : public VZBaseResponse {
public:
    static constexpr const char* kClassName = "VZSendMessageToVozoResponse";

    static std::shared_ptr<VZSendMessageToVozoResponse> response() {
        return std::make_shared<VZSendMessageToVozoResponse>();
    }

    // Travels as "authResponse.userID", "authResponse.accessToken",
    // "authResponse.expirationDate" and "authResponse.refreshToken".
    std::shared_ptr<VZAuthorizeResponse> authResponse;

    const char* className() const override { return kClassName; }
    bool canBeReceived() const override { return true; }
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    // Makes authResponse from the four keys when it has none yet and
    // "authResponse.userID" is there; otherwise leaves it as it is.
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};
