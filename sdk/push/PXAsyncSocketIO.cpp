// The socket's read and write queues.
//
// Reads and writes wait in their queues and run one at a time each, in order, on the
// socket queue; a read and a write run independently of each other.
//  (1) A packet becomes current only on a connected socket (maybeDequeueRead/Write), so
//      packets queued while connecting start, with their time-outs, once connected.
//  (2) Reading goes through the pre-buffer first: bytes read beyond what a read needed
//      wait there for the next read, which takes them without touching the descriptor.
//      From the descriptor, a read asks for what the read source last reported
//      (socketFDBytesAvailable_), straight into the packet's buffer when it has room.
//  (3) The read source is suspended whenever it would fire with no read to serve, and the
//      write source whenever the descriptor can take bytes but there is nothing to write;
//      each is resumed only when the socket must wait (flags_ records which is which).
//  (4) After the peer's end of stream, queued reads are still served from the pre-buffer;
//      once it is empty the socket closes, unless the connection stays half-open.
//  (5) A time-out pauses its side and asks the delegate; reads (writes) stay paused until
//      the answer comes back to the socket queue.
//  (6) The start of TLS stops each queue as it reaches the head; until the handshake is
//      done the sources drive the handshake instead of reads and writes
//      (PXAsyncSocketTLS.cpp).
//  (7) Through TLS, a write the engine could not send at once stays in the engine;
//      sslWriteCachedLength_ remembers its length, counted when a later call sends it.
//  (8) Through TLS, a pass may fill what it asked for while the engine (or its pre-buffer)
//      still holds bytes taken from the descriptor; the read goes on with those at once,
//      since the descriptor may have nothing left to wake the read source.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSource.h"
#include "platform/urlloading/SSLContext.h"
#include "sdk/push/PXAsyncSocket.h"
#include "sdk/push/PXAsyncSocketPackets.h"
#include "sdk/push/detail/PXAsyncSocketSupport.h"

using namespace PXAsyncSocketSupport;

// ---- queueing ----

void PXAsyncSocket::queueRead(std::shared_ptr<PXAsyncReadPacket> packet) {
    socketQueue_->async([this, self = shared_from_this(), packet = std::move(packet)] {
        if (!(flags_ & kSocketStarted) || (flags_ & kForbidReadsWrites)) return;
        readQueue_.push_back(packet);
        maybeDequeueRead();
    });
}

void PXAsyncSocket::readDataWithTimeout(NSTimeInterval timeout, int64_t tag) {
    readDataWithTimeout(timeout, nullptr, 0, 0, tag);
}

void PXAsyncSocket::readDataWithTimeout(NSTimeInterval timeout, std::shared_ptr<Data> buffer,
                                        size_t offset, int64_t tag) {
    readDataWithTimeout(timeout, std::move(buffer), offset, 0, tag);
}

void PXAsyncSocket::readDataWithTimeout(NSTimeInterval timeout, std::shared_ptr<Data> buffer,
                                        size_t offset, size_t maxLength, int64_t tag) {
    if (offset > (buffer ? buffer->length() : 0)) return;
    queueRead(std::make_shared<PXAsyncReadPacket>(std::move(buffer), offset, 0, timeout, maxLength,
                                                  std::nullopt, tag));
}

void PXAsyncSocket::readDataToLength(size_t length, NSTimeInterval timeout, int64_t tag) {
    readDataToLength(length, timeout, nullptr, 0, tag);
}

void PXAsyncSocket::readDataToLength(size_t length, NSTimeInterval timeout,
                                     std::shared_ptr<Data> buffer, size_t offset, int64_t tag) {
    if (length == 0) return;
    if (offset > (buffer ? buffer->length() : 0)) return;
    queueRead(std::make_shared<PXAsyncReadPacket>(std::move(buffer), offset, length, timeout, 0,
                                                  std::nullopt, tag));
}

void PXAsyncSocket::readDataToData(const Data& terminator, NSTimeInterval timeout, int64_t tag) {
    readDataToData(terminator, timeout, nullptr, 0, 0, tag);
}

