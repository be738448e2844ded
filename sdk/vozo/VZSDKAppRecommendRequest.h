#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"

// Inviting friends to the app: always served by the library's own invitation page,
// never by the Vozo app; with its response (VZSDKAppRecommendResponse, below). Neither
// carries keys of its own in the transfer dictionary. Main thread.
class VZSDKAppRecommendRequest : public VZBaseRequest {
public:
    static constexpr const char* kClassName = "VZSDKAppRecommendRequest";

    // Describes the running app as its sender from the start.
    VZSDKAppRecommendRequest();
    static std::shared_ptr<VZSDKAppRecommendRequest> request() {
        return std::make_shared<VZSDKAppRecommendRequest>();
    }
    static std::shared_ptr<VZSDKAppRecommendRequest> requestWithUIDs(
        std::vector<std::string> uids, std::optional<std::string> access_token);

    std::vector<std::string> uids;  // the user ids to invite
    std::optional<std::string> access_token;

    const char* className() const override { return kClassName; }
    bool canHandleByVozoClientApp() const override { return false; }
    bool canBeSent() const override { return true; }
};

// The result of the invitation page, with the login it made.
class VZSDKAppRecommendResponse : public VZBaseResponse {
public:
    static constexpr const char* kClassName = "VZSDKAppRecommendResponse";

    static std::shared_ptr<VZSDKAppRecommendResponse> response() {
        return std::make_shared<VZSDKAppRecommendResponse>();
    }

    std::shared_ptr<VZAuthorizeResponse> authResponse;
    std::optional<std::string> userID;
    std::optional<std::string> accessToken;
    std::optional<NSDate> expirationDate;
    std::optional<std::string> refreshToken;

    const char* className() const override { return kClassName; }
    bool canBeReceived() const override { return true; }
};
