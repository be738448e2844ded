#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/HNHTTPRequestOperation.h"
#include "net/HNNetworkReachabilityManager.h"
#include "net/HNRequestParameters.h"
#include "net/HNSecurityPolicy.h"
#include "net/HNURLRequestSerialization.h"
#include "net/HNURLResponseSerialization.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/NSURLCredential.h"

// Issues HTTP requests against a base URL: builds each request with the request
// serializer, wraps it in an HNHTTPRequestOperation configured from the manager's
// settings, and queues it on the manager's own operation queue.
//
// URL strings are resolved against baseURL as RFC 3986 references ("x" against
// "http://h/a/" is "http://h/a/x"; an absolute URL string ignores the base); without a
// base URL they are used as they are. The serializers and the security policy are
// shared by reference with every operation made afterwards, so later changes to them
// reach operations already made.
//
// Outcomes: success and failure run on completionQueue (the main queue when none), as
// HNHTTPRequestOperation says. A request the serializer cannot build fails at once: the
// call returns nullptr, queues nothing, and failure (when given) runs asynchronously on
// the completion queue with a null operation and the serializer's error.
//
// Subclasses (the application's server clients) derive, make themselves through their
// own factories with the protected constructor, and override makeManager() and
// classForKeyedArchiver().
// Thread: configure a manager once, before its first request; requests may then be
// issued from any thread.
// Archivable ("HNHTTPRequestOperationManager": the base URL and both serializers) and
// copyable (the base URL and copies of both serializers); everything else of a decoded
// or copied manager is at its defaults, its operation queue a new one.
class HNHTTPRequestOperationManager : public NSCoding {
public:
    using SuccessBlock = HNHTTPRequestOperation::SuccessBlock;
    // The operation is null when the request could not be built.
    using FailureBlock = HNHTTPRequestOperation::FailureBlock;
    using HEADSuccessBlock =
        std::function<void(const std::shared_ptr<HNHTTPRequestOperation>& operation)>;
    using ConstructingBodyBlock = HNHTTPRequestSerializer::ConstructingBodyBlock;

    static bool supportsSecureCoding() { return true; }

    // A manager without a base URL.
    static std::shared_ptr<HNHTTPRequestOperationManager> manager();
    // A manager for the base URL (nullopt: none), with the defaults: a new
    // HNHTTPRequestSerializer, a new HNJSONResponseSerializer, a new operation queue
    // (no width limit), credential storage on, the default security policy, the shared
    // reachability manager (held only: neither started nor consulted), no completion
    // queue or group.
    static std::shared_ptr<HNHTTPRequestOperationManager> initWithBaseURL(
        std::optional<NSURL> baseURL);

    // With a "/" added when its path is not empty and does not already end with one.
    const std::optional<NSURL>& baseURL() const { return baseURL_; }

    const std::shared_ptr<HNHTTPRequestSerializer>& requestSerializer() const {
        return requestSerializer_;
    }
    // null means a fresh HNHTTPRequestSerializer.
    void setRequestSerializer(std::shared_ptr<HNHTTPRequestSerializer> serializer);
    const std::shared_ptr<HNHTTPResponseSerializer>& responseSerializer() const {
        return responseSerializer_;
    }
    // null means a fresh HNJSONResponseSerializer.
    void setResponseSerializer(std::shared_ptr<HNHTTPResponseSerializer> serializer);
    const std::shared_ptr<NSOperationQueue>& operationQueue() const { return operationQueue_; }
    bool shouldUseCredentialStorage() const { return shouldUseCredentialStorage_; }
    void setShouldUseCredentialStorage(bool use) { shouldUseCredentialStorage_ = use; }
    const std::shared_ptr<const NSURLCredential>& credential() const { return credential_; }
    void setCredential(std::shared_ptr<const NSURLCredential> credential) {
        credential_ = std::move(credential);
    }
    const std::shared_ptr<HNSecurityPolicy>& securityPolicy() const { return securityPolicy_; }
    // null means the default policy.
    void setSecurityPolicy(std::shared_ptr<HNSecurityPolicy> policy);
    const std::shared_ptr<HNNetworkReachabilityManager>& reachabilityManager() const {
        return reachabilityManager_;
    }
    void setReachabilityManager(std::shared_ptr<HNNetworkReachabilityManager> manager) {
        reachabilityManager_ = std::move(manager);
    }
    const std::shared_ptr<DispatchQueue>& completionQueue() const { return completionQueue_; }
    void setCompletionQueue(std::shared_ptr<DispatchQueue> queue) {
        completionQueue_ = std::move(queue);
    }
    const std::shared_ptr<DispatchGroup>& completionGroup() const { return completionGroup_; }
    void setCompletionGroup(std::shared_ptr<DispatchGroup> group) {
        completionGroup_ = std::move(group);
    }

