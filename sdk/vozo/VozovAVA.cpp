#include "sdk/vozo/VozovAVA.h"

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/detail/VZFacadeState.h"

bool VozovAVA::registerApp(const std::optional<std::string>& appKey) {
    return registerAppWithAppKey(appKey);
}

bool VozovAVA::registerAppWithAppKey(const std::optional<std::string>& appKey) {
    if (!appKey) {
        if (isDebugModeEnabled()) NSLog("VozovAVA registerApp error : appKey不能为空");
        return false;
    }
    VZFacadeState::current()->appKey = appKey;
    auto app = VozovAVA3rdApp::currentApp();
    app->appKey = appKey;
    return registerAppWithApp(*app);
}

bool VozovAVA::registerAppWithApp(const VozovAVA3rdApp& app) {
    auto board = UIPasteboard::pasteboardWithName(kRegistedAppsPasteboardName, true);
    if (!board) return false;
    board->setPersistent(true);
    std::vector<Value> items = board->items();

    const std::string key = app.appKey.value_or("");
    const auto archive =
        NSKeyedArchiver::archivedDataWithRootObject(VozovAVA3rdApp::dictionaryWithApp(app));
    if (!archive) return false;  // text that is not UTF-8 has no archive
    Value entry = Value::emptyDictionary();
    entry.set(key, *archive);

    // The last item whose first key is the app key is this app's entry.
    auto match = items.rend();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const auto& entries = it->asDictionary().entries();
        if (!entries.empty() && entries.front().first == key) {
            match = it;
            break;
        }
    }
    if (match != items.rend())
        *match = std::move(entry);
    else
        items.insert(items.begin(), std::move(entry));
    board->setItems(items);
    return true;
}

std::optional<std::string> VozovAVA::registeredAppKey() { return VZFacadeState::current()->appKey; }

void VozovAVA::enableDebugMode(bool enabled) { VZFacadeState::current()->debug = enabled; }

bool VozovAVA::isDebugModeEnabled() { return VZFacadeState::current()->debug; }

std::string VozovAVA::callbackSchemePrefix() {
    const auto key = registeredAppKey();
    return key ? VozovAVA3rdApp::callbackSchemeWithAppKey(*key)
               : VozovAVA3rdApp::callbackSchemePrefix();
}

bool VozovAVA::canAccessPrivatePasteboard() {
    return NSString::intValue(DeviceFacts::current().systemVersion) < 7;
}

std::shared_ptr<UIPasteboard> VozovAVA::pasteboardWithName(std::string_view name, bool create) {
    if (!canAccessPrivatePasteboard()) return UIPasteboard::generalPasteboard();
    return UIPasteboard::pasteboardWithName(name, create);
}

void VozovAVA::removePasteboardWithName(std::string_view name) {
    if (canAccessPrivatePasteboard())
        UIPasteboard::removePasteboardWithName(name);
    else
        UIPasteboard::generalPasteboard()->setItems({});
}

std::shared_ptr<Value::Dictionary> VozovAVA::requestUserInfoCache() {
    auto state = VZFacadeState::current();
    return std::shared_ptr<Value::Dictionary>(state, &state->requestUserInfoCache);
}
