/*
 * Turns a finished connection into a decoded reply and delivers it to one of two outcome blocks.
 * The completion block moves to the processing queue, where responseObject() runs the serializer
 * and caches its result, and then queues success or failure on the completion queue. The
 * serializer, the cached object and its error share the operation's lock, which has to be
 * recursive because these methods call one another while holding it. Pausing stops the connection
 * first and then rewrites the request from the output stream's position, so a resumed load asks
 * only for the remainder.
 */
#include "net/HNHTTPRequestOperation.h"

#include <algorithm>

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"

namespace {

using Guard = std::lock_guard<NSRecursiveLock>;

// Replies are decoded here, never on the network thread or the main queue.
std::shared_ptr<DispatchQueue> processingQueue() {
    // The queue pointer is never deleted, so operations that end during program exit can still use
    // it.
    static auto* queue = new std::shared_ptr<DispatchQueue>(DispatchQueue::create(
        "com.vesknet.networking.http-request.processing", DispatchQueue::Attribute::Concurrent));
    return *queue;
}

std::shared_ptr<DispatchGroup> defaultHTTPCompletionGroup() {
    static auto* group = new std::shared_ptr<DispatchGroup>(DispatchGroup::create());
    return *group;
}

}  // namespace

// Registration happens during static initialization. The decoder starts from an operation with an
// empty request, lets initWithCoder() fill it, and yields nullptr if that fails.
const bool HNHTTPRequestOperation::registeredForArchiving_ = [] {
    NSKeyedUnarchiver::setClass(
        "HNHTTPRequestOperation", [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
            auto operation =
                std::shared_ptr<HNHTTPRequestOperation>(new HNHTTPRequestOperation(NSURLRequest()));
            if (!operation->initWithCoder(coder)) return nullptr;
            return operation;
        });
    return true;
}();

HNHTTPRequestOperation::HNHTTPRequestOperation(NSURLRequest request)
    : HNURLConnectionOperation(std::move(request)),
      responseSerializer_(HNHTTPResponseSerializer::serializer()) {}

std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperation::initWithRequest(
    NSURLRequest request) {
    return std::shared_ptr<HNHTTPRequestOperation>(new HNHTTPRequestOperation(std::move(request)));
}

std::shared_ptr<HNURLConnectionOperation> HNHTTPRequestOperation::makeOperation(
    NSURLRequest request) const {
    return initWithRequest(std::move(request));
}

std::shared_ptr<const NSHTTPURLResponse> HNHTTPRequestOperation::HTTPResponse() const {
    return std::dynamic_pointer_cast<const NSHTTPURLResponse>(response());
}

std::shared_ptr<HNHTTPResponseSerializer> HNHTTPRequestOperation::responseSerializer() const {
    Guard guard(lock());
    return responseSerializer_;
}

void HNHTTPRequestOperation::setResponseSerializer(
    std::shared_ptr<HNHTTPResponseSerializer> serializer) {
    Guard guard(lock());
    responseSerializer_ =
        serializer ? std::move(serializer) : HNHTTPResponseSerializer::serializer();
    // Both cached results must go together: responseObject() decodes only while error() is empty,
    // so a leftover serializer error would block decoding with the new serializer.
    responseObject_ = HNResponseObject();
    responseSerializationError_.reset();
}

std::optional<NSError> HNHTTPRequestOperation::error() const {
    Guard guard(lock());
    if (responseSerializationError_) return responseSerializationError_;
    return HNURLConnectionOperation::error();
}

HNResponseObject HNHTTPRequestOperation::responseObject() {
    Guard guard(lock());
    // error() includes the serializer's own error, so a refused reply is not decoded a second time
    // even when the serializer produced no object. The lock stays held during decoding, which
    // makes concurrent readers wait for the result instead of decoding in parallel.
    if (responseObject_.isNone() && isFinished() && !error()) {
        const std::optional<Data> data = responseData();
        std::optional<NSError> serializationError;
        responseObject_ = responseSerializer_->responseObjectForResponse(
            response(), data ? &*data : nullptr, &serializationError);
        if (serializationError) responseSerializationError_ = std::move(serializationError);
    }
    return responseObject_;
}

void HNHTTPRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success,
                                                           FailureBlock failure) {
    // The block holds the operation weakly (the operation keeps itself alive from its
    // finish until the block ran); once running, the block holds it until the outcome.
    std::weak_ptr<HNHTTPRequestOperation> weakOperation =
        std::static_pointer_cast<HNHTTPRequestOperation>(self());
    setCompletionBlock([weakOperation, success = std::move(success), failure = std::move(failure)] {
        auto operation = weakOperation.lock();
        if (!operation) return;
        auto group = operation->completionGroup();
        // Entered before the hop to the processing queue, so that a waiter on the group also waits
        // for the decoding. The captured group is the one left below, which keeps enter and leave
        // balanced even if completionGroup() changes meanwhile.
        if (group) group->enter();
        processingQueue()->async([operation, success, failure, group] {
            // Borrowing operation by reference works because schedule is called only while this
            // block runs; the blocks it queues hold their own copies.
            auto schedule = [&operation](std::function<void()> block) {
                auto queue = operation->completionQueue();
                auto callbackGroup = operation->completionGroup();
                if (!queue) queue = DispatchQueue::main();
                if (!callbackGroup) callbackGroup = defaultHTTPCompletionGroup();
                callbackGroup->async(queue, std::move(block));
            };
            auto scheduleFailure = [&] {
                if (!failure) return;
                schedule([operation, failure] {
                    // The error is read when the block runs.
                    failure(operation, operation->error().value_or(NSError()));
                });
            };
            if (operation->error()) {
                scheduleFailure();
            } else {
                HNResponseObject object = operation->responseObject();
                // Asked again because decoding may just have set the serializer's error, which
                // turns a transfer that succeeded into a failure.
                if (operation->error())
                    scheduleFailure();
                else if (success)
                    schedule([operation, success, object] { success(operation, object); });
            }
            // Left only after the outcome block was queued in its group, so with an unchanged
            // completion group the count cannot touch zero between decoding and callback.
            if (group) group->leave();
        });
    });
}

void HNHTTPRequestOperation::pause() {
    HNURLConnectionOperation::pause();
    // On the network thread, after the connection has stopped, so the offset counts every
    // byte written (steps run in the order they were handed over).
    auto operation = std::static_pointer_cast<HNHTTPRequestOperation>(self());
    performOnNetworkThread([operation] { operation->prepareResumeRequest(); });
}

void HNHTTPRequestOperation::prepareResumeRequest() {
    Guard guard(lock());
    auto stream = outputStream();
    uint64_t offset = 0;
    // File streams report their position, memory streams the bytes they hold. A negative position
    // is raised to 0, since the cast to unsigned would otherwise make it a huge offset.
    if (Value fileOffset = stream->propertyForKey(NSStreamFileCurrentOffsetKey);
        fileOffset.isInteger()) {
        offset = static_cast<uint64_t>(std::max<int64_t>(0, fileOffset.integerValue()));
    } else if (Value written = stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey);
               written.isData()) {
        offset = written.asData().length();
    } else {
        offset = bytesWrittenToOutputStream();  // a stream of the caller's that tells neither
    }
    NSMutableURLRequest resumed(request());
    auto http = HTTPResponse();
    // With If-Range, a server whose content no longer matches the ETag sends the whole body
    // instead of the range. Without an ETag the header is removed, so a value from an earlier
    // pause cannot be sent with this range.
    if (auto etag = http ? http->valueForHTTPHeaderField("ETag") : std::nullopt)
        resumed.setValue(*etag, "If-Range");
    else
        resumed.removeValueForHTTPHeaderField("If-Range");
    // Byte ranges count from zero, so the number of bytes held is also the index of the first
    // missing one: 1000 bytes held gives "bytes=1000-".
    resumed.setValue(NSString::format("bytes=%llu-", static_cast<unsigned long long>(offset)),
                     "Range");
    replaceRequest(std::move(resumed));
}

void HNHTTPRequestOperation::copySettingsTo(HNURLConnectionOperation& other) const {
    HNURLConnectionOperation::copySettingsTo(other);
    // The serializer is copied so that the two operations do not share one object; a target of
    // another kind receives only the base settings.
    if (auto* http = dynamic_cast<HNHTTPRequestOperation*>(&other))
        http->setResponseSerializer(responseSerializer()->copy());
}

std::shared_ptr<HNHTTPRequestOperation> HNHTTPRequestOperation::copyOperation() const {
    // The cast is unchecked and relies on copy() returning this class, so an override of
    // makeOperation() in a subclass must keep returning an HNHTTPRequestOperation.
    return std::static_pointer_cast<HNHTTPRequestOperation>(copy());
}

void HNHTTPRequestOperation::encodeWithCoder(NSKeyedArchiver& coder) const {
    HNURLConnectionOperation::encodeWithCoder(coder);
    coder.encodeObject(std::static_pointer_cast<const NSCoding>(responseSerializer()),
                       "responseSerializer");
}

bool HNHTTPRequestOperation::initWithCoder(NSKeyedUnarchiver& coder) {
    if (!HNURLConnectionOperation::initWithCoder(coder)) return false;
    // An archive without a serializer still loads and keeps the default one set by the
    // constructor; only a failure in the base class rejects it.
    if (auto serializer = coder.decodeObjectOfClass<HNHTTPResponseSerializer>("responseSerializer"))
        setResponseSerializer(std::move(serializer));
    return true;
}
