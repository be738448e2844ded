/*
 * Reads bytes from memory or from a file, with the stream's status in the base class deciding what
 * each call may do. The factories at the end pick the source; open() takes a new stream to Open,
 * read() carries it on to AtEnd, and close() ends it. A failed stream keeps its Error status
 * through close(). Since open() acts only in the NotOpen status, reading the bytes a second time
 * takes a copy().
 */
#include "platform/urlloading/NSInputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/urlloading/detail/PosixError.h"

namespace {

NSError notOpenError() {
    return NSError::withDescription(NSPOSIXErrorDomain, EBADF, "The stream is not open.");
}

// Reads a copy of some bytes; the status reaches AtEnd as soon as the last byte is
// read, as the platform's data streams do.
class DataInputStream final : public NSInputStream {
public:
    explicit DataInputStream(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

    void open() override {
        if (streamStatus() != NSStreamStatusNotOpen) return;
        // Empty data has no last byte whose reading could end the stream, so it starts at the end
        // and the first read returns 0.
        setStatus(data_->empty() ? NSStreamStatusAtEnd : NSStreamStatusOpen);
    }
    void close() override {
        if (!hasFailed()) setStatus(NSStreamStatusClosed);
    }
    NSInteger read(uint8_t* buffer, uint64_t maxLength) override {
        const NSStreamStatus status = streamStatus();
        if (status == NSStreamStatusAtEnd) return 0;
        if (status != NSStreamStatusOpen) return -1;
        // Clamped to what is left: with 10 bytes held and 8 already read, a request for 8 returns
        // 2 and moves the stream to AtEnd, so the next read returns 0.
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(maxLength, data_->length() - position_));
        if (n > 0) std::memcpy(buffer, data_->bytes() + position_, n);
        position_ += n;
        if (position_ == data_->length()) setStatus(NSStreamStatusAtEnd);
        return static_cast<NSInteger>(n);
    }
    bool hasBytesAvailable() const override {
        return streamStatus() == NSStreamStatusOpen && position_ < data_->length();
    }
    // Points at the unread bytes without moving position_, so a later read() delivers the same
    // bytes again.
    bool getBuffer(const uint8_t** buffer, uint64_t* length) override {
        if (streamStatus() != NSStreamStatusOpen) return false;
        *buffer = data_->bytes() + position_;
        *length = data_->length() - position_;
        return true;
    }
    std::shared_ptr<NSInputStream> copy() const override {
        return std::make_shared<DataInputStream>(data_);
    }

private:
    std::shared_ptr<const Data> data_;
    size_t position_ = 0;
};

class FileInputStream final : public NSInputStream {
public:
    explicit FileInputStream(std::string path) : path_(std::move(path)) {}

    void open() override {
        if (streamStatus() != NSStreamStatusNotOpen) return;
        fd_.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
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
    NSInteger read(uint8_t* buffer, uint64_t maxLength) override {
        const NSStreamStatus status = streamStatus();
        if (status == NSStreamStatusAtEnd) return 0;
        if (status != NSStreamStatusOpen) {
            // Reading before open() leaves a lasting error: the status becomes Error, and a later
            // open() does nothing. After close() a read returns -1 without recording an error.
            if (status == NSStreamStatusNotOpen) failWithError(notOpenError());
            return -1;
        }
        ssize_t n;
        // A signal can interrupt the call before a byte is read; that is no failure, so the read
        // is tried again. The cap keeps the count within what ssize_t can hold.
        do {
            n = ::read(fd_.get(), buffer,
                       static_cast<size_t>(std::min<uint64_t>(maxLength, SSIZE_MAX)));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            failWithError(posixError(errno, path_));
            return -1;
        }
        if (n == 0) setStatus(NSStreamStatusAtEnd);
        offset_ += n;
        return n;
    }
    bool hasBytesAvailable() const override { return streamStatus() == NSStreamStatusOpen; }
    Value propertyForKey(std::string_view key) const override {
        if (key == NSStreamFileCurrentOffsetKey) return Value(offset_);
        return Value();
    }
    std::shared_ptr<NSInputStream> copy() const override {
        return std::make_shared<FileInputStream>(path_);
    }

private:
    std::string path_;
    UniqueFd fd_;
    int64_t offset_ = 0;
};

}  // namespace

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithData(Data data) {
    return inputStreamWithSharedData(std::make_shared<const Data>(std::move(data)));
}

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithSharedData(
    std::shared_ptr<const Data> data) {
    if (!data) data = std::make_shared<const Data>();
    return std::make_shared<DataInputStream>(std::move(data));
}

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithFileAtPath(std::string path) {
    return std::make_shared<FileInputStream>(std::move(path));
}

bool NSInputStream::getBuffer(const uint8_t**, uint64_t*) { return false; }

bool NSInputStream::readAll(Data* out, NSError* error) {
    uint8_t buffer[16384];
    // The stream must be open already. 40000 bytes in memory arrive as 16384, 16384 and 7232, and
    // a fourth read returns 0. Bytes appended before a failure stay in out.
    for (;;) {
        const NSInteger n = read(buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            // A read can be refused without an error having been kept, as on a closed stream; the
            // caller then gets the not-open error.
            if (error) *error = streamError().value_or(notOpenError());
            return false;
        }
        out->appendBytes(buffer, static_cast<size_t>(n));
    }
}
