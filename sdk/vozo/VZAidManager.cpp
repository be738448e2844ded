/*
 * Fetches the aid from the Vozo service, keeps it in the user defaults and hands it to the
 * registered app. aidStatus_ is the gate: a fetch moves it from Idle to Fetching, the request is
 * built on the main queue, and the reply handlers move it to Held or, after a failure with no aid
 * stored, back to Idle. The request's tag carries the wish to retry through to those handlers.
 * Results are announced by notification, and mutex_ guards the registered app and the certificate
 * path.
 */
#include "sdk/vozo/VZAidManager.h"

#include "platform/device/ASIdentifierManager.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIScreen.h"
#include "sdk/vozo/UIDevice+VZSDKHelpers.h"
#include "sdk/vozo/VZMFPRSA.h"
#include "sdk/vozo/VZSDKReachability.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"

namespace {

std::optional<std::string> aidStoredText(const char* key) {
    auto stored = NSUserDefaults::standardUserDefaults()->objectForKey(key);
    // A stored value of another type counts as absent.
    if (!stored || !stored->isString()) return std::nullopt;
    return stored->asString();
}

void aidStoreText(const char* key, const std::optional<std::string>& text) {
    // None leaves the stored text as it is, so the setters cannot be used to clear it; equal text
    // is not written again.
    if (!text || aidStoredText(key) == text) return;
    NSUserDefaults::standardUserDefaults()->setObject(Value(*text), key);
}

// A reply value as text: strings as they are, numbers in decimal; none otherwise.
std::optional<std::string> aidReplyText(const VZSDKJNObject& value) {
    if (value.isString()) return std::string(value.stringValue());
    if (value.isNumber()) return value.toValue().stringValue();
    return std::nullopt;
}

}  // namespace

std::shared_ptr<VZAidManager> VZAidManager::sharedInstance() {
    static std::mutex lock;
    static std::shared_ptr<VZAidManager> instance;
    static uint64_t generation = 0;
    std::lock_guard guard(lock);
    // A new folder generation gets a new manager, whose constructor reads the status afresh from
    // the defaults; holders of the earlier one keep it alive.
    if (!instance || generation != DeviceFolder::generation()) {
        instance = std::make_shared<VZAidManager>();
        generation = DeviceFolder::generation();
    }
    return instance;
}

// Starting as Held makes fetchAid refuse, so a stored aid is not asked for again.
VZAidManager::VZAidManager() { aidStatus_ = aid() ? Held : Idle; }

std::optional<std::string> VZAidManager::aid() const { return aidStoredText(kAidKey); }

void VZAidManager::setAid(const std::optional<std::string>& aid) { aidStoreText(kAidKey, aid); }

std::optional<std::string> VZAidManager::sub() const { return aidStoredText(kSubKey); }

void VZAidManager::setSub(const std::optional<std::string>& sub) { aidStoreText(kSubKey, sub); }

void VZAidManager::setPubKeyFilePath(std::optional<std::string> path) {
    std::lock_guard guard(mutex_);
    pubKeyFilePath_ = std::move(path);
}

std::optional<std::string> VZAidManager::advertisementIdentifier() {
    if (auto stored = aid()) return stored;
    // The caller gets none this time; once the reply has stored the aid, a later call returns it.
    // A failure of this fetch is not retried.
    fetchAid(false);
    return std::nullopt;
}

void VZAidManager::fetchAidIfNeededWithApp(const std::shared_ptr<VozovAVA3rdApp>& app) {
    if (app) {
        std::lock_guard guard(mutex_);
        // Remembered even when an aid is stored; a reply that arrives later fills in this app's
        // aid.
        app_ = app;
    }
    if (auto stored = aid()) {
        if (app) app->aid = stored;
        return;
    }
    fetchAid(true);
}

// Starts at most one request at a time, from whichever thread calls. The queued block holds a
// strong pointer, so the manager must be owned by a shared_ptr and lives at least until the
// request is made.
void VZAidManager::fetchAid(bool retry) {
    int32_t expected = Idle;
    // Only Idle passes. The exchange is atomic, so of two simultaneous callers one sets Fetching
    // and the other returns.
    if (!aidStatus_.compare_exchange_strong(expected, Fetching)) return;
    // The fingerprint reads the screen and the device: worked out on the main queue too.
    DispatchQueue::main()->async([self = shared_from_this(), retry] { self->startRequest(retry); });
}

void VZAidManager::startRequest(bool retry) {
    VZHttpParams params;
    if (auto mfp = generateMFPString()) params.set("mfp", *mfp);
    std::shared_ptr<VozovAVA3rdApp> app;
    {
        std::lock_guard guard(mutex_);
        // Copied under the lock, so the parameters are built without holding it.
        app = app_;
    }
    if (app && app->appKey) params.set("appkey", *app->appKey);
    if (app && app->bundleID) params.set("packagename", *app->bundleID);
    params.set("key_hash", VozovAVA::hashKey());
    // The request is given a weak pointer to the manager, and the tag is all that tells the
    // handlers whether to retry.
    VZHttpRequest::requestWithURL(VZSDKSettings::current().oauth2APIHost + "/oauth2/getaid.json",
                                  "GET", params, weak_from_this(), retry ? kRetryTag : kNoRetryTag);
}

