/*
 * Issues HTTP requests as tasks of a URL session, against an optional base URL. Managers are made
 * in two steps, a bare constructor and then setUp(), which prepares the inherited session part,
 * the base URL and the default serializers. The verb methods resolve the URL string, let the
 * request serializer build the request, create a task whose handler calls success or failure, and
 * resume it. When no request can be built, they return nullptr and failLater() reports the error.
 * A mutex guards the request serializer, so it can be replaced while other threads issue requests.
 */
#include "net/HNHTTPSessionManager.h"

#include "net/detail/HNStrings.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"

// The factory makes a bare object and leaves setUp() to initWithCoder(), so set-up runs once, with
// the archived configuration.
const bool HNHTTPSessionManager::registeredForArchiving_ = [] {
    NSKeyedUnarchiver::setClass(
        "HNHTTPSessionManager", [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
            std::shared_ptr<HNHTTPSessionManager> manager(new HNHTTPSessionManager());
            if (!manager->initWithCoder(coder)) return nullptr;
            return manager;
        });
    return true;
}();

std::shared_ptr<HNHTTPSessionManager> HNHTTPSessionManager::manager() {
    return initWithBaseURL(std::nullopt);
}

std::shared_ptr<HNHTTPSessionManager> HNHTTPSessionManager::initWithBaseURL(
    std::optional<NSURL> baseURL, std::shared_ptr<NSURLSessionConfiguration> configuration) {
    std::shared_ptr<HNHTTPSessionManager> manager(new HNHTTPSessionManager());
    manager->setUp(std::move(baseURL), std::move(configuration));
    return manager;
}

std::shared_ptr<HNHTTPSessionManager> HNHTTPSessionManager::initWithSessionConfiguration(
    std::shared_ptr<NSURLSessionConfiguration> configuration) {
    return initWithBaseURL(std::nullopt, std::move(configuration));
}

// Leaves both serializers at their defaults, so one taken from an archive or from another manager
// must be set after this call. Passing nullptr to setRequestSerializer() asks for a new default
// one.
void HNHTTPSessionManager::setUp(std::optional<NSURL> baseURL,
                                 std::shared_ptr<NSURLSessionConfiguration> configuration) {
    (void)registeredForArchiving_;
    setUpWithSessionConfiguration(std::move(configuration));
    baseURL_ = hn::detail::withTrailingSlash(std::move(baseURL));
    setRequestSerializer(nullptr);
    setResponseSerializer(HNJSONResponseSerializer::serializer());
}

// setUp() has not run on the object returned, unlike one from initWithBaseURL(), so the caller has
// to complete it. copy() below does not come through here.
std::shared_ptr<HNURLSessionManager> HNHTTPSessionManager::makeManager() const {
    return std::shared_ptr<HNHTTPSessionManager>(new HNHTTPSessionManager());
}

// Returns a counted pointer taken under the lock, so a request being built keeps its serializer
// alive while another thread replaces it.
std::shared_ptr<HNHTTPRequestSerializer> HNHTTPSessionManager::requestSerializer() const {
    std::lock_guard guard(serializerMutex_);
    return requestSerializer_;
}

void HNHTTPSessionManager::setRequestSerializer(
    std::shared_ptr<HNHTTPRequestSerializer> serializer) {
    // The default is made before the lock is taken, so the mutex covers only the pointer change.
    // Null must not be stored, because callers dereference requestSerializer() unchecked.
    if (!serializer) serializer = HNHTTPRequestSerializer::serializer();
    std::lock_guard guard(serializerMutex_);
    requestSerializer_ = std::move(serializer);
}

// The cast gives null when there is no response serializer or it is not an
// HNHTTPResponseSerializer, so callers must check the result.
std::shared_ptr<HNHTTPResponseSerializer> HNHTTPSessionManager::HTTPResponseSerializer() const {
    return std::dynamic_pointer_cast<HNHTTPResponseSerializer>(responseSerializer());
}

std::string HNHTTPSessionManager::resolvedURLString(std::string_view URLString) const {
    if (!baseURL_) return std::string(URLString);
    auto url = NSURL::URLWithString(URLString, *baseURL_);
    // A string that does not resolve goes to the serializer as it is, which refuses it.
    return url ? url->absoluteString() : std::string(URLString);
}

