/*
 * Publishes a record of this application on a pasteboard that other applications write to as well.
 * Registration starts the statistics through the shared instance, reads the existing dictionary,
 * builds a fresh record from the main bundle, puts it under the app id and writes the whole
 * dictionary back. The earlier record is consulted while the new one is built, which is how the
 * first registration time survives. Background notifications later reach that same shared
 * instance, which forwards them to the statistics.
 */
#include "sdk/lumechat/LMApiRegister.h"

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/lumechat/LMStatBridge.h"
#include "sdk/lumechat/LumechatApiUtil.h"

namespace {

// A non-empty text of the main bundle's information dictionary.
std::optional<std::string> registerInfoText(const Value& info, const char* key) {
    const Value* value = info.find(key);
    if (!value || !value->isString() || value->asString().empty()) return std::nullopt;
    return value->asString();
}

// Going through 64 bits drops the fraction and then wraps modulo 2^32, so 4294967301.9 gives "5";
// converting a floating value that large straight to 32 bits would be undefined.
std::string registerNowText() {
    return std::to_string(static_cast<uint32_t>(static_cast<uint64_t>(Clock::wallTime())));
}

}  // namespace

std::shared_ptr<LMApiRegister> LMApiRegister::shareInstance() {
    static auto* holder = new PerDeviceInstance<LMApiRegister>;  // lives for the process
    return holder->get([] { return std::make_shared<LMApiRegister>(); });
}

bool LMApiRegister::registerApp(std::string_view appID,
                                const std::optional<std::string>& description) {
    if (appID.empty()) return false;
    shareInstance()->startLMStat(appID);

    auto pasteboard = UIPasteboard::pasteboardWithName(kPasteboardName, true);
    if (!pasteboard) return false;
    pasteboard->setPersistent(true);
    Value registered = getRegisterDictionary(pasteboard).value_or(Value::emptyDictionary());
    const std::string id(appID);
    // The pointer from find refers into registered, so the old record has to be read before set
    // replaces it below. The new record starts empty: a description stored by an earlier call is
    // dropped when this call brings none.
    Value record = buildAppDictionary(appID, registered.find(id));
    if (description) {
        const size_t length = NSString::length(*description);
        if (length >= 1 && length <= kMaxDescriptionLength)
            record.set("appDescriptionSDK", *description);
    }
    registered.set(id, std::move(record));
    const auto bytes = LumechatApiUtil::dataFromPropertyList(registered);
    // The item has not been touched yet, so a failed encoding leaves the other applications'
    // records in place.
    if (!bytes) return false;
    return pasteboard->setData(*bytes, kContentType);
}

std::optional<Value> LMApiRegister::getRegisterDictionary(
    const std::shared_ptr<UIPasteboard>& pasteboard) {
    if (!pasteboard) return std::nullopt;
    const auto bytes = pasteboard->dataForPasteboardType(kContentType);
    if (!bytes) return std::nullopt;
    auto plist = LumechatApiUtil::propertyListFromData(*bytes);
    if (!plist || !plist->isDictionary()) return std::nullopt;
    return plist;
}

Value LMApiRegister::buildAppDictionary(std::string_view appID, const Value* oldAppDictionary) {
    Value record = Value::emptyDictionary();
    auto bundle = NSBundle::mainBundle();
    if (const auto icon = getIconString()) {
        // An icon that cannot be read falls back to Icon.png; when neither reads, the record
        // simply goes without one.
        auto bytes = dataWithContentsOfFile(*icon);
        if (!bytes) bytes = dataWithContentsOfFile(bundle->bundlePath() + "/Icon.png");
        if (bytes) record.set("appIcon", Value(*bytes));
    }
    const Value& info = bundle->infoDictionary();
    if (const auto identifier = registerInfoText(info, "CFBundleIdentifier"))
        record.set("appIdentifier", *identifier);
    auto name = registerInfoText(info, "CFBundleDisplayName");
    if (!name) name = registerInfoText(info, "CFBundleName");
    if (name) record.set("appName", *name);
    const std::string now = registerNowText();
    const Value* first = oldAppDictionary && oldAppDictionary->isDictionary()
                             ? oldAppDictionary->find("firstLaunchTime")
                             : nullptr;
    record.set("firstLaunchTime", first ? *first : Value(now));
    record.set("laststLaunchTime", now);
    record.set("appID", std::string(appID));
    return record;
}

std::optional<std::string> LMApiRegister::getIconString() {
    auto bundle = NSBundle::mainBundle();
    const Value& info = bundle->infoDictionary();
    if (!info.isDictionary() || info.asDictionary().empty()) return std::nullopt;
    const bool twoTimes = LumechatApiUtil::is2xScreen();
    std::optional<std::string> name;
    if (const Value* files = info.find("CFBundleIconFiles"); files && files->isArray()) {
        for (const Value& file : files->asArray()) {
            if (!file.isString()) continue;
            const bool named2x = file.asString().find("@2x") != std::string::npos;
            if (named2x == twoTimes) {
                name = file.asString();
                break;
            }
        }
        if (!name && !files->asArray().empty() && files->asArray().back().isString())
            name = files->asArray().back().asString();
    } else if (const Value* file = info.find("CFBundleIconFile"); file && file->isString()) {
        name = file->asString();
    }
    // An empty CFBundleIconFiles array also ends here, since its presence alone keeps
    // CFBundleIconFile from being consulted.
    if (!name || name->empty()) name = twoTimes ? "Icon@2x.png" : "Icon.png";
    return bundle->bundlePath() + "/" + *name;
}

// Call this only on an instance owned by a shared_ptr, as shareInstance makes it; otherwise
// shared_from_this throws.
void LMApiRegister::startLMStat(std::string_view appID) {
    LMStatBridge::startWithAppkey(appID);
    NSNotificationCenter::defaultCenter()->addObserver(shared_from_this(),
                                                       &LMApiRegister::DidEnterBackground,
                                                       UIApplicationDidEnterBackgroundNotification);
}

void LMApiRegister::DidEnterBackground(const NSNotification&) { LMStatBridge::onBackground(); }