void PXAsyncSocket::readDataToData(const Data& terminator, NSTimeInterval timeout, size_t maxLength,
                                   int64_t tag) {
    readDataToData(terminator, timeout, nullptr, 0, maxLength, tag);
}

void PXAsyncSocket::readDataToData(const Data& terminator, NSTimeInterval timeout,
                                   std::shared_ptr<Data> buffer, size_t offset, int64_t tag) {
    readDataToData(terminator, timeout, std::move(buffer), offset, 0, tag);
}

void PXAsyncSocket::readDataToData(const Data& terminator, NSTimeInterval timeout,
                                   std::shared_ptr<Data> buffer, size_t offset, size_t maxLength,
                                   int64_t tag) {
    if (terminator.empty()) return;
    if (offset > (buffer ? buffer->length() : 0)) return;
    if (maxLength > 0 && maxLength < terminator.length()) return;
    queueRead(std::make_shared<PXAsyncReadPacket>(std::move(buffer), offset, 0, timeout, maxLength,
                                                  terminator, tag));
}

void PXAsyncSocket::writeData(Data data, NSTimeInterval timeout, int64_t tag) {
    if (data.empty()) return;
    writeData(std::make_shared<const Data>(std::move(data)), timeout, tag);
}

void PXAsyncSocket::writeData(std::shared_ptr<const Data> data, NSTimeInterval timeout,
                              int64_t tag) {
    if (!data || data->empty()) return;
    auto packet = std::make_shared<PXAsyncWritePacket>(std::move(data), timeout, tag);
    socketQueue_->async([this, self = shared_from_this(), packet = std::move(packet)] {
        if (!(flags_ & kSocketStarted) || (flags_ & kForbidReadsWrites)) return;
        writeQueue_.push_back(packet);
        maybeDequeueWrite();
    });
}

float PXAsyncSocket::progressOfReadReturningTag(int64_t* tag, uint64_t* done,
                                                uint64_t* total) const {
    float result = NAN;
    int64_t t = 0;
    uint64_t d = 0, n = 0;
    performSync([&] {
        if (!currentRead_) return;
        t = currentRead_->tag;
        d = currentRead_->bytesDone;
        n = currentRead_->readLength;
        result = n > 0 ? float(double(d) / double(n)) : 1.0f;
    });
    if (tag) *tag = t;
    if (done) *done = d;
    if (total) *total = n;
    return result;
}

float PXAsyncSocket::progressOfWriteReturningTag(int64_t* tag, uint64_t* done,
                                                 uint64_t* total) const {
    float result = NAN;
    int64_t t = 0;
    uint64_t d = 0, n = 0;
    performSync([&] {
        if (!currentWrite_) return;
        t = currentWrite_->tag;
        d = currentWrite_->bytesDone;
        n = currentWrite_->buffer->length();
        result = float(double(d) / double(n));
    });
    if (tag) *tag = t;
    if (done) *done = d;
    if (total) *total = n;
    return result;
}

// ---- sources ----

void PXAsyncSocket::suspendReadSource() {
    if (!readSource_ || (flags_ & kReadSourceSuspended)) return;
    readSource_->suspend();
    flags_ |= kReadSourceSuspended;
}

void PXAsyncSocket::resumeReadSource() {
    if (!readSource_ || !(flags_ & kReadSourceSuspended)) return;
    readSource_->resume();
    flags_ &= ~kReadSourceSuspended;
}

void PXAsyncSocket::suspendWriteSource() {
    if (!writeSource_ || (flags_ & kWriteSourceSuspended)) return;
    writeSource_->suspend();
    flags_ |= kWriteSourceSuspended;
}

void PXAsyncSocket::resumeWriteSource() {
    if (!writeSource_ || !(flags_ & kWriteSourceSuspended)) return;
    writeSource_->resume();
    flags_ &= ~kWriteSourceSuspended;
}

// ---- reading ----