// failure gets a null task, since none was made, and is posted to the queue rather than run inside
// the request call.
void HNHTTPSessionManager::failLater(FailureBlock failure, NSError error) const {
    if (!failure) return;
    auto queue = completionQueue();
    if (!queue) queue = DispatchQueue::main();
    queue->async(
        [failure = std::move(failure), error = std::move(error)] { failure(nullptr, error); });
}

// Builds the handler that turns a task's completion into a call of success or failure; it does not
// capture the manager. The weak pointer behind task is still empty here, and the caller must fill
// it before the task is resumed, or the blocks would get a null task.
HNURLSessionManager::CompletionHandler HNHTTPSessionManager::outcomeHandler(
    std::shared_ptr<std::weak_ptr<NSURLSessionDataTask>> task, SuccessBlock success,
    FailureBlock failure) const {
    return [task, success = std::move(success), failure = std::move(failure)](
               const std::shared_ptr<const NSURLResponse>&, const HNResponseObject& responseObject,
               const std::optional<NSError>& error) {
        // Holds the task for the length of the callback; null if it is already gone.
        auto strong = task->lock();
        // The error alone decides: with an error and an empty failure nothing is called, not even
        // success.
        if (error) {
            if (failure) failure(strong, *error);
        } else if (success) {
            success(strong, responseObject);
        }
    };
}

// The task comes back without being resumed, so nothing is sent until resume() is called; the verb
// methods do that through resumed().
std::shared_ptr<NSURLSessionDataTask> HNHTTPSessionManager::dataTaskWithHTTPMethod(
    std::string_view method, std::string_view URLString, const HNRequestParameters& parameters,
    SuccessBlock success, FailureBlock failure) {
    NSError error;
    std::optional<NSMutableURLRequest> request = requestSerializer()->requestWithMethod(
        method, resolvedURLString(URLString), parameters, &error);
    if (!request) {
        failLater(std::move(failure), std::move(error));
        return nullptr;
    }
    // The handler learns its task once it exists; weakly, as the task holds the handler.
    auto holder = std::make_shared<std::weak_ptr<NSURLSessionDataTask>>();
    // The handler shares the holder rather than copying the weak pointer, so the assignment after
    // this call still reaches it.
    auto task = dataTaskWithRequest(*request,
                                    outcomeHandler(holder, std::move(success), std::move(failure)));
    *holder = task;
    return task;
}

namespace {

// Null stands for a request that could not be built and passes through. Session tasks start
// suspended, hence the resume().
std::shared_ptr<NSURLSessionDataTask> resumed(std::shared_ptr<NSURLSessionDataTask> task) {
    if (task) task->resume();
    return task;
}

}  // namespace

std::shared_ptr<NSURLSessionDataTask> HNHTTPSessionManager::GET(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) {
    return resumed(dataTaskWithHTTPMethod("GET", URLString, parameters, std::move(success),
                                          std::move(failure)));
}

std::shared_ptr<NSURLSessionDataTask> HNHTTPSessionManager::HEAD(
    std::string_view URLString, const HNRequestParameters& parameters, HEADSuccessBlock success,
    FailureBlock failure) {
    // Stays empty when success is, so the handler's own test skips it; a wrapper around an empty
    // function would throw when called.
    SuccessBlock dropBody;
    if (success) {
        dropBody = [success = std::move(success)](const std::shared_ptr<NSURLSessionDataTask>& task,
                                                  const HNResponseObject&) { success(task); };
    }
    return resumed(dataTaskWithHTTPMethod("HEAD", URLString, parameters, std::move(dropBody),
                                          std::move(failure)));
}

std::shared_ptr<NSURLSessionDataTask> HNHTTPSessionManager::POST(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) {
    return resumed(dataTaskWithHTTPMethod("POST", URLString, parameters, std::move(success),
                                          std::move(failure)));
}

// The body block needs its own serializer call, and the result goes into a streamed upload task,
// so dataTaskWithHTTPMethod() is not used here.
std::shared_ptr<NSURLSessionDataTask> HNHTTPSessionManager::POST(
    std::string_view URLString, const HNRequestParameters& parameters, ConstructingBodyBlock block,
    SuccessBlock success, FailureBlock failure) {
    NSError error;
    std::optional<NSMutableURLRequest> request =
        requestSerializer()->multipartFormRequestWithMethod("POST", resolvedURLString(URLString),
                                                            parameters, std::move(block), &error);
    if (!request) {
        failLater(std::move(failure), std::move(error));
        return nullptr;
    }
    // The order matters: build the handler around the holder, create the task, fill the holder,
    // and only then resume.
    auto holder = std::make_shared<std::weak_ptr<NSURLSessionDataTask>>();
    std::shared_ptr<NSURLSessionDataTask> task = uploadTaskWithStreamedRequest(
        *request, nullptr, outcomeHandler(holder, std::move(success), std::move(failure)));
    *holder = task;
    return resumed(std::move(task));
}

