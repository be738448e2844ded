/*
 * Writes bytes to memory or to a file, with the base class's status as the gate: open() must come
 * first, and write() returns -1 in any status but Open. Memory takes all the bytes of a write at
 * once, while a file may take fewer. Closing ends the writing but leaves a failed stream in Error,
 * so its error can still be read.
 */
#include "platform/urlloading/NSOutputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/urlloading/detail/PosixError.h"

namespace {

class MemoryOutputStream final : public NSOutputStream {
public:
    void open() override {
        if (streamStatus() == NSStreamStatusNotOpen) setStatus(NSStreamStatusOpen);
    }
    void close() override {
        if (!hasFailed()) setStatus(NSStreamStatusClosed);
    }
    NSInteger write(const uint8_t* buffer, uint64_t length) override {
        if (streamStatus() != NSStreamStatusOpen) return -1;
        data_.appendBytes(buffer, static_cast<size_t>(length));
        return static_cast<NSInteger>(length);
    }
    bool hasSpaceAvailable() const override { return streamStatus() == NSStreamStatusOpen; }
    Value propertyForKey(std::string_view key) const override {
        if (key == NSStreamDataWrittenToMemoryStreamKey) return Value(data_);
        return Value();
    }

private:
    Data data_;
};

class FileOutputStream final : public NSOutputStream {
public:
    FileOutputStream(std::string path, bool append) : path_(std::move(path)), append_(append) {}

    void open() override {
        if (streamStatus() != NSStreamStatusNotOpen) return;
        // An existing file is emptied here, at open(), and not when the stream is made. With
        // O_APPEND the system places each write at the file's end as it is at that moment.
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC);
        fd_.reset(::open(path_.c_str(), flags, 0644));
        if (!fd_.valid()) {
            failWithError(posixError(errno, path_));
            return;
        }
        setStatus(NSStreamStatusOpen);
    }
    void close() override {
        fd_.reset();
        if (!hasFailed()) setStatus(NSStreamStatusClosed);
    }
    NSInteger write(const uint8_t* buffer, uint64_t length) override {
        if (streamStatus() != NSStreamStatusOpen) return -1;
        ssize_t n;
        // Only an interrupted call is repeated. A short write is returned as it is, so the caller
        // must offer the remaining bytes again.
        do {
            n = ::write(fd_.get(), buffer,
                        static_cast<size_t>(std::min<uint64_t>(length, SSIZE_MAX)));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            // The error is built from errno before the descriptor is closed, since closing may
            // change errno. Without a descriptor the offset property reads as null from here on.
            failWithError(posixError(errno, path_));
            fd_.reset();
            return -1;
        }
        return n;
    }
    bool hasSpaceAvailable() const override { return streamStatus() == NSStreamStatusOpen; }
    // NSStreamFileCurrentOffsetKey: where the next write goes (for an appending
    // stream the end of the file, which an O_APPEND descriptor's offset does not tell
    // before its first write).
    Value propertyForKey(std::string_view key) const override {
        if (key != NSStreamFileCurrentOffsetKey || !fd_.valid()) return Value();
        if (append_) {
            struct stat info;
            // For a file of 100 bytes opened to append, the size gives 100 where the descriptor's
            // own offset would still be 0.
            if (::fstat(fd_.get(), &info) == 0) return Value(static_cast<int64_t>(info.st_size));
            return Value();
        }
        const off_t offset = ::lseek(fd_.get(), 0, SEEK_CUR);
        return offset >= 0 ? Value(static_cast<int64_t>(offset)) : Value();
    }

private:
    std::string path_;
    bool append_;
    UniqueFd fd_;
};

}  // namespace

std::shared_ptr<NSOutputStream> NSOutputStream::outputStreamToMemory() {
    return std::make_shared<MemoryOutputStream>();
}

std::shared_ptr<NSOutputStream> NSOutputStream::outputStreamToFileAtPath(std::string path,
                                                                         bool append) {
    return std::make_shared<FileOutputStream>(std::move(path), append);
}
