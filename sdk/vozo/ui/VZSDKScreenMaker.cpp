// The facade's screens without the Vozo app (VozovAVAHooks::makeScreen).
#include <cstring>

#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZSDKAppRecommendRequest.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/ui/VZSDKAppRecommendWebViewController.h"
#include "sdk/vozo/ui/VZSDKAuthorizeWebViewController.h"
#include "sdk/vozo/ui/VZSDKComposerWebViewController.h"

// Picks the screen by the text of its name, then checks that the request is of the type that
// screen works on. A known name with a null request or one of another type falls through to the
// final null, just as an unknown name does, so callers must be ready for no screen.
std::shared_ptr<UIViewController> VozovAVAHooks::libraryMakeScreen(
    const char* screen, const std::shared_ptr<VZBaseRequest>& request) {
    // strcmp must not be given a null pointer.
    if (!screen) return nullptr;
    if (std::strcmp(screen, "VZSDKAuthorizeWebViewController") == 0) {
        if (auto login = std::dynamic_pointer_cast<VZAuthorizeRequest>(request))
            return std::make_shared<VZSDKAuthorizeWebViewController>(login);
    } else if (std::strcmp(screen, "VZSDKComposerWebViewController") == 0) {
        if (auto share = std::dynamic_pointer_cast<VZSendMessageToVozoRequest>(request))
            return std::make_shared<VZSDKComposerWebViewController>(share);
    } else if (std::strcmp(screen, "VZSDKAppRecommendWebViewController") == 0) {
        if (auto invite = std::dynamic_pointer_cast<VZSDKAppRecommendRequest>(request))
            return std::make_shared<VZSDKAppRecommendWebViewController>(invite);
    }
    return nullptr;
}
