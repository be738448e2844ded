#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/HNHTTPRequestOperationManager.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class UIImage;

// The app's one client of its own server, and two clients for other services' absolute URLs.
// Every call of the server goes through sharedManager(): a request operation manager with the
// server's base URL (the setting AppSettings::kServerBaseURL: plain HTTP to the local server
// by default; HTTPS, with certificate chain and host name validated, when the setting says
// so), JSON replies, and the protocol version "v" = 2 added to every JSON call. The session
// rides on the cookies URL loading keeps and sends; this client adds no header of its own.
//
//     QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByGET(
//         "getfeeds", Value::dictionary({{"ltid", last}}),
//         [](const auto& operation, const HNResponseObject& reply) { ... },
//         [](const auto& operation, const NSError& error) {
//             show(QVHttpJsonOperationManager::getErrorStringFromOperation(
//                 operation, error, QVHttpJsonOperationManager::kDefaultErrorString));
//         });
//
// Outcomes: exactly one of the two blocks runs, on the main queue, and never inside the call.
// A block that is not given is simply not called. Transport failures, time-outs (also a
// request that takes longer than kResourceTimeoutInterval in all), refused status codes,
// bodies longer than kMaxResponseLength, bodies that do not parse and, for the server's
// writes, replies that do not confirm the change all reach the failure block; nothing is
// retried or shown here.
//
// Lifetime: the three clients are made on first use and live for the run of the app (a new
// device generation is a new run, which makes them again from the settings then in force).
// Each runs at most 10 requests at a time. Thread: requests may be issued from any thread;
// the first call of sharedManager() and networkStatus() belongs on the main thread, since it
// starts the reachability monitor.
class QVHttpJsonOperationManager : public HNHTTPRequestOperationManager {
public:
    // What every caller shows when the server gave no message of its own.
    static constexpr const char* kDefaultErrorString = "sorry,请重试 :(";
    // The longest JPEG at quality 0.5 that an upload sends as it is; a longer one goes at 0.3.
    static constexpr int64_t kMaxPictureDataLength = 81920;
    // At most this many requests of one client run at a time.
    static constexpr long kMaxConcurrentRequests = 10;
    // The error of an upload whose picture could not be encoded as JPEG, and that of a write
    // whose reply does not confirm the change (ServerAPI::replyConfirms: an empty body, or
    // no id of the card made).
    static constexpr const char* kErrorDomain = "QVHttpJsonOperationManager";
    static constexpr int64_t kPictureNotEncodedError = 1;
    static constexpr int64_t kWriteNotConfirmedError = 2;
    // The longest reply body any of the three clients takes; a longer one is stopped as soon
    // as it shows and fails (HNNetworkingOperationResponseTooLargeError). The largest replies
    // the app reads, a page of cards with their authors and books or a page of notices, are
    // some 10 to 25 KB; a body is held once as bytes and again, several times larger, as
    // decoded JSON, so 2 MB leaves a hundredfold margin and keeps a hostile or broken reply
    // to some ten megabytes of memory.
    static constexpr int64_t kMaxResponseLength = 2 * 1024 * 1024;
    // The longest one request of the three clients may take in all (time without traffic
    // is limited by the request's own time-out): a reply trickling in fails then, and the
    // screen waiting for it shows the failure.
    static constexpr NSTimeInterval kResourceTimeoutInterval = 60;

    // The server client. Its first call in a run starts network monitoring (networkStatus)
    // before the client is made.
    static std::shared_ptr<QVHttpJsonOperationManager> sharedManager();
    // Clients without a base URL: JSON replies, and raw data replies.
    static std::shared_ptr<QVHttpJsonOperationManager> commonJsonManager();
    static std::shared_ptr<QVHttpJsonOperationManager> commonHttpManager();

    // The last network status reported by the shared reachability manager
    // (HNNetworkReachabilityStatus: -1 unknown until the first report, 0 not reachable,
    // 1 mobile network, 2 Wi-Fi). The first call in a run starts monitoring.
    static int64_t networkStatus();
    // Starts the shared reachability manager with a block that stores every status it
    // reports; a new run starts again from -1.
    static void startMonitoringNetworkStatus();

    // GET (parameters in the query) or POST (a form-encoded body) of the endpoint, a URL
    // relative to the base URL ("getfeeds"). The parameters are the caller's dictionary (null
    // for none) with "v" set to the number 2, replacing any "v" of the caller's. success
    // receives the decoded JSON reply.
    void httpGetJsonFromUrlByGET(std::string_view url, const Value& parameters,
                                 SuccessBlock success, FailureBlock fail) const;
    void httpGetJsonFromUrlByPost(std::string_view url, const Value& parameters,
                                  SuccessBlock success, FailureBlock fail) const;

    // A multipart POST of the endpoint carrying a picture: the parameters as they are (no
    // "v"), then one file part "pic", file name "pic.jpg", type "image/jpeg", holding
    // compressedPictureData(picture). A picture that cannot be encoded sends nothing: fail
    // runs on the main queue with no operation and kPictureNotEncodedError.
    void httpPostPictureByMultipart(std::string_view url, const Value& parameters,
                                    const UIImage& picture, SuccessBlock success,
                                    FailureBlock fail) const;
    // The picture as an upload sends it: JPEG at quality 0.5, or at 0.3 (whatever its
    // length) when that is longer than kMaxPictureDataLength. nullopt when it cannot be
    // encoded.
    static std::optional<Data> compressedPictureData(const UIImage& picture);

    // The text to show for a failed call: the reply's "errormsg" when the response had status
    // 400 and its decoded body is a dictionary holding a non-empty text there; otherwise
    // defaultErrorStr. The error is not consulted.
    static std::string getErrorStringFromOperation(
        const std::shared_ptr<HNHTTPRequestOperation>& operation, const NSError& error,
        std::string_view defaultErrorStr);

    std::string classForKeyedArchiver() const override { return "QVHttpJsonOperationManager"; }

protected:
    explicit QVHttpJsonOperationManager(std::optional<NSURL> baseURL);
    std::shared_ptr<HNHTTPRequestOperationManager> makeManager(
        std::optional<NSURL> baseURL) const override;

private:
    static std::shared_ptr<QVHttpJsonOperationManager> make(std::optional<NSURL> baseURL);
    // The caller's parameters with "v" = 2.
    static Value versioned(const Value& parameters);

    static const bool registeredForArchiving_;
};