void PXAsyncSocket::maybeDequeueRead() {  // (1)
    if (currentRead_ || (flags_ & kStartingReadTLS) || !(flags_ & kConnected)) return;
    if (!readQueue_.empty()) {
        std::shared_ptr<PXAsyncPacket> head = readQueue_.front();
        readQueue_.pop_front();
        if (head->kind == PXAsyncPacket::Kind::Special) {  // (6)
            flags_ |= kStartingReadTLS;
            tlsPacket_ = std::static_pointer_cast<PXAsyncSpecialPacket>(head);
            if (flags_ & kStartingWriteTLS) sslStartTLS();
            return;
        }
        currentRead_ = std::static_pointer_cast<PXAsyncReadPacket>(head);
        if (currentRead_->timeout >= 0) {
            readTimer_ = startTimer(currentRead_->timeout, &PXAsyncSocket::doReadTimeout);
        }
        doReadData();
    } else if (flags_ & kDisconnectAfterReads) {
        maybeClose();
    } else if (flags_ & kSocketSecure) {
        // Nothing to read: decrypt what has come, then wait for more.
        flushSSLBuffers();
        if (preBuffer_.availableBytes() == 0) resumeReadSource();
    }
}

// What one pass of doReadData has done so far, and how it ends.
struct PXAsyncSocket::ReadPass {
    bool done = false;
    bool socketEOF = false;
    bool waiting = false;  // the descriptor has nothing more for now
    std::optional<NSError> error;
    size_t totalBytesReadForCurrentRead = 0;
};

void PXAsyncSocket::doReadData() {
    if (flags_ & kStartingReadTLS) {  // (6)
        if ((flags_ & kStartingWriteTLS) && sslContext_ && !(flags_ & kAwaitingTrustVerdict)) {
            sslContinueHandshake();
        } else {
            suspendReadSource();
        }
        return;
    }
    const bool secure = flags_ & kSocketSecure;
    if (!currentRead_ || (flags_ & kReadsPaused)) {
        // (3) Nothing to serve: stop the source from firing for bytes nobody wants yet.
        if (secure) flushSSLBuffers();
        if (socketFDBytesAvailable_ > 0) suspendReadSource();
        return;
    }
    PXAsyncReadPacket& read = *currentRead_;
    const uint64_t estimatedBytesAvailable = secure ? sslBytesAvailable() : socketFDBytesAvailable_;
    const bool hasBytesAvailable = estimatedBytesAvailable > 0;
    if (!hasBytesAvailable && preBuffer_.availableBytes() == 0) {
        resumeReadSource();
        return;
    }

    ReadPass pass;
    pass.socketEOF = flags_ & kSocketHasReadEOF;
    pass.waiting = !hasBytesAvailable;

    // (2) The pre-buffer first, then the descriptor.
    if (preBuffer_.availableBytes() > 0) readFromPreBuffer(read, pass);
    if (!pass.done && !pass.error && !pass.socketEOF && hasBytesAvailable) {
        readFromDescriptor(read, estimatedBytesAvailable, pass);
    }

    // An available-data read is done with whatever it took from the pre-buffer.
    if (!pass.done && read.readLength == 0 && !read.isTermRead() &&
        pass.totalBytesReadForCurrentRead > 0) {
        pass.done = true;
    }

    if (pass.done) {
        completeCurrentRead();
        if (!pass.error && (!pass.socketEOF || preBuffer_.availableBytes() > 0)) maybeDequeueRead();
    } else if (pass.totalBytesReadForCurrentRead > 0) {
        const int64_t tag = read.tag;
        const size_t total = pass.totalBytesReadForCurrentRead;
        notifyDelegate(
            [total, tag](PXAsyncSocketDelegate& d, const std::shared_ptr<PXAsyncSocket>& s) {
                d.socketDidReadPartialDataOfLength(s, total, tag);
            });
    }

    if (pass.error) {
        closeWithError(&*pass.error);
    } else if (pass.socketEOF) {
        doReadEOF();
    } else if (pass.waiting) {
        resumeReadSource();
    } else if (secure && !pass.done && sslBytesAvailable() > socketFDBytesAvailable_) {
        // (8) The engine took more from the descriptor than this pass asked for, and no
        // event of the read source tells of bytes it holds: read on with them.
        socketQueue_->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->doReadData();
        });
    }
}

