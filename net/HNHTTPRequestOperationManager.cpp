/*
 * Turns a method, a URL string and parameters into an HTTP operation on the manager's queue. The
 * verb methods share one path: the URL string is resolved against the base URL, the request
 * serializer builds the request, HTTPRequestOperationWithRequest() passes the manager's current
 * settings to a new operation, and queued() adds it to the queue. When no request can be built,
 * failLater() reports the error and the caller gets nullptr. Copying and unarchiving both start
 * from a freshly constructed manager and then replace some of its defaults.
 */
#include "net/HNHTTPRequestOperationManager.h"

#include <cstdio>

#include "net/detail/HNStrings.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"

namespace {

std::string addressText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// The absolute string without user name and password, for descriptions.
std::string loggableURL(const NSURL& url) {
    std::string text = url.absoluteString();
    const size_t start = text.find("://");
    if (start == std::string::npos) return text;
    const size_t authorityEnd = text.find_first_of("/?#", start + 3);
    const size_t at =
        text.rfind('@', authorityEnd == std::string::npos ? text.size() : authorityEnd);
    if (at != std::string::npos && at > start) text.erase(start + 3, at + 1 - (start + 3));
    return text;
}

}  // namespace

// The initializer is there for its side effect, registering a factory under the class name; the
// value is just true. As part of a static member's initializer, the lambda may call the protected
// constructor.
const bool HNHTTPRequestOperationManager::registeredForArchiving_ = [] {
    NSKeyedUnarchiver::setClass("HNHTTPRequestOperationManager",
                                [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
                                    auto manager = std::shared_ptr<HNHTTPRequestOperationManager>(
                                        new HNHTTPRequestOperationManager(std::nullopt));
                                    if (!manager->initWithCoder(coder)) return nullptr;
                                    return manager;
                                });
    return true;
}();

// Fills both serializers, which the request methods use without a null check; the credential,
// completion queue and completion group stay null. The base URL goes through setBaseURL() so that
// it gets its trailing slash.
HNHTTPRequestOperationManager::HNHTTPRequestOperationManager(std::optional<NSURL> baseURL)
    : requestSerializer_(HNHTTPRequestSerializer::serializer()),
      responseSerializer_(HNJSONResponseSerializer::serializer()),
      operationQueue_(NSOperationQueue::create()),
      securityPolicy_(HNSecurityPolicy::defaultPolicy()),
      reachabilityManager_(HNNetworkReachabilityManager::sharedManager()) {
    (void)registeredForArchiving_;
    setBaseURL(std::move(baseURL));
}

std::shared_ptr<HNHTTPRequestOperationManager> HNHTTPRequestOperationManager::manager() {
    return initWithBaseURL(std::nullopt);
}

std::shared_ptr<HNHTTPRequestOperationManager> HNHTTPRequestOperationManager::initWithBaseURL(
    std::optional<NSURL> baseURL) {
    return std::shared_ptr<HNHTTPRequestOperationManager>(
        new HNHTTPRequestOperationManager(std::move(baseURL)));
}

// copy() goes through this virtual method, so a subclass that does not override it is copied as a
// plain HNHTTPRequestOperationManager.
std::shared_ptr<HNHTTPRequestOperationManager> HNHTTPRequestOperationManager::makeManager(
    std::optional<NSURL> baseURL) const {
    return initWithBaseURL(std::move(baseURL));
}

void HNHTTPRequestOperationManager::setBaseURL(std::optional<NSURL> baseURL) {
    baseURL_ = hn::detail::withTrailingSlash(std::move(baseURL));
}

void HNHTTPRequestOperationManager::setRequestSerializer(
    std::shared_ptr<HNHTTPRequestSerializer> serializer) {
    // The fallback keeps null out of requestSerializer_, which the request methods and copy()
    // dereference unchecked.
    requestSerializer_ = serializer ? std::move(serializer) : HNHTTPRequestSerializer::serializer();
}

void HNHTTPRequestOperationManager::setResponseSerializer(
    std::shared_ptr<HNHTTPResponseSerializer> serializer) {
    responseSerializer_ =
        serializer ? std::move(serializer) : HNJSONResponseSerializer::serializer();
}

