#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

using NSInteger = int64_t;

class NSRunLoop;
class NSStream;

// The life of a stream, numbered as the platform numbers it.
enum NSStreamStatus : uint64_t {
    NSStreamStatusNotOpen = 0,
    NSStreamStatusOpening = 1,
    NSStreamStatusOpen = 2,
    NSStreamStatusReading = 3,
    NSStreamStatusWriting = 4,
    NSStreamStatusAtEnd = 5,
    NSStreamStatusClosed = 6,
    NSStreamStatusError = 7,
};

// Property of a memory output stream: the bytes written so far, as a Data value.
inline constexpr const char* NSStreamDataWrittenToMemoryStreamKey =
    "NSStreamDataWrittenToMemoryStreamKey";
// Property of a file stream: the current offset in the file, as an integer value.
inline constexpr const char* NSStreamFileCurrentOffsetKey = "NSStreamFileCurrentOffsetKey";

// What a stream tells its delegate, with the platform's bit values.
enum NSStreamEvent : uint64_t {
    NSStreamEventNone = 0,
    NSStreamEventOpenCompleted = 1 << 0,
    NSStreamEventHasBytesAvailable = 1 << 1,  // a read that found nothing may go on
    NSStreamEventHasSpaceAvailable = 1 << 2,  // a write that found no space may go on
    NSStreamEventErrorOccurred = 1 << 3,      // the stream failed (streamError() says why)
    NSStreamEventEndEncountered = 1 << 4,
};

// Hears a stream's events, on the run loops the stream is scheduled on.
class NSStreamDelegate {
public:
    virtual ~NSStreamDelegate() = default;
    virtual void streamHandleEvent(const std::shared_ptr<NSStream>& stream,
                                   NSStreamEvent event) = 0;
};

// A one-way stream of bytes, read or written by polling. Its first error is kept and
// ends it: once in NSStreamStatusError a stream refuses every later read or write.
//
// Events: the streams of this kit never stall (a memory or file stream always has
// bytes or space while open), so polling callers need no run loop. A caller that
// finds no bytes or no space (a subclass fed or drained by someone else) waits for
// the stream's event instead of polling again: it sets a delegate and schedules the
// stream on a run loop, and the stream hands each event to the delegate there. A
// subclass that can stall posts NSStreamEventHasBytesAvailable or
// NSStreamEventHasSpaceAvailable (postEvent) when it can go on; every stream posts
// NSStreamEventErrorOccurred when it fails. An unscheduled stream, or one without a
// delegate, delivers nothing. Shared as shared_ptr (events find the stream that way).
//
// Thread: reads, writes, open and close from one thread at a time; a stream may be
// handed from one thread to another (the loader reads request bodies on its own
// thread). The delegate, the schedules and postEvent may be used from any thread.
class NSStream : public std::enable_shared_from_this<NSStream> {
public:
    virtual ~NSStream() = default;
    NSStream(const NSStream&) = delete;
    NSStream& operator=(const NSStream&) = delete;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual NSStreamStatus streamStatus() const { return status_; }
    // The error that ended the stream, or nullopt.
    virtual std::optional<NSError> streamError() const { return error_; }

    // Properties by key; a null value when the stream has none under that key.
    virtual Value propertyForKey(std::string_view key) const;
    // Most properties are read-only: false when the stream did not take it.
    virtual bool setProperty(const Value& value, std::string_view key);

    // The delegate, held weakly.
    void setDelegate(std::weak_ptr<NSStreamDelegate> delegate);
    std::shared_ptr<NSStreamDelegate> delegate() const;
    // Events are delivered on the run loop in the mode (a second schedule in the same
    // loop and mode changes nothing).
    void scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode);
    void removeFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode);

protected:
    NSStream() = default;
    // Hands the event to the delegate on every run loop the stream is scheduled on,
    // asynchronously (never from inside the caller's read or write). Any thread.
    void postEvent(NSStreamEvent event);
    void setStatus(NSStreamStatus status) { status_ = status; }
    // Keeps the first error and moves to NSStreamStatusError.
    void failWithError(NSError error);
    bool hasFailed() const { return status_ == NSStreamStatusError; }

private:
    NSStreamStatus status_ = NSStreamStatusNotOpen;
    std::optional<NSError> error_;

    mutable std::mutex eventsMutex_;  // guards the two below
    std::weak_ptr<NSStreamDelegate> delegate_;
    std::vector<std::pair<std::weak_ptr<NSRunLoop>, std::string>> schedules_;
};