void PXAsyncSocket::readFromPreBuffer(PXAsyncReadPacket& read, ReadPass& pass) {  // (2)
    size_t bytesToCopy;
    if (read.isTermRead()) {
        bytesToCopy = read.readLengthForTermWithPreBuffer(preBuffer_, &pass.done);
    } else {
        bytesToCopy = read.readLengthForNonTermWithHint(preBuffer_.availableBytes());
    }
    read.ensureCapacityForAdditionalDataOfLength(bytesToCopy);
    std::memcpy(read.writePosition(), preBuffer_.readBuffer(), bytesToCopy);
    preBuffer_.didRead(bytesToCopy);
    read.bytesDone += bytesToCopy;
    pass.totalBytesReadForCurrentRead += bytesToCopy;
    if (read.readLength > 0) {
        pass.done = read.bytesDone == read.readLength;
    } else if (read.isTermRead()) {
        if (!pass.done && read.maxLength > 0 && read.bytesDone >= read.maxLength) {
            pass.error = standardError(PXAsyncSocketReadMaxedOutError);
        }
    } else {
        pass.done = read.maxLength > 0 && read.bytesDone == read.maxLength;
    }
}

void PXAsyncSocket::readFromDescriptor(PXAsyncReadPacket& read, uint64_t estimatedBytesAvailable,
                                       ReadPass& pass) {
    const bool secure = flags_ & kSocketSecure;
    bool readIntoPreBuffer = false;
    size_t bytesToRead;
    if (secure) {
        // Through TLS: ask for a good share more than is known to be there, since
        // the engine's own count includes record overhead.
        const uint64_t defaultLength =
            estimatedBytesAvailable > 32768 ? estimatedBytesAvailable + 16384 : 32768;
        bytesToRead = read.optimalReadLengthWithDefault(static_cast<size_t>(defaultLength),
                                                        &readIntoPreBuffer);
    } else if (read.isTermRead()) {
        bytesToRead = read.readLengthForTermWithHint(socketFDBytesAvailable_, &readIntoPreBuffer);
    } else {
        bytesToRead = read.readLengthForNonTermWithHint(socketFDBytesAvailable_);
    }
    uint8_t* target;
    if (readIntoPreBuffer) {
        preBuffer_.ensureCapacityForWrite(bytesToRead);
        target = preBuffer_.writeBuffer();
    } else {
        read.ensureCapacityForAdditionalDataOfLength(bytesToRead);
        target = read.writePosition();
    }

    size_t bytesRead = 0;
    if (secure) {
        const OSStatus status = sslContext_->read(target, bytesToRead, &bytesRead);
        if (status == errSSLWouldBlock) {
            pass.waiting = true;
        } else if (status == errSSLClosedGraceful || status == errSSLClosedAbort) {
            pass.socketEOF = true;
            sslErrCode_ = status;
        } else if (status != errSecSuccess) {
            pass.error = sslError(status);
        }
    } else if (const ssize_t result = ::read(socketFDOnQueue(), target, bytesToRead); result < 0) {
        if (errno == EAGAIN) {
            pass.waiting = true;
        } else {
            pass.error = errnoError(errno, "Error in read() function");
        }
        socketFDBytesAvailable_ = 0;
    } else if (result == 0) {
        pass.socketEOF = true;
        socketFDBytesAvailable_ = 0;
    } else {
        bytesRead = static_cast<size_t>(result);
        if (bytesRead < bytesToRead) {
            socketFDBytesAvailable_ = 0;
        } else {
            socketFDBytesAvailable_ -= std::min<uint64_t>(bytesRead, socketFDBytesAvailable_);
        }
        if (socketFDBytesAvailable_ == 0) pass.waiting = true;
    }
    if (bytesRead > 0) takeBytesRead(read, target, bytesRead, readIntoPreBuffer, pass);
}

