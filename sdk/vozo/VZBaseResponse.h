#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/vozo/VZDataTransferObject.h"

// Results of a response, as the library and its screens set them. On receipt only 0,
// -99 and any other value are told apart.
enum VZResponseStatusCode : int64_t {
    VZResponseStatusCodeSuccess = 0,
    VZResponseStatusCodeUserCancel = -1,          // the user closed the screen
    VZResponseStatusCodeAuthDeny = -3,            // authorization failed
    VZResponseStatusCodeUserCancelInstall = -4,   // the offer to install the Vozo app declined
    VZResponseStatusCodeWebOperationFailed = -8,  // the web operation failed
    VZResponseStatusCodeUnsupported = -99,        // the receiver cannot handle the request kind
};

// A response exchanged with the Vozo app: the base of every response kind. A plain
// VZBaseResponse goes neither way unless it reports a failure: a response whose status
// code is not 0 passes every check. VZDataTransferObject.h describes the exchange.
// Main thread.
class VZBaseResponse : public VZTransferObjectOfType<VZBaseResponse> {
public:
    static constexpr const char* kClassName = "VZBaseResponse";
    static constexpr const char* kTransferType = "response";

    VZBaseResponse();
    static std::shared_ptr<VZBaseResponse> response() { return std::make_shared<VZBaseResponse>(); }

    std::optional<std::string> responseID;  // a fresh UUID from construction
    std::optional<std::string> requestID;   // the request this answers
    int64_t statusCode = VZResponseStatusCodeSuccess;
    // The answered request's userInfo, filled when the response is read.
    std::optional<Value> requestUserInfo;

    const char* className() const override { return kClassName; }
    const char* transferType() const override { return kTransferType; }
    std::optional<std::string> objectID() const override { return responseID; }
    void setObjectID(std::optional<std::string> objectID) override {
        responseID = std::move(objectID);
    }

    // Adds "responseID" and "requestID" when set, and "statusCode" (a number) always.
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;

    // A response with a non-zero status code passes without any check.
    std::optional<std::string> validateBeforeSend() override;
    std::optional<std::string> validateAfterReceive() override;

    // Removes the response's pasteboard, then that of its request.
    void removeFromPasteboard() override;

    // The response with that id, read as VZTransferObjectOfType reads it, paired with
    // the userInfo of its request: read from the request's pasteboard when that still
    // carries the request (the cache's entry for it is then dropped), otherwise (system 7
    // and later, where the response has taken the general pasteboard) taken out of
    // VozovAVA::requestUserInfoCache(), once.
    static std::shared_ptr<VZBaseResponse> objectFromPasteboardWithID(
        std::string_view id, std::string_view sdkVersion = {});
};