void HNHTTPRequestOperationManager::setSecurityPolicy(std::shared_ptr<HNSecurityPolicy> policy) {
    securityPolicy_ = policy ? std::move(policy) : HNSecurityPolicy::defaultPolicy();
}

std::string HNHTTPRequestOperationManager::resolvedURLString(std::string_view URLString) const {
    if (!baseURL_) return std::string(URLString);
    auto url = NSURL::URLWithString(URLString, *baseURL_);
    // A string that does not parse goes to the serializer as it is, which refuses it.
    return url ? url->absoluteString() : std::string(URLString);
}

// Reports an error that came up before there was an operation. The block holds its own copies of
// failure and the error and does not capture this, so it does not depend on the manager still
// existing when it runs.
void HNHTTPRequestOperationManager::failLater(const FailureBlock& failure, NSError error) const {
    if (!failure) return;
    auto queue = completionQueue_ ? completionQueue_ : DispatchQueue::main();
    auto block = [failure, error = std::move(error)] { failure(nullptr, error); };
    // Going through the group counts the block as part of it, so whoever waits on the group also
    // waits for this failure.
    if (completionGroup_)
        completionGroup_->async(queue, std::move(block));
    else
        queue->async(std::move(block));
}

std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperationManager::queued(
    std::shared_ptr<HNHTTPRequestOperation> operation) const {
    // A null operation means the request could not be built and failLater() has dealt with it; it
    // passes through, so the verb methods need no check of their own.
    if (operation && operationQueue_) operationQueue_->addOperation(operation);
    return operation;
}

std::shared_ptr<HNHTTPRequestOperation>
HNHTTPRequestOperationManager::HTTPRequestOperationWithRequest(const NSURLRequest& request,
                                                               SuccessBlock success,
                                                               FailureBlock failure) const {
    // Everything is set before the operation is returned, because once queued it may start on
    // another thread. The settings are read at this moment: calling setMaximumResponseLength()
    // after GET() leaves that operation at the earlier limit.
    auto operation = HNHTTPRequestOperation::initWithRequest(request);
    operation->setResponseSerializer(responseSerializer_);
    operation->setShouldUseCredentialStorage(shouldUseCredentialStorage_);
    operation->setCredential(credential_);
    operation->setSecurityPolicy(securityPolicy_);
    operation->setMaximumResponseLength(maximumResponseLength_);
    operation->setResourceTimeoutInterval(resourceTimeoutInterval_);
    operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
    operation->setCompletionQueue(completionQueue_);
    operation->setCompletionGroup(completionGroup_);
    return operation;
}

std::shared_ptr<HNHTTPRequestOperation>
HNHTTPRequestOperationManager::HTTPRequestOperationWithHTTPMethod(
    std::string_view method, std::string_view URLString, const HNRequestParameters& parameters,
    SuccessBlock success, FailureBlock failure) const {
    NSError error;
    std::optional<NSMutableURLRequest> request = requestSerializer_->requestWithMethod(
        method, resolvedURLString(URLString), parameters, &error);
    if (!request) {
        failLater(failure, std::move(error));
        return nullptr;
    }
    return HTTPRequestOperationWithRequest(*request, std::move(success), std::move(failure));
}

// The operation is already queued when the caller gets it and may be running or finished by then,
// so it is too late to configure it.
std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperationManager::GET(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) const {
    return queued(HTTPRequestOperationWithHTTPMethod("GET", URLString, parameters,
                                                     std::move(success), std::move(failure)));
}

std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperationManager::HEAD(
    std::string_view URLString, const HNRequestParameters& parameters, HEADSuccessBlock success,
    FailureBlock failure) const {
    // This wrapper is not empty even when success is, so it has to test success itself; calling an
    // empty std::function would throw.
    SuccessBlock withoutObject = [success](const std::shared_ptr<HNHTTPRequestOperation>& operation,
                                           const HNResponseObject&) {
        if (success) success(operation);
    };
    return queued(HTTPRequestOperationWithHTTPMethod("HEAD", URLString, parameters,
                                                     std::move(withoutObject), std::move(failure)));
}