void PXAsyncSocket::takeBytesRead(PXAsyncReadPacket& read, const uint8_t* target, size_t bytesRead,
                                  bool readIntoPreBuffer, ReadPass& pass) {
    if (read.readLength > 0) {
        read.bytesDone += bytesRead;
        pass.totalBytesReadForCurrentRead += bytesRead;
        pass.done = read.bytesDone == read.readLength;
    } else if (read.isTermRead()) {
        if (readIntoPreBuffer) {
            preBuffer_.didWrite(bytesRead);
            const size_t bytesToCopy = read.readLengthForTermWithPreBuffer(preBuffer_, &pass.done);
            read.ensureCapacityForAdditionalDataOfLength(bytesToCopy);
            std::memcpy(read.writePosition(), preBuffer_.readBuffer(), bytesToCopy);
            preBuffer_.didRead(bytesToCopy);
            read.bytesDone += bytesToCopy;
            pass.totalBytesReadForCurrentRead += bytesToCopy;
        } else {
            const int64_t overflow = read.searchForTermAfterPreBuffering(bytesRead);
            size_t counted = bytesRead;
            if (overflow > 0) {  // the bytes after the terminator wait for the next read
                counted = bytesRead - static_cast<size_t>(overflow);
                preBuffer_.ensureCapacityForWrite(static_cast<size_t>(overflow));
                std::memcpy(preBuffer_.writeBuffer(), target + counted,
                            static_cast<size_t>(overflow));
                preBuffer_.didWrite(static_cast<size_t>(overflow));
            }
            pass.done = overflow >= 0;
            read.bytesDone += counted;
            pass.totalBytesReadForCurrentRead += counted;
        }
        if (!pass.done && read.maxLength > 0 && read.bytesDone >= read.maxLength) {
            pass.error = standardError(PXAsyncSocketReadMaxedOutError);
        }
    } else {
        if (readIntoPreBuffer) {  // through TLS: on into the packet
            preBuffer_.didWrite(bytesRead);
            read.ensureCapacityForAdditionalDataOfLength(bytesRead);
            std::memcpy(read.writePosition(), preBuffer_.readBuffer(), bytesRead);
            preBuffer_.didRead(bytesRead);
        }
        read.bytesDone += bytesRead;
        pass.totalBytesReadForCurrentRead += bytesRead;
        pass.done = true;
    }
}

