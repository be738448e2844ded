/*
 * Collects the device environment once at construction, keeps the user record up to date and wraps
 * the cipher, gzip, JSON and pasteboard calls the statistics code shares. The environment is const
 * and read without a lock, while the enable flag, the user record and the store pointer share one
 * mutex. The user record is loaded on demand by getUser(), which gives nothing until
 * setUserStore() has connected a store. Calls into that store are made with the mutex released.
 */
#include "sdk/lumechat/stats/LMStatHelper.h"

#include <cmath>

#include "platform/device/CaptiveNetwork.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/BundleVersion.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/CCCryptor.h"
#include "sdk/lumechat/stats/LMStatLog.h"
#include "sdk/lumechat/stats/LMStatPasteboard.h"
#include "sdk/lumechat/stats/LMStatServiceSettings.h"
#include "sdk/lumechat/stats/LMStatSharedUDID.h"

namespace {

// The local calendar day of a moment, as a count of days: two moments share a day
// exactly when they share the year and the day of the year.
int64_t statLocalDay(int64_t secondsSince1970) {
    const NSDate date =
        NSDate::dateWithTimeIntervalSince1970(static_cast<double>(secondsSince1970));
    // The offset is the one in force at that moment, so daylight saving time is respected on both
    // sides of a change.
    const int64_t local =
        secondsSince1970 + NSTimeZone::systemTimeZone().secondsFromGMTForDate(date);
    // Floor keeps days before 1970 apart, where integer division would round towards zero. Moment
    // 0 in a zone five hours behind GMT gives -18000 / 86400, so day -1 and not day 0.
    return static_cast<int64_t>(std::floor(static_cast<double>(local) / 86400.0));
}

}  // namespace

std::shared_ptr<LMStatHelper> LMStatHelper::getInstance() {
    static auto* holder = new PerDeviceInstance<LMStatHelper>;  // lives for the process
    return holder->get([] { return std::make_shared<LMStatHelper>(); });
}

LMStatHelper::LMStatHelper() : env_(makeEnv()) {}

LMStatEnv LMStatHelper::makeEnv() {
    const DeviceFacts facts = DeviceFacts::current();
    auto device = UIDevice::currentDevice();
    LMStatEnv env;
    env.platform = device->systemName();
    // Compared as numbers, since as text "10.0" would sort before "6.0". The vendor identifier
    // exists from system version 6.0 on.
    if (BundleVersion::compareNumeric(device->systemVersion(), "6.0") >= 0)
        env.ifv = device->identifierForVendor();
    env.devicename = facts.machine;
    env.modulename = device->model();
    env.os_version = device->systemVersion();
    env.timezone = NSTimeZone::systemTimeZone().name();
    // Pixels, not points: a 375 by 812 screen at scale 3 gives "1125x2436".
    env.resolution = NSString::format("%.fx%.f", facts.screenWidth * facts.screenScale,
                                      facts.screenHeight * facts.screenScale);
    env.deviceid = LMStatSharedUDID::value();
    // The first entry is the user's most preferred language. If neither source has one, the field
    // keeps its default.
    if (auto languages = NSUserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
        languages && languages->size() > 0)
        env.language = languages->at(0).stringValue();
    else if (!facts.preferredLanguages.empty())
        env.language = facts.preferredLanguages.front();  // the global domain's answer
    env.mccmnc = "";
    env.app_version = BundleVersion::text(*NSBundle::mainBundle(), "unknown");
    env.sdk_version = kSDKVersion;
    return env;
}

void LMStatHelper::ChiperRC4(Data& data) {
    if (data.empty()) return;
    // RC4 applies the same key stream in both directions, so kCCEncrypt also deciphers and the
    // length does not change.
    auto ciphered =
        CCCryptor::crypt(kCCEncrypt, kCCAlgorithmRC4, 0, LMStatServiceSettings::reportCipherKey(),
                         nullptr, std::move(data));
    // A failed cipher call leaves the data empty instead of holding the input bytes, so a caller
    // can tell failure by non-empty data becoming empty.
    data = ciphered ? std::move(*ciphered) : Data();
}

int32_t LMStatHelper::GZip(const Data& data, Data* out) {
    if (!out) return -1;
    // The result is built apart and moved to *out only on success, so a failure leaves the
    // caller's buffer as it was.
    auto gzip = Gzip::compress(data);
    if (!gzip) return -1;
    *out = std::move(*gzip);
    return 0;
}

