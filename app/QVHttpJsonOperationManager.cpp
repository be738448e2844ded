/*
 * Builds and keeps the app's HTTP clients and sends GET, POST and multipart picture requests. Each
 * client accessor gives keptClient a factory, and the stored client is reused until the device
 * generation changes; the factories differ in base URL and response serializer, while the
 * constructor applies the limits common to them. JSON calls pass through versioned on their way to
 * the base class, picture uploads through compressedPictureData. The network status is kept apart
 * from the clients, written by a reachability block and read by networkStatus.
 */
#include "app/QVHttpJsonOperationManager.h"

#include <atomic>
#include <cassert>
#include <mutex>

#include "app/AppSettings.h"
#include "app/QVImageKit.h"
#include "app/detail/ServerResponseSerializer.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/graphics/UIImage.h"

// How the shared state lives. The three clients and the network status belong to one run of
// the app, and a run is a device generation (DeviceFolder): each accessor makes its object
// again when the generation has changed, the way the platform would after a restart.
//  (1) The status is written only by the block of the generation that started monitoring, so
//      a report still on its way from an earlier run cannot land in a later one.
//  (2) sharedManager() asks networkStatus() before it makes the client, so monitoring runs
//      from the first server call on.

namespace {

// A client kept for one generation.
struct Kept {
    // Guards client and generation, which must change together.
    std::mutex lock;
    std::shared_ptr<QVHttpJsonOperationManager> client;
    uint64_t generation = 0;
};

// Returns the stored client, or runs make when there is none or the generation has moved on. The
// lock stays held during make, so threads arriving together get the same client; make must
// therefore not call the accessor it serves, which would lock this mutex a second time. A replaced
// client lives on for as long as a caller holds its shared_ptr.
template <class Make>
std::shared_ptr<QVHttpJsonOperationManager> keptClient(Kept& kept, Make make) {
    std::lock_guard guard(kept.lock);
    const uint64_t generation = DeviceFolder::generation();
    if (!kept.client || kept.generation != generation) {
        kept.client = make();
        kept.generation = generation;
    }
    return kept.client;
}

// The lock guards started and generation and keeps a status write in step with the generation
// check. status is atomic as well because networkStatus reads it after releasing the lock.
struct NetworkStatus {
    std::mutex lock;
    bool started = false;
    uint64_t generation = 0;
    std::atomic<int64_t> status{HNNetworkReachabilityStatusUnknown};
};

NetworkStatus& networkState() {
    static NetworkStatus* state = new NetworkStatus();  // lives for the process
    return *state;
}

}  // namespace

// Initializing this member registers the factory that turns an archived class name back into a
// client. The name must match what classForKeyedArchiver returns. The factory starts without a
// base URL, lets initWithCoder restore the state and answers nullptr when that fails.
const bool QVHttpJsonOperationManager::registeredForArchiving_ = [] {
    NSKeyedUnarchiver::setClass("QVHttpJsonOperationManager",
                                [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
                                    auto manager = make(std::nullopt);
                                    if (!manager->initWithCoder(coder)) return nullptr;
                                    return manager;
                                });
    return true;
}();

QVHttpJsonOperationManager::QVHttpJsonOperationManager(std::optional<NSURL> baseURL)
    : HNHTTPRequestOperationManager(std::move(baseURL)) {
    (void)registeredForArchiving_;
    // Set in the constructor so that clients from the accessors, from makeManager and from the
    // unarchiver start with the same limits.
    operationQueue()->setMaxConcurrentOperationCount(kMaxConcurrentRequests);
    setMaximumResponseLength(kMaxResponseLength);
    setResourceTimeoutInterval(kResourceTimeoutInterval);
}

std::shared_ptr<QVHttpJsonOperationManager> QVHttpJsonOperationManager::make(
    std::optional<NSURL> baseURL) {
    // std::make_shared cannot reach the protected constructor, hence the plain new.
    return std::shared_ptr<QVHttpJsonOperationManager>(
        new QVHttpJsonOperationManager(std::move(baseURL)));
}

std::shared_ptr<HNHTTPRequestOperationManager> QVHttpJsonOperationManager::makeManager(
    std::optional<NSURL> baseURL) const {
    return make(std::move(baseURL));
}

std::shared_ptr<QVHttpJsonOperationManager> QVHttpJsonOperationManager::sharedManager() {
    // Each accessor has its own Kept, allocated once and not freed, so it remains usable while
    // static objects are destroyed at exit.
    static Kept* kept = new Kept();
    networkStatus();  // (2)
    return keptClient(*kept, [] {
        const std::string address = AppSettings::serverBaseURL();
        std::optional<NSURL> baseURL = NSURL::URLWithString(address);
        // Without a base URL every endpoint name fails as a bad URL at the serializer.
        if (!baseURL) NSLog("QVHttpJsonOperationManager: the server address does not parse");
        auto client = make(std::move(baseURL));
        // JSON, and a write's reply must confirm the change.
        auto serializer = ServerResponseSerializer::serializer();
        serializer->setStringEncoding(NSUTF8StringEncoding);
        client->setResponseSerializer(std::move(serializer));
        return client;
    });
}

std::shared_ptr<QVHttpJsonOperationManager> QVHttpJsonOperationManager::commonJsonManager() {
    static Kept* kept = new Kept();
    return keptClient(*kept, [] {
        auto client = make(std::nullopt);
        auto serializer = HNJSONResponseSerializer::serializer();
        serializer->setStringEncoding(NSUTF8StringEncoding);
        client->setResponseSerializer(std::move(serializer));
        return client;
    });
}