std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperationManager::POST(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) const {
    return queued(HTTPRequestOperationWithHTTPMethod("POST", URLString, parameters,
                                                     std::move(success), std::move(failure)));
}

std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperationManager::POST(
    std::string_view URLString, const HNRequestParameters& parameters, ConstructingBodyBlock block,
    SuccessBlock success, FailureBlock failure) const {
    NSError error;
    // HTTPRequestOperationWithHTTPMethod() has no parameter for the body block, so the request is
    // built here, with the same error path.
    std::optional<NSMutableURLRequest> request = requestSerializer_->multipartFormRequestWithMethod(
        "POST", resolvedURLString(URLString), parameters, std::move(block), &error);
    if (!request) {
        failLater(failure, std::move(error));
        return nullptr;
    }
    return queued(
        HTTPRequestOperationWithRequest(*request, std::move(success), std::move(failure)));
}

std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperationManager::PUT(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) const {
    return queued(HTTPRequestOperationWithHTTPMethod("PUT", URLString, parameters,
                                                     std::move(success), std::move(failure)));
}

std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperationManager::PATCH(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) const {
    return queued(HTTPRequestOperationWithHTTPMethod("PATCH", URLString, parameters,
                                                     std::move(success), std::move(failure)));
}

std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperationManager::DELETE(
    std::string_view URLString, const HNRequestParameters& parameters, SuccessBlock success,
    FailureBlock failure) const {
    return queued(HTTPRequestOperationWithHTTPMethod("DELETE", URLString, parameters,
                                                     std::move(success), std::move(failure)));
}

std::string HNHTTPRequestOperationManager::description() const {
    std::string queue = "(null)";
    if (operationQueue_) {
        std::string name = operationQueue_->name();
        // An unnamed queue is shown under a name made from its address, such as {name =
        // 'NSOperationQueue 0x10'} for a queue at 0x10.
        if (name.empty()) name = "NSOperationQueue " + addressText(operationQueue_.get());
        queue =
            "<NSOperationQueue: " + addressText(operationQueue_.get()) + ">{name = '" + name + "'}";
    }
    return "<" + classForKeyedArchiver() + ": " + addressText(this) +
           ", baseURL: " + (baseURL_ ? loggableURL(*baseURL_) : std::string("(null)")) +
           ", operationQueue: " + queue + ">";
}

std::shared_ptr<HNHTTPRequestOperationManager> HNHTTPRequestOperationManager::copy() const {
    // An override of makeManager() must not return null, as the result is used at once. The stored
    // base URL already has its slash, so setBaseURL() does not add a second one.
    auto other = makeManager(baseURL_);
    other->requestSerializer_ = requestSerializer_->copy();
    other->responseSerializer_ = responseSerializer_->copy();
    return other;
}

void HNHTTPRequestOperationManager::encodeWithCoder(NSKeyedArchiver& coder) const {
    // Without a base URL no key is written, and initWithCoder() reads a missing key as no base
    // URL.
    if (baseURL_) coder.encodeString(baseURL_->absoluteString(), "baseURL");
    coder.encodeObject(std::static_pointer_cast<const NSCoding>(requestSerializer_),
                       "requestSerializer");
    coder.encodeObject(std::static_pointer_cast<const NSCoding>(responseSerializer_),
                       "responseSerializer");
}

// Expects an object fresh from the constructor, since a serializer missing from the archive leaves
// the member untouched. The base URL is overwritten either way, with none when the text is missing
// or does not parse.
bool HNHTTPRequestOperationManager::initWithCoder(NSKeyedUnarchiver& coder) {
    std::optional<NSURL> baseURL;
    if (auto text = coder.decodeStringForKey("baseURL")) baseURL = NSURL::URLWithString(*text);
    setBaseURL(std::move(baseURL));
    if (auto serializer = coder.decodeObjectOfClass<HNHTTPRequestSerializer>("requestSerializer"))
        requestSerializer_ = std::move(serializer);
    if (auto serializer = coder.decodeObjectOfClass<HNHTTPResponseSerializer>("responseSerializer"))
        responseSerializer_ = std::move(serializer);
    return true;
}