void PXAsyncSocket::doReadEOF() {  // (4)
    flags_ |= kSocketHasReadEOF;
    if (flags_ & kSocketSecure) flushSSLBuffers();
    bool shouldDisconnect = false;
    if (flags_ & (kStartingReadTLS | kStartingWriteTLS)) {
        // The peer went away in the middle of the handshake.
        const NSError error = sslError(errSSLClosedAbort);
        closeWithError(&error);
        return;
    }
    if (flags_ & kReadStreamClosed) {
        suspendReadSource();
    } else if (preBuffer_.availableBytes() > 0) {
        suspendReadSource();  // queued reads may still take the bytes
    } else if (config_ & kAllowHalfDuplexConnection) {
        pollfd pfd{socketFDOnQueue(), POLLOUT, 0};
        ::poll(&pfd, 1, 0);
        if ((pfd.revents & POLLOUT) && !(pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            flags_ |= kReadStreamClosed;
            notifyDelegate([](PXAsyncSocketDelegate& d, const std::shared_ptr<PXAsyncSocket>& s) {
                d.socketDidCloseReadStream(s);
            });
            suspendReadSource();
        } else {
            shouldDisconnect = true;
        }
    } else {
        shouldDisconnect = true;
    }
    if (shouldDisconnect) {
        const NSError error = sslContext_ && sslErrCode_ != 0 && sslErrCode_ != errSSLClosedGraceful
                                  ? sslError(sslErrCode_)
                                  : standardError(PXAsyncSocketClosedError);
        closeWithError(&error);
    }
}

void PXAsyncSocket::completeCurrentRead() {
    PXAsyncReadPacket& read = *currentRead_;
    Data result;
    if (read.bufferOwner) {
        read.buffer->setLength(read.bytesDone);
        result = std::move(*read.buffer);
    } else {
        // The caller's buffer keeps its bytes; it shrinks back to what was read when the
        // read made it grow. The callback gets the read's bytes (Data is a value, so a copy).
        const size_t end = read.startOffset + read.bytesDone;
        if (read.buffer->length() > read.originalBufferLength) {
            read.buffer->setLength(std::max(read.originalBufferLength, end));
        }
        result = Data(read.buffer->bytes() + read.startOffset, read.bytesDone);
    }
    const int64_t tag = read.tag;
    notifyDelegate([result = std::move(result), tag](PXAsyncSocketDelegate& d,
                                                     const std::shared_ptr<PXAsyncSocket>& s) {
        d.socketDidReadData(s, result, tag);
    });
    endCurrentRead();
}

void PXAsyncSocket::endCurrentRead() {
    if (readTimer_) {
        readTimer_->cancel();
        readTimer_.reset();
    }
    currentRead_.reset();
}

// ---- writing ----

void PXAsyncSocket::maybeDequeueWrite() {  // (1)
    if (currentWrite_ || (flags_ & kStartingWriteTLS) || !(flags_ & kConnected)) return;
    if (!writeQueue_.empty()) {
        std::shared_ptr<PXAsyncPacket> head = writeQueue_.front();
        writeQueue_.pop_front();
        if (head->kind == PXAsyncPacket::Kind::Special) {  // (6)
            flags_ |= kStartingWriteTLS;
            tlsPacket_ = std::static_pointer_cast<PXAsyncSpecialPacket>(head);
            if (flags_ & kStartingReadTLS) sslStartTLS();
            return;
        }
        currentWrite_ = std::static_pointer_cast<PXAsyncWritePacket>(head);
        if (currentWrite_->timeout >= 0) {
            writeTimer_ = startTimer(currentWrite_->timeout, &PXAsyncSocket::doWriteTimeout);
        }
        doWriteData();
    } else if (flags_ & kDisconnectAfterWrites) {
        maybeClose();
    }
}

void PXAsyncSocket::doWriteData() {
    if (flags_ & kStartingWriteTLS) {  // (6)
        if (!(flags_ & kSocketCanAcceptBytes)) {
            resumeWriteSource();
        } else if ((flags_ & kStartingReadTLS) && sslContext_ &&
                   !(flags_ & kAwaitingTrustVerdict)) {
            sslContinueHandshake();
        } else {
            suspendWriteSource();
        }
        return;
    }
    if (!currentWrite_ || (flags_ & kWritesPaused)) {
        if (flags_ & kSocketCanAcceptBytes) suspendWriteSource();  // (3)
        return;
    }
    if (!(flags_ & kSocketCanAcceptBytes)) {
        resumeWriteSource();
        return;
    }
    PXAsyncWritePacket& write = *currentWrite_;
    const uint8_t* bytes = write.buffer->bytes() + write.bytesDone;
    const size_t bytesToWrite = write.buffer->length() - write.bytesDone;

    bool waiting = false;
    std::optional<NSError> error;
    size_t bytesWritten = 0;
    if (flags_ & kSocketSecure) {
        // (7) A piece the engine kept last time goes out first; it counts once sent.
        if (sslWriteCachedLength_ > 0) {
            size_t processed = 0;
            const OSStatus status = sslContext_->write(nullptr, 0, &processed);
            if (status == errSecSuccess) {
                bytesWritten = sslWriteCachedLength_;
                sslWriteCachedLength_ = 0;
            } else if (status == errSSLWouldBlock) {
                waiting = true;
            } else {
                error = sslError(status);
            }
        }
        while (!waiting && !error && bytesWritten < bytesToWrite) {
            const size_t piece = std::min<size_t>(bytesToWrite - bytesWritten, 32768);
            size_t processed = 0;
            const OSStatus status = sslContext_->write(bytes + bytesWritten, piece, &processed);
            if (status == errSecSuccess) {
                bytesWritten += piece;
            } else if (status == errSSLWouldBlock) {
                waiting = true;
                sslWriteCachedLength_ = piece;
            } else {
                error = sslError(status);
            }
        }
    } else if (const ssize_t result = ::send(socketFDOnQueue(), bytes, bytesToWrite, MSG_NOSIGNAL);
               result < 0) {  // MSG_NOSIGNAL: a peer that went away gives EPIPE, never SIGPIPE
        if (errno == EAGAIN) {
            waiting = true;
        } else {
            error = errnoError(errno, "Error in write() function");
        }
    } else {
        bytesWritten = static_cast<size_t>(result);
    }

    if (waiting) {
        flags_ &= ~kSocketCanAcceptBytes;
        resumeWriteSource();
    }

    bool done = false;
    if (bytesWritten > 0) {
        write.bytesDone += bytesWritten;
        done = write.bytesDone == write.buffer->length();
    }
    if (done) {
        completeCurrentWrite();
        if (!error) {
            socketQueue_->async([weak = weak_from_this()] {
                if (auto self = weak.lock()) self->maybeDequeueWrite();
            });
        }
    } else {
        if (!waiting && !error) {
            flags_ &= ~kSocketCanAcceptBytes;
            resumeWriteSource();
        }
        if (bytesWritten > 0) {
            const int64_t tag = write.tag;
            notifyDelegate([bytesWritten, tag](PXAsyncSocketDelegate& d,
                                               const std::shared_ptr<PXAsyncSocket>& s) {
                d.socketDidWritePartialDataOfLength(s, bytesWritten, tag);
            });
        }
    }

    if (error) closeWithError(&*error);
}

void PXAsyncSocket::completeCurrentWrite() {
    const int64_t tag = currentWrite_->tag;
    notifyDelegate([tag](PXAsyncSocketDelegate& d, const std::shared_ptr<PXAsyncSocket>& s) {
        d.socketDidWriteDataWithTag(s, tag);
    });
    endCurrentWrite();
}

void PXAsyncSocket::endCurrentWrite() {
    if (writeTimer_) {
        writeTimer_->cancel();
        writeTimer_.reset();
    }
    currentWrite_.reset();
}

// ---- time-outs ----

void PXAsyncSocket::doTimeout(bool reading) {  // (5)
    flags_ |= reading ? kReadsPaused : kWritesPaused;
    std::shared_ptr<PXAsyncPacket> packet;
    if (reading) {
        packet = currentRead_;
    } else {
        packet = currentWrite_;
    }
    auto delegate = delegate_.lock();
    if (!packet || !delegate || !delegateQueue_) {
        doTimeoutWithExtension(reading, packet, 0);
        return;
    }
    auto self = shared_from_this();
    delegateQueue_->async([delegate, self, reading, packet, tag = packet->tag,
                           elapsed = packet->timeout, bytesDone = packet->bytesDone] {
        const NSTimeInterval extension =
            reading ? delegate->socketShouldTimeoutReadWithTag(self, tag, elapsed, bytesDone)
                    : delegate->socketShouldTimeoutWriteWithTag(self, tag, elapsed, bytesDone);
        self->socketQueue_->async([self, reading, packet, extension] {
            self->doTimeoutWithExtension(reading, packet, extension);
        });
    });
}

void PXAsyncSocket::doTimeoutWithExtension(bool reading,
                                           const std::shared_ptr<PXAsyncPacket>& packet,
                                           NSTimeInterval extension) {
    // The answer counts only for the packet that asked (the socket may have closed and
    // connected again meanwhile).
    const PXAsyncPacket* current =
        reading ? static_cast<const PXAsyncPacket*>(currentRead_.get()) : currentWrite_.get();
    if (!current || current != packet.get()) return;
    if (extension > 0) {
        packet->timeout += extension;
        (reading ? readTimer_ : writeTimer_)->setTimer(timerNanoseconds(extension));
        if (reading) {
            flags_ &= ~kReadsPaused;
            doReadData();
        } else {
            flags_ &= ~kWritesPaused;
            doWriteData();
        }
    } else {
        const NSError error =
            standardError(reading ? PXAsyncSocketReadTimeoutError : PXAsyncSocketWriteTimeoutError);
        closeWithError(&error);
    }
}
