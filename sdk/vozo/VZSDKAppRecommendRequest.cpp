/*
 * Builds invitation requests that name the running app as sender; the factory goes through
 * request(), so its objects get the sender too.
 */
#include "sdk/vozo/VZSDKAppRecommendRequest.h"

#include "sdk/vozo/VozovAVA3rdApp.h"

VZSDKAppRecommendRequest::VZSDKAppRecommendRequest() { app = VozovAVA3rdApp::currentApp(); }

std::shared_ptr<VZSDKAppRecommendRequest> VZSDKAppRecommendRequest::requestWithUIDs(
    std::vector<std::string> uids, std::optional<std::string> access_token) {
    auto made = request();
    made->uids = std::move(uids);
    made->access_token = std::move(access_token);
    return made;
}