std::shared_ptr<NSURLSessionDataTask> HNHTTPSessionManager::PUT(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) {
    return resumed(dataTaskWithHTTPMethod("PUT", URLString, parameters, std::move(success),
                                          std::move(failure)));
}

std::shared_ptr<NSURLSessionDataTask> HNHTTPSessionManager::PATCH(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) {
    return resumed(dataTaskWithHTTPMethod("PATCH", URLString, parameters, std::move(success),
                                          std::move(failure)));
}

std::shared_ptr<NSURLSessionDataTask> HNHTTPSessionManager::DELETE(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) {
    return resumed(dataTaskWithHTTPMethod("DELETE", URLString, parameters, std::move(success),
                                          std::move(failure)));
}

// The keys must match those initWithCoder() reads. The base URL and the response serializer are
// left out when absent; decoding then gives no base URL and the JSON default.
void HNHTTPSessionManager::encodeWithCoder(NSKeyedArchiver& coder) const {
    HNURLSessionManager::encodeWithCoder(coder);
    if (baseURL_) coder.encodeString(baseURL_->absoluteString(), "baseURL");
    // A configuration always archives here, so the identifier alone is never needed.
    coder.encodeObject(std::static_pointer_cast<const NSCoding>(session()->configuration()),
                       "sessionConfiguration");
    coder.encodeObject(std::static_pointer_cast<const NSCoding>(requestSerializer()),
                       "requestSerializer");
    if (auto serializer = HTTPResponseSerializer())
        coder.encodeObject(std::static_pointer_cast<const NSCoding>(serializer),
                           "responseSerializer");
}

bool HNHTTPSessionManager::initWithCoder(NSKeyedUnarchiver& coder) {
    std::optional<NSURL> baseURL;
    if (auto text = coder.decodeStringForKey("baseURL")) baseURL = NSURL::URLWithString(*text);
    auto configuration =
        coder.decodeObjectOfClass<NSURLSessionConfiguration>("sessionConfiguration");
    // An archive may carry only an identifier, from which a background configuration is made. With
    // neither, setUp() gets a null configuration.
    if (!configuration) {
        if (auto identifier = coder.decodeStringForKey("identifier"))
            configuration = NSURLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(
                *identifier);
    }
    // Does the inherited set-up as well; the base class's initWithCoder() is not called here. It
    // has to precede the decoded serializers, which it would otherwise replace.
    setUp(std::move(baseURL), std::move(configuration));
    // An archive without serializers keeps the defaults: a manager without a response
    // serializer would answer nothing for every reply.
    if (auto serializer = coder.decodeObjectOfClass<HNHTTPRequestSerializer>("requestSerializer"))
        setRequestSerializer(std::move(serializer));
    if (auto serializer = coder.decodeObjectOfClass<HNHTTPResponseSerializer>("responseSerializer"))
        setResponseSerializer(std::move(serializer));
    return true;
}

// The copy is set up from this session's configuration and gets its own copies of the serializers.
// When HTTPResponseSerializer() gives null, the JSON default from setUp() remains.
std::shared_ptr<HNURLSessionManager> HNHTTPSessionManager::copy() const {
    std::shared_ptr<HNHTTPSessionManager> other(new HNHTTPSessionManager());
    other->setUp(baseURL_, session()->configuration());
    other->setRequestSerializer(requestSerializer()->copy());
    if (auto serializer = HTTPResponseSerializer())
        other->setResponseSerializer(serializer->copy());
    return other;
}

std::string HNHTTPSessionManager::description() const {
    // The casts are there because %p expects a void pointer in a variable argument list.
    return NSString::format(
        "<HNHTTPSessionManager: %p, baseURL: %s, session: %p, operationQueue: %p>",
        static_cast<const void*>(this), baseURL_ ? baseURL_->absoluteString().c_str() : "(null)",
        static_cast<const void*>(session().get()),
        static_cast<const void*>(operationQueue().get()));
}
