#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "net/HNResponseObject.h"
#include "net/HNURLConnectionOperation.h"
#include "net/HNURLResponseSerialization.h"

// A connection operation for an HTTP request that decodes its reply with a response
// serializer and reports the outcome through a success or a failure block.
//
// The reply is decoded once, off the main queue, on the concurrent queue
// "com.vesknet.networking.http-request.processing"; the outcome block then runs on the
// completion queue (the main queue when none). Exactly one of success and failure runs
// per completion, and none when the one it would call was not given. A reply the
// serializer refuses but still decodes (a JSON error body with status 400) stays
// readable through responseObject() in the failure block.
//
// Pausing also prepares the resume: the request gains "Range: bytes=<offset>-", where
// offset is what the output stream holds, and "If-Range" with the reply's ETag when it
// had one, so a resumed transfer continues where it stopped.
//
// Archivable ("HNHTTPRequestOperation", adding the response serializer) and copyable
// (adding a copy of the serializer; the success and failure blocks are not copied).
class HNHTTPRequestOperation : public HNURLConnectionOperation {
public:
    using SuccessBlock =
        std::function<void(const std::shared_ptr<HNHTTPRequestOperation>& operation,
                           const HNResponseObject& responseObject)>;
    using FailureBlock = std::function<void(
        const std::shared_ptr<HNHTTPRequestOperation>& operation, const NSError& error)>;

    // A Ready operation with a fresh HNHTTPResponseSerializer.
    static std::shared_ptr<HNHTTPRequestOperation> initWithRequest(NSURLRequest request);

    // The reply as an HTTP response (nullptr before a reply, or for one of another kind).
    std::shared_ptr<const NSHTTPURLResponse> HTTPResponse() const;

    std::shared_ptr<HNHTTPResponseSerializer> responseSerializer() const;
    // Sets the serializer (never null: null means a fresh HNHTTPResponseSerializer) and
    // forgets the decoded object and error, so the next read decodes again with it.
    void setResponseSerializer(std::shared_ptr<HNHTTPResponseSerializer> serializer);

    // The decoded reply. The first read once the operation is Finished and without an
    // error decodes it and keeps the result and the serializer's error; later reads
    // answer what was kept. None before Finished.
    HNResponseObject responseObject();
    // The serializer's error when it reported one, else the connection's error.
    std::optional<NSError> error() const override;

    // Installs the completion block that decodes the reply and calls success or failure.
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure);

    void pause() override;

    std::string classForKeyedArchiver() const override { return "HNHTTPRequestOperation"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"HNURLConnectionOperation", "NSOperation", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

    // The same as HNURLConnectionOperation::copy, typed.
    std::shared_ptr<HNHTTPRequestOperation> copyOperation() const;

protected:
    explicit HNHTTPRequestOperation(NSURLRequest request);
    std::shared_ptr<HNURLConnectionOperation> makeOperation(NSURLRequest request) const override;
    void copySettingsTo(HNURLConnectionOperation& other) const override;

private:
    // Rewrites the request so that resuming fetches only the rest of the body.
    void prepareResumeRequest();

    // Guarded by the operation's lock.
    std::shared_ptr<HNHTTPResponseSerializer> responseSerializer_;
    HNResponseObject responseObject_;
    std::optional<NSError> responseSerializationError_;

    static const bool registeredForArchiving_;
};
