#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"

// Login by the Vozo account: the request this app sends and the response that answers
// it (VZAuthorizeResponse, below). Main thread.
class VZAuthorizeRequest : public VZBaseRequest {
public:
    static constexpr const char* kClassName = "VZAuthorizeRequest";
    static constexpr size_t kMaxRedirectURILength = 1024;
    static constexpr size_t kMaxScopeLength = 1024;

    static std::shared_ptr<VZAuthorizeRequest> request() {
        return std::make_shared<VZAuthorizeRequest>();
    }

    std::optional<std::string> redirectURI;  // "redirectURI"
    std::optional<std::string> scope;        // "scope"
    // Whether the library's web login stands in when the Vozo app cannot serve this.
    bool shouldShowWebViewForAuthIfCannotSSO = true;

    const char* className() const override { return kClassName; }
    const VZTransferClass& associateResponseClass() const override;
    bool canBeSent() const override { return true; }
    // redirectURI present and at most 1,024 UTF-16 units; scope at most 1,024.
    std::optional<std::string> validate() const override;
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};

// The answer to a login: the Vozo user and the token the app may use.
class VZAuthorizeResponse : public VZBaseResponse {
public:
    static constexpr const char* kClassName = "VZAuthorizeResponse";

    static std::shared_ptr<VZAuthorizeResponse> response() {
        return std::make_shared<VZAuthorizeResponse>();
    }

    std::optional<std::string> userID;        // "userID"
    std::optional<std::string> accessToken;   // "accessToken"
    std::optional<NSDate> expirationDate;     // "expirationDate"
    std::optional<std::string> refreshToken;  // "refreshToken"

    const char* className() const override { return kClassName; }
    bool canBeReceived() const override { return true; }
    // userID, accessToken and expirationDate present.
    std::optional<std::string> validate() const override;
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};
