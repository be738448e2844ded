#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/HNRequestParameters.h"
#include "net/HNURLRequestSerialization.h"
#include "net/HNURLSessionManager.h"

// The HTTP face of the URL session manager: a base URL and a request serializer turn
// (method, URL string, parameters) into a request, run as a session data task (or a
// streamed upload task for multipart bodies), whose outcome goes to a success or a
// failure block on the completion queue (the main queue when none).
//
// URL strings are resolved against baseURL as RFC 3986 references; a base URL with a
// path is kept with a trailing "/" so that "x" resolves below it, while "/x" replaces
// the whole path. Without a base URL, URL strings must be absolute.
// A request the serializer cannot build makes no task: the call answers nullptr and
// failure runs once, later, with a null task and the serializer's error.
//
// Archivable ("HNHTTPSessionManager": base URL, session configuration or background
// identifier, serializers) and copyable (base URL, configuration, copies of both
// serializers).
class HNHTTPSessionManager : public HNURLSessionManager {
public:
    using SuccessBlock = std::function<void(const std::shared_ptr<NSURLSessionDataTask>& task,
                                            const HNResponseObject& responseObject)>;
    using HEADSuccessBlock = std::function<void(const std::shared_ptr<NSURLSessionDataTask>& task)>;
    // task is nullptr when the request could not be built.
    using FailureBlock = std::function<void(const std::shared_ptr<NSURLSessionDataTask>& task,
                                            const NSError& error)>;
    using ConstructingBodyBlock = HNHTTPRequestSerializer::ConstructingBodyBlock;

    static std::shared_ptr<HNHTTPSessionManager> manager();
    static std::shared_ptr<HNHTTPSessionManager> initWithBaseURL(
        std::optional<NSURL> baseURL,
        std::shared_ptr<NSURLSessionConfiguration> configuration = nullptr);
    static std::shared_ptr<HNHTTPSessionManager> initWithSessionConfiguration(
        std::shared_ptr<NSURLSessionConfiguration> configuration);

    const std::optional<NSURL>& baseURL() const { return baseURL_; }
    std::shared_ptr<HNHTTPRequestSerializer> requestSerializer() const;
    // nullptr means a fresh HNHTTPRequestSerializer.
    void setRequestSerializer(std::shared_ptr<HNHTTPRequestSerializer> serializer);
    // The inherited serializer, narrowed: nullptr when it is no HTTP response serializer.
    std::shared_ptr<HNHTTPResponseSerializer> HTTPResponseSerializer() const;

    // Each answers the task, already resumed, or nullptr when no request could be built.
    std::shared_ptr<NSURLSessionDataTask> GET(std::string_view URLString,
                                              const HNRequestParameters& parameters,
                                              SuccessBlock success, FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> HEAD(std::string_view URLString,
                                               const HNRequestParameters& parameters,
                                               HEADSuccessBlock success, FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> POST(std::string_view URLString,
                                               const HNRequestParameters& parameters,
                                               SuccessBlock success, FailureBlock failure);
    // A multipart/form-data POST sent as a streamed upload task.
    std::shared_ptr<NSURLSessionDataTask> POST(std::string_view URLString,
                                               const HNRequestParameters& parameters,
                                               ConstructingBodyBlock block, SuccessBlock success,
                                               FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> PUT(std::string_view URLString,
                                              const HNRequestParameters& parameters,
                                              SuccessBlock success, FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> PATCH(std::string_view URLString,
                                                const HNRequestParameters& parameters,
                                                SuccessBlock success, FailureBlock failure);
    std::shared_ptr<NSURLSessionDataTask> DELETE(std::string_view URLString,
                                                 const HNRequestParameters& parameters,
                                                 SuccessBlock success, FailureBlock failure);

    // The shared step: a data task for the request, not yet resumed.
    std::shared_ptr<NSURLSessionDataTask> dataTaskWithHTTPMethod(
        std::string_view method, std::string_view URLString, const HNRequestParameters& parameters,
        SuccessBlock success, FailureBlock failure);

    std::string classForKeyedArchiver() const override { return "HNHTTPSessionManager"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"HNURLSessionManager", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;
    std::shared_ptr<HNURLSessionManager> copy() const override;
    // "<HNHTTPSessionManager: 0x..., baseURL: http://h/a/, session: 0x..., operationQueue: 0x...>"
    std::string description() const override;

protected:
    HNHTTPSessionManager() = default;
    std::shared_ptr<HNURLSessionManager> makeManager() const override;

private:
    void setUp(std::optional<NSURL> baseURL,
               std::shared_ptr<NSURLSessionConfiguration> configuration);
    std::string resolvedURLString(std::string_view URLString) const;
    void failLater(FailureBlock failure, NSError error) const;
    CompletionHandler outcomeHandler(std::shared_ptr<std::weak_ptr<NSURLSessionDataTask>> task,
                                     SuccessBlock success, FailureBlock failure) const;

    std::optional<NSURL> baseURL_;
    mutable std::mutex serializerMutex_;  // guards requestSerializer_
    std::shared_ptr<HNHTTPRequestSerializer> requestSerializer_;

    static const bool registeredForArchiving_;
};
