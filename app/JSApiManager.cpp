#include "app/JSApiManager.h"

std::shared_ptr<JSApiManager> JSApiManager::sharedInstance() {
    static auto* shared = new std::shared_ptr<JSApiManager>(
        std::make_shared<JSApiManager>());  // lives for the process
    return *shared;
}

JSApiManager::JSApiManager() : jsApiList{{kSaveImageCommand, kSaveImageCode}} {}

bool JSApiManager::canHandleUrl(std::string_view url) const {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon + 1 == url.size()) return false;
    if (jsApiList.find(url.substr(colon + 1)) == jsApiList.end()) return false;
    // A known command, but no command has an action behind it yet: the page goes on with
    // its own navigation.
    return false;
}
