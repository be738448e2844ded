#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/urlloading/NSStream.h"

// A stream to write bytes to: memory (read back through the property
// NSStreamDataWrittenToMemoryStreamKey, also after close) or a file (from its start
// or appended). A failed write fails every later one.
class NSOutputStream : public NSStream {
public:
    static std::shared_ptr<NSOutputStream> outputStreamToMemory();
    // The file is created when missing; append keeps what it holds.
    static std::shared_ptr<NSOutputStream> outputStreamToFileAtPath(std::string path, bool append);

    // Writes up to length bytes: the count written, or -1 on an error or when the
    // stream is not open.
    virtual NSInteger write(const uint8_t* buffer, uint64_t length) = 0;
    // Whether a write would take bytes now.
    virtual bool hasSpaceAvailable() const = 0;

protected:
    NSOutputStream() = default;
};
