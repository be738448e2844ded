/*
 * Makes the app-wide context together with the saved login, empties the account, notice, feed and
 * settings stores at log-out, and answers two yes-or-no questions about the phone through a small
 * cache tied to the device generation.
 */
#include "app/AppContext.h"

#include <cstdint>
#include <optional>

#include "app/AccountManager.h"
#include "app/FeedManager.h"
#include "app/NoticeManager.h"
#include "app/SystemConfigManager.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/uikit/UIScreen.h"
#include "sdk/lumechat/LMApi.h"

namespace {

// A fact kept for one run of the app; a new device folder starts a new run.
class RunFact {
public:
    template <class Work>
    bool get(Work&& work) {
        // Read before the work runs, so an answer is never filed under a generation newer than the
        // one it was begun in.
        const uint64_t now = DeviceFolder::generation();
        if (!answer_ || generation_ != now) {
            answer_ = work();
            generation_ = now;
        }
        return *answer_;
    }

private:
    // Empty means not worked out yet, which keeps a stored false apart from no answer.
    std::optional<bool> answer_;
    uint64_t generation_ = 0;
};

}  // namespace

std::shared_ptr<AppContext> AppContext::sharedAppContext() {
    static auto* shared = new PerDeviceInstance<AppContext>();  // lives for the process
    return shared->get([] {
        AccountManager::sharedAccountManager();
        return std::make_shared<AppContext>();
    });
}

void AppContext::logOut() {
    AccountManager::sharedAccountManager()->clearData();
    NoticeManager::sharedManager()->clearData();
    FeedManager::sharedManager()->clearData();
    SystemConfigManager::sharedManager()->clearData();
}

bool AppContext::isIphone4() {
    static RunFact fact;
    return fact.get([] { return UIScreen::mainScreen()->bounds().size.height == 480; });
}

bool AppContext::isLumechatInstalled() {
    static RunFact fact;
    return fact.get([] { return LMApi::isLMAppInstalled(); });
}
