#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sdk/vozo/VZHttpRequest.h"

class VozovAVA3rdApp;

// The device's identity with the Vozo service, the aid: fetched once for an encrypted
// device fingerprint ("/oauth2/getaid.json" on the OAuth2 API host) and kept in the user
// defaults ("VOZOVAVAAID", with the service's "sub" under "VOZOVAVASUB").
//
//   0 (none, idle) --fetchAid--> 1 (fetching) --"aid" in the reply--> 2 (held)
//        ^                           |  failure or "error" reply: back to 0 (2 when an
//        '---------------------------'  aid is held), retried when the fetch allows it
// A reply with neither "aid" nor "error" leaves the status at 1: nothing more is fetched
// in this process. The test and the move to 1 are one atomic step, so callers on several
// threads start one fetch.
//
// A retrying fetch that fails is repeated at once, at most three times in a row; the
// next failure ends the chain and rearms it. The fail notification carries the error
// (the reply's "error" text as domain, code 10008, for an error reply); the success one
// the aid text.
//
// One instance per process (per device folder generation). Requests are made on the
// main queue and their replies handled on the main thread; aid reads may come from any
// thread. Nothing here logs the aid, the sub or the fingerprint.
class VZAidManager : public VZHttpRequestDelegate,
                     public std::enable_shared_from_this<VZAidManager> {
public:
    static constexpr const char* kSuccessNotification = "kVozovAVAGetAidSucessNotification";
    static constexpr const char* kFailNotification = "kVozovAVAGetAidFailNotification";
    static constexpr const char* kRetryTag = "VZSDKAidFetchRequestIfErrorWillRetry";
    static constexpr const char* kNoRetryTag = "VZSDKAidFetchRequestNoRetry";
    static constexpr const char* kAidKey = "VOZOVAVAAID";
    static constexpr const char* kSubKey = "VOZOVAVASUB";
    static constexpr int64_t kErrorReplyCode = 10008;
    enum Status : int32_t { Idle = 0, Fetching = 1, Held = 2 };

    static std::shared_ptr<VZAidManager> sharedInstance();

    int32_t aidStatus() const { return aidStatus_.load(); }
    // The stored texts; setting none, or the stored text, writes nothing.
    std::optional<std::string> aid() const;
    void setAid(const std::optional<std::string>& aid);
    std::optional<std::string> sub() const;
    void setSub(const std::optional<std::string>& sub);

    // The stored aid; without one, none, and a fetch without retries starts.
    std::optional<std::string> advertisementIdentifier();
    // Called at registration: keeps the app (whose key and bundle go into the fetch and
    // which receives the aid), gives it the stored aid, or starts a retrying fetch.
    void fetchAidIfNeededWithApp(const std::shared_ptr<VozovAVA3rdApp>& app);
    void fetchAid(bool retry);
    // "01" and the Base64 of the encrypted fingerprint; none (logged) without a readable
    // certificate.
    std::optional<std::string> generateMFPString() const;
    void retryFetchAidSinceErrorHappened();

    // The certificate the fingerprint is encrypted for; none means the library's own.
    void setPubKeyFilePath(std::optional<std::string> path);

    void requestDidFinishLoadingWithResult(const std::shared_ptr<VZHttpRequest>& request,
                                           const std::optional<std::string>& result) override;
    void requestDidFailWithError(const std::shared_ptr<VZHttpRequest>& request,
                                 const NSError& error) override;

    VZAidManager();

private:
    // Back to 0, or 2 while an aid is stored.
    void settleAfterFailure();
    void startRequest(bool retry);

    std::atomic<int32_t> aidStatus_{Idle};
    int32_t retryCount_ = 0;  // main thread
    mutable std::mutex mutex_;
    std::shared_ptr<VozovAVA3rdApp> app_;        // guarded
    std::optional<std::string> pubKeyFilePath_;  // guarded
};
