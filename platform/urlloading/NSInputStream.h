#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/urlloading/NSStream.h"

// A stream to read bytes from: the bytes of a Data, the bytes of a file, or a
// source of its own (subclass and override open, close, read, hasBytesAvailable and,
// when it can start over, copy). Request bodies that are streams are read by the
// loader through read() until it returns 0.
class NSInputStream : public NSStream {
public:
    // A stream over a copy of the bytes.
    static std::shared_ptr<NSInputStream> inputStreamWithData(Data data);
    // A stream over bytes shared with the caller, so that large data is not copied to
    // be read; null reads as no bytes.
    static std::shared_ptr<NSInputStream> inputStreamWithSharedData(
        std::shared_ptr<const Data> data);
    // A stream over the file; a file that cannot be opened puts the stream into
    // NSStreamStatusError (NSPOSIXErrorDomain, the errno) when it is opened.
    static std::shared_ptr<NSInputStream> inputStreamWithFileAtPath(std::string path);

    // Reads up to maxLength bytes into buffer: the count read, 0 at the end, -1 on
    // an error (streamError() then tells which) or when the stream is not open.
    virtual NSInteger read(uint8_t* buffer, uint64_t maxLength) = 0;
    // Whether a read might deliver bytes now (true also when that is not known).
    virtual bool hasBytesAvailable() const = 0;
    // Direct access to the stream's buffer; false when it offers none (the default).
    virtual bool getBuffer(const uint8_t** buffer, uint64_t* length);

    // A fresh stream over the same bytes, positioned at the start, or nullptr when
    // this stream cannot start over (a source that is read once).
    virtual std::shared_ptr<NSInputStream> copy() const { return nullptr; }

    // Reads everything that is left; false (with the error) when a read fails.
    // For tests and small bodies.
    bool readAll(Data* out, NSError* error = nullptr);

protected:
    NSInputStream() = default;
};