std::shared_ptr<QVHttpJsonOperationManager> QVHttpJsonOperationManager::commonHttpManager() {
    static Kept* kept = new Kept();
    return keptClient(*kept, [] {
        auto client = make(std::nullopt);
        auto serializer = HNHTTPResponseSerializer::serializer();
        serializer->setStringEncoding(NSUTF8StringEncoding);
        client->setResponseSerializer(std::move(serializer));
        return client;
    });
}

int64_t QVHttpJsonOperationManager::networkStatus() {
    NetworkStatus& state = networkState();
    // Carries the decision out of the locked block: the caller that records the new generation is
    // the one that starts monitoring. It does so unlocked, because the status block takes the same
    // mutex and would deadlock if it ran during the start.
    bool start = false;
    {
        std::lock_guard guard(state.lock);
        const uint64_t generation = DeviceFolder::generation();
        if (!state.started || state.generation != generation) {
            state.started = true;
            state.generation = generation;
            state.status = HNNetworkReachabilityStatusUnknown;
            start = true;
        }
    }
    if (start) startMonitoringNetworkStatus();
    return state.status.load();
}

void QVHttpJsonOperationManager::startMonitoringNetworkStatus() {
    // Captured by value in the block below. A block holding generation 4 finds 5 in the state
    // after a new run has begun, and drops its report.
    const uint64_t generation = DeviceFolder::generation();
    auto reachability = HNNetworkReachabilityManager::sharedManager();
    reachability->startMonitoring();
    reachability->setReachabilityStatusChangeBlock(
        [generation](HNNetworkReachabilityStatus status) {
            NetworkStatus& state = networkState();
            std::lock_guard guard(state.lock);
            if (state.generation == generation) state.status = status;  // (1)
        });
}

Value QVHttpJsonOperationManager::versioned(const Value& parameters) {
    // A caller's parameters are a dictionary or nothing; anything else is our own mistake.
    assert(parameters.isNull() || parameters.isDictionary());
    // Where asserts are compiled out, a value that is neither null nor a dictionary is replaced by
    // an empty dictionary, so just "v" is sent. A dictionary with "ltid" = 7 becomes "ltid" = 7,
    // "v" = 2.
    Value result = parameters.isDictionary() ? parameters : Value::emptyDictionary();
    result.set("v", Value(2));
    return result;
}

void QVHttpJsonOperationManager::httpGetJsonFromUrlByGET(std::string_view url,
                                                         const Value& parameters,
                                                         SuccessBlock success,
                                                         FailureBlock fail) const {
    GET(url, versioned(parameters), std::move(success), std::move(fail));
}

void QVHttpJsonOperationManager::httpGetJsonFromUrlByPost(std::string_view url,
                                                          const Value& parameters,
                                                          SuccessBlock success,
                                                          FailureBlock fail) const {
    POST(url, versioned(parameters), std::move(success), std::move(fail));
}

std::optional<Data> QVHttpJsonOperationManager::compressedPictureData(const UIImage& picture) {
    return QVImageKit::getCompressedImageData(picture, kMaxPictureDataLength);
}

void QVHttpJsonOperationManager::httpPostPictureByMultipart(std::string_view url,
                                                            const Value& parameters,
                                                            const UIImage& picture,
                                                            SuccessBlock success,
                                                            FailureBlock fail) const {
    // Encoding happens on the calling thread, before any request exists, which is why a failure
    // here has to be reported by hand.
    std::optional<Data> jpeg = compressedPictureData(picture);
    if (!jpeg) {
        if (!fail) return;
        NSError error = NSError::withDescription(kErrorDomain, kPictureNotEncodedError,
                                                 "The picture could not be encoded as JPEG.");
        // As a request the serializer refuses: later, on the completion queue.
        auto queue = completionQueue() ? completionQueue() : DispatchQueue::main();
        // The block owns both fail and the error, since it runs after this method has returned.
        auto block = [fail = std::move(fail), error = std::move(error)] { fail(nullptr, error); };
        // Going through the completion group, when one is set, makes code waiting on that group
        // wait for this failure too.
        if (completionGroup())
            completionGroup()->async(queue, std::move(block));
        else
            queue->async(std::move(block));
        return;
    }
    // The bytes are moved into the form block, so it does not depend on the local jpeg.
    POST(
        url, parameters,
        [jpeg = std::move(*jpeg)](HNMultipartFormData& form) {
            form.appendPartWithFileData(jpeg, "pic", "pic.jpg", "image/jpeg");
        },
        std::move(success), std::move(fail));
}

// Each check that fails ends in the default text. Status 400 with "errormsg" = "Too long" gives
// "Too long"; the same body with status 500 gives the default.
std::string QVHttpJsonOperationManager::getErrorStringFromOperation(
    const std::shared_ptr<HNHTTPRequestOperation>& operation, const NSError& /*error*/,
    std::string_view defaultErrorStr) {
    const std::string fallback(defaultErrorStr);
    // There is no operation when httpPostPictureByMultipart fails before sending.
    if (!operation) return fallback;
    auto response = operation->HTTPResponse();
    if (!response || response->statusCode() != 400) return fallback;
    // object and message are pointers obtained through reply, so it stays a named local until the
    // text is returned.
    const HNResponseObject reply = operation->responseObject();
    const Value* object = reply.value();
    if (!object || !object->isDictionary()) return fallback;
    const Value* message = object->find("errormsg");
    if (!message || !message->isString() || message->asString().empty()) return fallback;
    return message->asString();
}