std::optional<std::string> VZAidManager::generateMFPString() const {
    auto device = UIDevice::currentDevice();
    const std::string systemVersion = device->systemVersion();
    // The leading number of the version: "6.1" gives 6.
    const int32_t major = NSString::intValue(systemVersion);
    Value fingerprint = Value::emptyDictionary();
    fingerprint.set("1", device->systemName() + "," + systemVersion);
    // With the test for "12" below, version 5 sends only "8", version 6 both, and version 7
    // onwards only "12".
    if (major < 7) fingerprint.set("8", vozovava_openUniqueIdentifier(*device));
    fingerprint.set("11", ASIdentifierManager::sharedManager()->advertisingIdentifier());
    if (major > 5) fingerprint.set("12", device->identifierForVendor());
    fingerprint.set("14", device->model());
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    fingerprint.set("16", NSString::format("%d*%d", static_cast<int>(bounds.size.width),
                                           static_cast<int>(bounds.size.height)));
    fingerprint.set("18", device->name());
    auto reachability = VZSDKReachability::reachabilityForInternetConnection();
    const bool wifi =
        reachability && reachability->currentReachabilityStatus() == VZSDKReachability::Reachable;
    fingerprint.set("19", wifi ? "wifi" : "mobile");

    const auto json = vozovava_VZSDKJSONString(fingerprint);
    std::optional<std::string> path;
    {
        std::lock_guard guard(mutex_);
        path = pubKeyFilePath_;
    }
    // Missing JSON and a failed encryption end alike: no fingerprint, and startRequest leaves
    // "mfp" out.
    const auto cipher = json ? VZMFPRSA(path).encrypt(*json) : std::nullopt;
    if (!cipher) {
        NSLog(
            "VZAidManager: the device fingerprint can not be encrypted (no readable "
            "certificate); the aid is asked for without it");
        return std::nullopt;
    }
    return "01" + *cipher;
}

void VZAidManager::retryFetchAidSinceErrorHappened() {
    // Counts 0, 1 and 2 each start another fetch, so a first request that keeps failing is
    // followed by three more; the next failure finds 3, resets the count and stops. The status
    // must already be Idle here, or fetchAid returns without sending.
    if (retryCount_ <= 2) {
        fetchAid(true);
        ++retryCount_;
    } else {
        retryCount_ = 0;
    }
}

// Ends Fetching after a failure. Without this step the gate in fetchAid would stay shut and no
// retry could start.
void VZAidManager::settleAfterFailure() { aidStatus_ = aid() ? Held : Idle; }

void VZAidManager::requestDidFinishLoadingWithResult(const std::shared_ptr<VZHttpRequest>& request,
                                                     const std::optional<std::string>& result) {
    const std::string& tag = request->tag();
    if (tag != kRetryTag && tag != kNoRetryTag) return;
    VZSDKJNObject reply = result ? vozovava_objectFromVZSDKJSONString(*result) : VZSDKJNObject();
    if (!reply.isDictionary()) reply = VZSDKJNObject();
    // Stored on its own, even when the reply carries no aid.
    if (auto sub = aidReplyText(reply.objectForKey("sub"))) setSub(sub);
    if (auto aid = aidReplyText(reply.objectForKey("aid"))) {
        // Stored before the notification goes out, so an observer asking for the aid finds it.
        setAid(aid);
        {
            std::lock_guard guard(mutex_);
            if (app_) app_->aid = aid;
        }
        // Posted after mutex_ is released, so an observer may call methods that take it.
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kSuccessNotification, NotificationObject::fromValue(Value(*aid)));
        aidStatus_ = Held;
        return;
    }
    const VZSDKJNObject error = reply.objectForKey("error");
    if (error.isNil()) return;  // neither: stays fetching for the rest of the process
    // An error that is neither text nor number gives an empty message.
    NSError failure(aidReplyText(error).value_or(""), kErrorReplyCode);
    const Value whole = reply.toValue();
    // Every entry of the reply is copied into the error, so observers can read its other fields
    // too.
    if (whole.isDictionary())
        for (const auto& [key, value] : whole.asDictionary()) failure.setObject(key, value);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        kFailNotification, NotificationObject(std::make_shared<NSError>(failure)));
    // Has to come before the retry, which needs the status back at Idle.
    settleAfterFailure();
    if (tag == kRetryTag) retryFetchAidSinceErrorHappened();
}

void VZAidManager::requestDidFailWithError(const std::shared_ptr<VZHttpRequest>& request,
                                           const NSError& error) {
    // Settled ahead of the tag check and the notification, so the gate is already open again when
    // observers and the retry run.
    settleAfterFailure();
    const std::string& tag = request->tag();
    if (tag != kRetryTag && tag != kNoRetryTag) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(
        kFailNotification, NotificationObject(std::make_shared<NSError>(error)));
    if (tag == kRetryTag) retryFetchAidSinceErrorHappened();
}
