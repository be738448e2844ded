#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"

// A plain page of the Vozo service shown in the library's own screen, and its response
// (VZSDKNormalWebResponse, below); neither travels to or from the Vozo app. Main thread.
class VZSDKNormalWebRequest : public VZBaseRequest {
public:
    static constexpr const char* kClassName = "VZSDKNormalWebRequest";

    // Describes the running app as its sender from the start.
    VZSDKNormalWebRequest();
    static std::shared_ptr<VZSDKNormalWebRequest> request() {
        return std::make_shared<VZSDKNormalWebRequest>();
    }

    std::optional<std::string> url;  // the page to open

    const char* className() const override { return kClassName; }
};

class VZSDKNormalWebResponse : public VZBaseResponse {
public:
    static constexpr const char* kClassName = "VZSDKNormalWebResponse";

    static std::shared_ptr<VZSDKNormalWebResponse> response() {
        return std::make_shared<VZSDKNormalWebResponse>();
    }

    const char* className() const override { return kClassName; }
};
