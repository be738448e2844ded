/*
 * Turns the application's push calls into exchanges with the push service. startApp() comes first,
 * because registration reads the application id, key and account from PXConfig. Registration,
 * unregistration, tag and click calls check that the library is started and the network reachable,
 * then create an operation, connect() it and send(). The register row in PXSqlite and the last
 * access id in PXConfig decide whether a registration needs the service at all. The local
 * notification methods stand apart and work directly on UIApplication.
 */
#include "sdk/push/PXPush.h"

#include <iterator>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILocalNotification.h"
#include "sdk/push/PXConfig.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXDevice.h"
#include "sdk/push/PXHelper.h"
#include "sdk/push/PXReachability.h"
#include "sdk/push/PXSqlite.h"
#include "sdk/push/PXStore.h"
#include "sdk/push/PXTpPushClick.h"
#include "sdk/push/PXTpRegister.h"
#include "sdk/push/PXTpTokenTag.h"
#include "sdk/push/PXTpUnregister.h"

namespace {

// Queued on the main queue instead of called in place, so an application calling from the main
// thread gets its return value before the callback runs. An empty callback posts nothing.
void postCallback(const PXCallback& callback) {
    if (callback) DispatchQueue::main()->async(callback);
}

bool pushNetworkReachable() {
    return PXReachability::reachabilityForInternetConnection()->isReachable();
}

// The checks before a tag or click exchange: started, then reachable ("no network");
// false after posting the error callback.
bool gatesPass(const PXCallback& error) {
    if (!PXConfig::getInstance()->isStarted()) {
        postCallback(error);
        return false;
    }
    if (!pushNetworkReachable()) {
        PXDebugLog("no network");
        postCallback(error);
        return false;
    }
    return true;
}

// The lines one registration variant logs.
struct RegisterLogs {
    const char* accessIdChanged;
    const char* answeredFromCache;
};

// Used by registerDevice(), which takes the token as bytes; kTextLogs serves registerDeviceStr().
// Both Chinese texts say that the cached registration answered and the server was not asked; the
// second adds that reinstalling the app brings the registration log back.
constexpr RegisterLogs kBytesLogs = {
    .accessIdChanged = "startChanged",
    .answeredFromCache = "[pxpush]注册策略缓存，本次启动没有请求后台服务器",
};
constexpr RegisterLogs kTextLogs = {
    .accessIdChanged = "accessID Changed",
    .answeredFromCache =
        "[pxpush]本次注册由于策略缓存，没有请求服务器。如需查看注册日志，请删除app后再安装。",
};

// Steps shared by both registration variants once the token text is settled: contacts
// the service unless the register row answers for it, then records the access id.
// Answers whether the service was contacted.
bool registerUnderTheRule(const std::optional<std::string>& token, PXCallback success,
                          PXCallback error, const RegisterLogs& logs) {
    auto config = PXConfig::getInstance();
    auto helper = PXHelper::getInstance();
    const uint32_t appId = config->appId();
    const std::optional<std::string> appkey = config->appkey();
    const std::optional<std::string> account = config->account();
    const std::optional<PXRegisterModel> row = PXSqlite::getInstance()->loadRegisterModel();

    // Whole hours since the row was written, rounded down: 7,199 seconds count as 1. Zero also
    // stands for a row without a time, which the contact test below catches separately.
    int32_t hours = 0;
    if (row && row->UpdateTime) {
        if (auto updated = helper->strToTime(*row->UpdateTime))
            hours = helper->secondsBetweenTimes(*updated, NSDate::date()) / 3600;
    }
    bool accessIdChanged = false;
    if (auto last = config->loadValueByKey(PXPush::kLastAccessIDKey)) {
        // The id is saved as text below, but a stored number is accepted too. Comparing in 64 bits
        // keeps ids above 2,147,483,647, such as 2,290,000,001, from turning negative.
        const int64_t lastId =
            last->isString() ? NSString::longLongValue(last->asString()) : last->integerValue();
        if (lastId != int64_t(appId)) {
            accessIdChanged = true;
            PXDebugLog("%s", logs.accessIdChanged);
        }
    }
    // The missing-row test must stay first, since the later ones dereference row. An account that
    // is not set does not force contact, while one that differs from the row's does. An age equal
    // to kRegisterCacheHours is still answered from the cache.
    const bool contact = !row || !row->IsRegistered || (account && account != row->Account) ||
                         accessIdChanged || hours > PXPush::kRegisterCacheHours || !row->UpdateTime;
    if (contact) {
        // The callbacks move into the operation on this path only. When the cache answers, they
        // are dropped unused and the caller has to report the outcome.
        auto operation =
            PXTpRegister::initWithSuccessCallback(std::move(success), std::move(error));
        operation->connect();
        operation->send(token, appId, appkey, account);
    } else {
        PXDebugLog("%s", logs.answeredFromCache);
    }
    // Written after the comparison above, which would otherwise compare the id with itself and
    // miss a change. Both paths save it, so the next registration has an id to compare with.
    config->saveKeyValue(PXPush::kLastAccessIDKey, Value(std::to_string(appId)));
    return contact;
}

// Starts a click report of the payload's "px" entry (already checked to be there).
std::shared_ptr<PXTpPushClick> startClick(const Value& px, PXCallback success, PXCallback error) {
    auto click = PXTpPushClick::initWithSuccessCallback(
        std::move(success), std::move(error), static_cast<uint32_t>(px["bid"].integerValue()),
        static_cast<uint32_t>(px["ts"].integerValue()));
    click->connect();
    return click;
}

// The payload's "px" dictionary, or nullptr (logged) when there is none.
const Value* pushEntry(const Value& payload) {
    // The returned pointer belongs to payload and is good only as long as the caller keeps that
    // payload unchanged.
    const Value* px = payload.isDictionary() ? payload.find("px") : nullptr;
    if (px && px->isDictionary()) return px;
    PXDebugLog("msgid is not found!");
    return nullptr;
}

// Setting and deleting a tag take the same path; the flag alone tells the operation which one is
// meant.
void tagOperation(const std::optional<std::string>& tag, uint8_t flag, PXCallback success,
                  PXCallback error) {
    if (!gatesPass(error)) return;
    auto operation =
        PXTpTokenTag::initWithSuccessCallback(std::move(success), std::move(error), tag, flag);
    operation->connect();
    operation->send();
}

// Access ids of a game platform's application ids: each inclusive range is shifted by
// its offset.
struct GSDKRange {
    uint32_t first, last, offset;
};
// The shifted ranges do not overlap, so two application ids cannot end in the same access id: the
// first row ends at 2,290,199,999 and the third starts at 2,290,200,000. The results lie between
// 2,290,000,001 and 2,299,999,999, which fits uint32_t but not int32_t. A new row has to keep both
// properties.
constexpr GSDKRange kGSDKRanges[] = {
    {1, 199'999, 2'290'000'000u},
    {99'000'000, 99'999'999, 2'200'000'000u},
    {100'200'000, 100'599'999, 2'190'000'000u},
    {100'600'000, 100'999'999, 2'194'200'000u},
    {101'000'000, 101'399'999, 2'189'600'000u},
    {900'000'000, 900'099'999, 1'391'000'000u},
    {1'000'000'000, 1'000'099'999, 1'291'100'000u},
    {1'101'000'000, 1'104'499'999, 1'190'200'000u},
    {1'150'000'000, 1'150'099'999, 1'144'700'000u},
};

}  // namespace

void PXPush::startApp(uint32_t appId, std::optional<std::string> appKey) {
    auto config = PXConfig::getInstance();
    config->setAppId(appId);
    config->setAppkey(std::move(appKey));
    // The keychain key comes from the bundle identifier without its last component, so
    // "com.vesk.app" and "com.vesk.mail" get the same one. Without an identifier, nullopt is
    // passed on.
    config->setKeyForKeyChain(PXHelper::getInstance()->getCompanyDomain());
}

void PXPush::startAppForGSDK(int32_t appId, std::optional<std::string> appKey) {
    // A negative id wraps to a large number that no range reaches, so it is refused: -1 becomes
    // 4,294,967,295, while the highest range ends at 1,150,099,999.
    const auto id = static_cast<uint32_t>(appId);
    for (const GSDKRange& range : kGSDKRanges) {
        if (id < range.first || id > range.last) continue;
        // For example, 100,200,005 falls in the third row and becomes 2,290,200,005.
        const uint32_t accessId = id + range.offset;
        PXDebugLog("resultAppId is %lld", static_cast<long long>(accessId));
        startApp(accessId, std::move(appKey));
        return;
    }
    // An id outside the table changes nothing in PXConfig; settings from an earlier start remain.
    PXDebugLog("[pxpush error]appId is not valid");
}

void PXPush::initForReregister(PXCallback block) {
    // Clears the status that unRegisterDevice() sets to 1. The block is handed to PXSqlite instead
    // of being posted here.
    PXSqlite::getInstance()->storeUnRegisterStatus(0, std::move(block));
}

// The registration methods here do not consult this status; an application that wants to respect
// an earlier unregistration has to ask before registering.
bool PXPush::isUnRegisterStatus() { return PXSqlite::getInstance()->loadUnRegisterStatus() == 1; }

void PXPush::setAccount(std::optional<std::string> account) {
    PXConfig::getInstance()->setAccount(std::move(account));
}

uint32_t PXPush::getAccessID() { return PXConfig::getInstance()->appId(); }

std::optional<std::string> PXPush::getDeviceToken(const std::optional<Data>& token) {
    if (!token) {
        PXDebugLog("[pxpush error]deviceToken is nil");
        return std::nullopt;
    }
    return PXDevice::getInstance()->getDeviceToken(token);
}

std::optional<std::string> PXPush::registerDevice(const std::optional<Data>& token,
                                                  PXCallback success, PXCallback error) {
    // The stored token stands in when the caller has none; a call with neither ends in the error
    // callback.
    const std::optional<std::string> stored = PXStore::getInstance()->getLocalToken();
    if (!token) {
        if (!stored || stored->empty()) {
            PXDebugLog("[pxpush error]deviceToken is nil");
            postCallback(error);
            return std::nullopt;
        }
        PXDebugLog("[pxpush] use cache deviceToken : %s", PXLogToken(*stored).c_str());
    }
    if (!PXConfig::getInstance()->isStarted() || !pushNetworkReachable()) {
        postCallback(error);
        return std::nullopt;
    }
    const std::optional<std::string> text =
        token ? PXDevice::getInstance()->getDeviceToken(token) : stored;
    // Set before the cache rule runs, so PXConfig holds the current token even when no exchange
    // follows.
    PXConfig::getInstance()->setDeviceToken(text);
    // The callbacks are passed as copies. On true the operation reports through them; on false
    // nothing was sent, so the originals are posted below: the error when the token gave no text,
    // otherwise success.
    if (registerUnderTheRule(text, success, error, kBytesLogs)) return text;
    if (!text) {
        postCallback(error);
        return std::nullopt;
    }
    postCallback(success);
    return text;
}

std::optional<std::string> PXPush::registerDeviceStr(const std::optional<std::string>& token) {
    if (!token) {
        PXDebugLog("[pxpush error]deviceToken is nil");
        return std::nullopt;
    }
    // When not started or offline, the answer is the token stored earlier, which may differ from
    // the argument or be absent. registerDevice() gives nullopt in these cases.
    if (!PXConfig::getInstance()->isStarted()) return PXStore::getInstance()->getLocalToken();
    if (!pushNetworkReachable()) {
        PXDebugLog("no network");
        return PXStore::getInstance()->getLocalToken();
    }
    PXConfig::getInstance()->setDeviceToken(token);
    // Without callbacks, and with the result ignored, the returned token does not tell whether the
    // service was contacted.
    registerUnderTheRule(token, nullptr, nullptr, kTextLogs);
    return token;
}

std::string PXPush::registerError(const NSError& error) {
    return PXDevice::getInstance()->getDeviceTokenErrorInfo(error);
}

void PXPush::unRegisterDevice(PXCallback success, PXCallback error) {
    if (!PXConfig::getInstance()->isStarted()) {
        postCallback(error);
        return;
    }
    // The local steps come before the token and network checks, so they stay in force even when
    // the call ends in the error callback.
    UIApplication::sharedApplication()->unregisterForRemoteNotifications();
    auto sqlite = PXSqlite::getInstance();
    sqlite->storeUnRegisterStatus(1, nullptr);
    // Marking the row as not registered makes registerUnderTheRule() contact the service the next
    // time instead of answering from the cache.
    sqlite->updateRegisterStatus(0);
    // Read from PXStore, not PXConfig, so unregistering does not depend on a registration having
    // set the token in this run.
    const std::optional<std::string> stored = PXStore::getInstance()->getLocalToken();
    if (!stored) {
        PXDebugLog("[pxpush error]local deviceToken is nil");
        postCallback(error);
        return;
    }
    if (!pushNetworkReachable()) {
        PXDebugLog("no network");
        postCallback(error);
        return;
    }
    auto operation = PXTpUnregister::initWithSuccessCallback(std::move(success), std::move(error));
    operation->connect();
    operation->send(stored);
}

void PXPush::setTag(const std::optional<std::string>& tag, PXCallback success, PXCallback error) {
    tagOperation(tag, PXTpTokenTag::kFlagSet, std::move(success), std::move(error));
}

void PXPush::delTag(const std::optional<std::string>& tag, PXCallback success, PXCallback error) {
    tagOperation(tag, PXTpTokenTag::kFlagDelete, std::move(success), std::move(error));
}

std::string PXPush::getBid(const Value& payload) {
    // pushEntry() makes this test too; doing it here first gives "0" without its log line when the
    // payload is no dictionary.
    if (!payload.isDictionary()) return "0";
    const Value* px = pushEntry(payload);
    if (!px) return "0";
    const Value* bid = px->find("bid");
    if (!bid || bid->isNull()) {
        PXDebugLog("bid is not found!");
        return "0";
    }
    return bid->stringValue();
}

void PXPush::handleReceiveNotification(const Value& payload, PXCallback success, PXCallback error,
                                       PXCallback completion) {
    if (!gatesPass(error)) return;
    // A null payload is passed over without a callback, whereas a payload lacking the "px"
    // dictionary posts the error.
    if (payload.isNull()) return;
    const Value* px = pushEntry(payload);
    if (!px) {
        postCallback(error);
        return;
    }
    auto click = startClick(*px, std::move(success), std::move(error));
    // While the application is active the message arrived without a tap, so it is reported as
    // received; in any other state it is reported as opened.
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateActive) {
        click->send(PXTpPushClick::kTypeReceivedWhileActive);
        PXDebugLog("[pxpush success]receive message, but not alarm");
    } else {
        click->send(PXTpPushClick::kTypeOpened);
        PXDebugLog("[pxpush success]clicked message");
    }
    // Called directly on the caller's thread once send() has returned, without looking at the
    // outcome of the click report.
    if (completion) completion();
}

void PXPush::handleLaunching(const Value& launchOptions, PXCallback success, PXCallback error) {
    if (!gatesPass(error)) return;
    const Value* payload = launchOptions.isDictionary()
                               ? launchOptions.find(UIApplicationLaunchOptionsRemoteNotificationKey)
                               : nullptr;
    // Launch options without a remote notification mean an ordinary launch, which is no error, so
    // neither callback is posted.
    if (!payload || payload->isNull()) return;
    const Value* px = pushEntry(*payload);
    if (!px) {
        postCallback(error);
        return;
    }
    // No state check is needed here: a launch that carries a notification is reported as opened.
    startClick(*px, std::move(success), std::move(error))->send(PXTpPushClick::kTypeOpened);
    PXDebugLog("[pxpush success]clicked message on launching");
}

void PXPush::localNotification(const NSDate& fireDate, const std::string& alertBody, int32_t badge,
                               const std::string& alertAction, const Value& userInfo) {
    auto notification = UILocalNotification::create();
    notification->fireDate = fireDate;
    // With a time zone set, the platform reads fireDate as wall-clock time, so the alert follows
    // the local clock if the device changes zones.
    notification->timeZone = NSTimeZone::defaultTimeZone().name();
    notification->alertBody = alertBody;
    // alertAction is a key into the bundle's localized strings, not the final button text.
    notification->alertAction = NSBundle::mainBundle()->localizedStringForKey(alertAction, "", "");
    notification->soundName = UILocalNotificationDefaultSoundName;
    // -1 means that the caller asks for no badge, and the notification keeps its default number.
    if (badge != -1) notification->applicationIconBadgeNumber = badge;
    notification->userInfo = userInfo;
    UIApplication::sharedApplication()->scheduleLocalNotification(notification);
}

namespace {

// Matches text values exactly: a userInfo entry holding the number 5 does not match the value "5".
bool userInfoMaps(const UILocalNotification& notification, const std::string& key,
                  const std::string& value) {
    if (!notification.userInfo.isDictionary()) return false;
    const Value* found = notification.userInfo.find(key);
    return found && found->isString() && found->asString() == value;
}

}  // namespace

void PXPush::localNotificationAtFrontEnd(const std::shared_ptr<UILocalNotification>& notification,
                                         const std::string& key, const std::string& value) {
    if (!notification) return;
    // The system shows no alert of its own for a local notification while the application is in
    // front, so this method shows one in that state only.
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationStateActive) return;
    if (!userInfoMaps(*notification, key, value)) return;
    const std::string title =
        NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName").stringValue();
    std::make_shared<UIAlertView>(title, notification->alertBody, "关闭")->show();
}

void PXPush::delLocalNotification(const std::string& key, const std::string& value) {
    auto app = UIApplication::sharedApplication();
    // Cancels every scheduled notification that carries the pair, not just the first match.
    for (const auto& notification : app->scheduledLocalNotifications()) {
        if (userInfoMaps(*notification, key, value)) app->cancelLocalNotification(notification);
    }
}

void PXPush::delLocalNotification(const std::shared_ptr<UILocalNotification>& notification) {
    if (notification) UIApplication::sharedApplication()->cancelLocalNotification(notification);
}

void PXPush::clearLocalNotifications() {
    // Also removes notifications that the application scheduled without localNotification().
    UIApplication::sharedApplication()->cancelAllLocalNotifications();
}