    // The limits every operation made afterwards gets (HNURLConnectionOperation's
    // maximumResponseLength and resourceTimeoutInterval); 0 (the default): none.
    int64_t maximumResponseLength() const { return maximumResponseLength_; }
    void setMaximumResponseLength(int64_t bytes) { maximumResponseLength_ = bytes; }
    NSTimeInterval resourceTimeoutInterval() const { return resourceTimeoutInterval_; }
    void setResourceTimeoutInterval(NSTimeInterval seconds) { resourceTimeoutInterval_ = seconds; }

    // A new operation for the request, configured from the manager (response
    // serializer, credential storage, credential, security policy, the two limits, the
    // blocks, completion queue and group); not queued.
    std::shared_ptr<HNHTTPRequestOperation> HTTPRequestOperationWithRequest(
        const NSURLRequest& request, SuccessBlock success, FailureBlock failure) const;
    // An operation for a request the request serializer builds from the method, the
    // resolved URL string and the parameters; not queued. nullptr after a serialization
    // error (failure then runs as the class comment says).
    std::shared_ptr<HNHTTPRequestOperation> HTTPRequestOperationWithHTTPMethod(
        std::string_view method, std::string_view URLString, const HNRequestParameters& parameters,
        SuccessBlock success, FailureBlock failure) const;

    // The same for each method, queued. HEAD's success receives the operation only.
    std::shared_ptr<HNHTTPRequestOperation> GET(std::string_view URLString,
                                                const HNRequestParameters& parameters,
                                                SuccessBlock success, FailureBlock failure) const;
    std::shared_ptr<HNHTTPRequestOperation> HEAD(std::string_view URLString,
                                                 const HNRequestParameters& parameters,
                                                 HEADSuccessBlock success,
                                                 FailureBlock failure) const;
    std::shared_ptr<HNHTTPRequestOperation> POST(std::string_view URLString,
                                                 const HNRequestParameters& parameters,
                                                 SuccessBlock success, FailureBlock failure) const;
    // A multipart/form-data POST: the parameters become text parts, then block appends
    // the caller's parts (HNMultipartFormData). Queued.
    std::shared_ptr<HNHTTPRequestOperation> POST(std::string_view URLString,
                                                 const HNRequestParameters& parameters,
                                                 ConstructingBodyBlock block, SuccessBlock success,
                                                 FailureBlock failure) const;
    std::shared_ptr<HNHTTPRequestOperation> PUT(std::string_view URLString,
                                                const HNRequestParameters& parameters,
                                                SuccessBlock success, FailureBlock failure) const;
    std::shared_ptr<HNHTTPRequestOperation> PATCH(std::string_view URLString,
                                                  const HNRequestParameters& parameters,
                                                  SuccessBlock success, FailureBlock failure) const;
    std::shared_ptr<HNHTTPRequestOperation> DELETE(std::string_view URLString,
                                                   const HNRequestParameters& parameters,
                                                   SuccessBlock success,
                                                   FailureBlock failure) const;

    // "<Class: 0x..., baseURL: http://h/a/, operationQueue: <NSOperationQueue: 0x...>{name =
    // '...'}>"; a base URL is shown without user name and password.
    std::string description() const;

    // A manager of this object's class (makeManager) with the same base URL and copies of
    // both serializers.
    std::shared_ptr<HNHTTPRequestOperationManager> copy() const;
    std::string classForKeyedArchiver() const override { return "HNHTTPRequestOperationManager"; }
    // "baseURL" (text), "requestSerializer", "responseSerializer".
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    // The base URL as initWithBaseURL takes it, then the archived serializers (a missing
    // or unreadable one leaves the default).
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

protected:
    explicit HNHTTPRequestOperationManager(std::optional<NSURL> baseURL);
    // A new manager of this object's class for the base URL (copy() uses it).
    virtual std::shared_ptr<HNHTTPRequestOperationManager> makeManager(
        std::optional<NSURL> baseURL) const;

private:
    void setBaseURL(std::optional<NSURL> baseURL);
    // The URL string resolved against the base URL.
    std::string resolvedURLString(std::string_view URLString) const;
    // Runs failure with no operation and the error, asynchronously on the completion queue.
    void failLater(const FailureBlock& failure, NSError error) const;
    std::shared_ptr<HNHTTPRequestOperation> queued(
        std::shared_ptr<HNHTTPRequestOperation> operation) const;

    std::optional<NSURL> baseURL_;
    std::shared_ptr<HNHTTPRequestSerializer> requestSerializer_;
    std::shared_ptr<HNHTTPResponseSerializer> responseSerializer_;
    std::shared_ptr<NSOperationQueue> operationQueue_;
    bool shouldUseCredentialStorage_ = true;
    std::shared_ptr<const NSURLCredential> credential_;
    std::shared_ptr<HNSecurityPolicy> securityPolicy_;
    std::shared_ptr<HNNetworkReachabilityManager> reachabilityManager_;
    std::shared_ptr<DispatchQueue> completionQueue_;
    std::shared_ptr<DispatchGroup> completionGroup_;
    int64_t maximumResponseLength_ = 0;
    NSTimeInterval resourceTimeoutInterval_ = 0;

    static const bool registeredForArchiving_;
};
