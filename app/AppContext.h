#pragma once

#include <memory>

// The app's context: the shared instance whose making starts the login state, facts about
// the phone the app runs on, and the clearing of the stores at log-out.
//
// Each fact is worked out on its first call and kept for the rest of the run: a later change
// (of the device facts, or an app installed or removed) is not seen until the kit is pointed
// at a new device folder (a new run).
// Thread: main thread.
class AppContext {
public:
    // The shared context, made once per run; making it also makes the shared login state
    // (AccountManager::sharedAccountManager()), which loads the saved account.
    static std::shared_ptr<AppContext> sharedAppContext();

    // Clears, in this order, the login state, the notices, the feed and the local flags.
    static void logOut();

    // True when the main screen's bounds are exactly 480 points high.
    static bool isIphone4();
    // Whether the Lumechat app is installed, as the Lumechat library answers it
    // (LMApi::isLMAppInstalled, which needs the app registered with the library first:
    // the launch registers it and asks at once, so the kept answer is the right one).
    static bool isLumechatInstalled();
};
