#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

using NSInteger = int64_t;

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

// A one-way stream of bytes, read or written by polling: streams here raise no
// events, so a stream needs no run loop. Its first error is kept and ends it: once
// in NSStreamStatusError a stream refuses every later read or write.
//
// Thread: one thread at a time; a stream may be handed from one thread to another
// (the loader reads request bodies on its own thread).
class NSStream {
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

protected:
    NSStream() = default;
    void setStatus(NSStreamStatus status) { status_ = status; }
    // Keeps the first error and moves to NSStreamStatusError.
    void failWithError(NSError error);
    bool hasFailed() const { return status_ == NSStreamStatusError; }

private:
    NSStreamStatus status_ = NSStreamStatusNotOpen;
    std::optional<NSError> error_;
};