int32_t LMStatHelper::GUnzip(const Data& data, Data* out) {
    if (data.empty() || !out) return -1;
    Gzip::Failure failure;
    int status = 0;
    // The limit of 16777216 bytes bounds the memory a small but highly compressed input can take.
    // failure and status only serve the log line below.
    auto inflated = Gzip::inflate(data, kMaxGunzipBytes, &failure, &status);
    if (inflated) {
        *out = std::move(*inflated);
        return 0;
    }
    LMStatDebugLog("%s", Gzip::describe(failure, status, kMaxGunzipBytes).c_str());
    return -1;
}

std::string LMStatHelper::getMacAddress() {
    bool failed = false;
    // Address and error text come back through the same string; only the failed flag, which
    // callers do not get, tells them apart.
    std::string text = NetworkInterfaces::hardwareAddressText("en0", &failed);
    if (failed) LMStatDebugLog("Error: %s", text.c_str());
    return text;
}

// Judged by an IPv4 address on the interface, not by whether a host can be reached.
bool LMStatHelper::isWiFiAvailable() { return NetworkInterfaces::hasIPv4Address("en0"); }

// Works in three steps: copy the shared state under the lock, load from the store without it, then
// update the record under the lock again. The write to the store follows after the lock is
// released.
std::optional<LMStatUser> LMStatHelper::getUser() {
    std::shared_ptr<LMStatUserStore> store;
    bool held;
    {
        std::lock_guard guard(lock_);
        store = userStore_;
        held = user_.has_value();
    }
    std::optional<LMStatUser> loaded;
    if (!held && store) loaded = store->loadUser();  // unlocked: it waits for the store's queue

    std::optional<LMStatUser> changed;
    std::optional<LMStatUser> answer;
    {
        std::lock_guard guard(lock_);
        // Another thread may have filled the record while this one was loading; the first one in
        // stays and the later load is dropped.
        if (!user_) user_ = std::move(loaded);
        if (!user_) return std::nullopt;
        const int64_t now = static_cast<int64_t>(std::floor(NSDate::date().timeIntervalSince1970));
        const int64_t tag = user_->tagTime;
        const int32_t old = user_->userType;
        // A tag in the future, as after the clock was set back, does not count as a new day. The
        // assignment replaces the whole type, so it also clears bit 2 and must come before the
        // version check.
        if (tag < now && statLocalDay(tag) != statLocalDay(now)) user_->userType = 1;
        if (user_->appVer != env_.app_version) {
            // Adds to the type instead of replacing it: type 0 becomes 2 on the same day, or 3
            // when the day has changed too.
            user_->userType |= 2;
            user_->appVer = env_.app_version;
        }
        // The tag moves only with the type. A record already at 1 stays at 1 on later days, so it
        // keeps its old tag and causes no write.
        if (user_->userType != old) {
            user_->tagTime = static_cast<uint32_t>(now);
            changed = user_;
        }
        answer = user_;
    }
    if (changed && store) store->storeUser(*changed);
    return answer;
}

// A record already held stays in use; the new store serves later loads and writes.
void LMStatHelper::setUserStore(std::shared_ptr<LMStatUserStore> store) {
    std::lock_guard guard(lock_);
    userStore_ = std::move(store);
}

std::string LMStatHelper::fetchSSIDInfo() const {
    const auto network = CaptiveNetwork::currentNetwork("Not Found");
    return getJson(Value::dictionary({{"ss", network.ssid}, {"bs", network.bssid}}));
}

std::string LMStatHelper::getJson(const Value& object) const {
    if (!NSJSONSerialization::isValidJSONObject(object)) {
        NSLog("error json format");
        return "";
    }
    const auto data = NSJSONSerialization::dataWithJSONObject(object);
    // An object that passes the check but gives no data also ends as an empty string, without the
    // log line.
    return data ? data->toString() : std::string();
}

bool LMStatHelper::LMStatEnableFlag() const {
    std::lock_guard guard(lock_);
    return enableFlag_;
}

void LMStatHelper::setLMStatEnableFlag(bool enabled) {
    std::lock_guard guard(lock_);
    enableFlag_ = enabled;
}

bool LMStatHelper::checkLMStatEnable() const {
    // Read through the locking getter, so lock_ is free again before the log call reaches into the
    // settings.
    const bool enabled = LMStatEnableFlag();
    if (!enabled) LMStatDebugLog("LMStat is not enabled , because of the online config");
    return enabled;
}

std::string LMStatHelper::getMid() const {
    const auto mid = LMStatPasteboard::get(kMidType);
    // An empty stored text counts as no mid, so saving "" makes later reads answer "0".
    return mid && !mid->empty() ? *mid : std::string("0");
}

void LMStatHelper::saveMid(std::string_view mid) const { LMStatPasteboard::set(kMidType, mid); }
