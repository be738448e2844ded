// TLS on a connected socket, through the kit's TLS engine (SSLContext) over the socket's
// own non-blocking descriptor.
//
//   clear --startTLS--> queued --packet at the head of both queues--> starting
//         --handshake--> secure          (any failure closes the socket)
//
//  (1) startTLS puts one special packet in both queues. Reaching the head of a queue it
//      sets that side's starting bit (kStartingReadTLS, kStartingWriteTLS) and stops the
//      queue; with both bits set the handshake starts, so every read before it has
//      completed and every write before it has been sent.
//  (2) While starting, the read and write sources drive the handshake; the engine's I/O
//      functions resume a source whenever they must wait for it.
//  (3) With manual trust the handshake pauses once the server's certificates are in;
//      the delegate's verdict comes back tagged with stateIndex_, so a verdict for an
//      attempt that has since closed is dropped. Until the verdict the sources do not
//      drive the handshake, so nothing can carry it past the pause without a verdict.
//  (4) The TLS stream pair of the platform does not exist here: asking for it closes.
//  (5) A client always checks the server's certificate for a host name, whatever the
//      settings say: an empty kCFStreamSSLPeerName counts as none, and without one the
//      name is the host the caller gave connectToHost (the name it asked for, not the
//      address it resolved to), or for connectToAddress the address. Only manual trust
//      hands the check to the delegate (which gets the trust made for that name).
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSource.h"
#include "platform/urlloading/SSLContext.h"
#include "sdk/push/PXAsyncSocket.h"
#include "sdk/push/PXAsyncSocketPackets.h"
#include "sdk/push/detail/PXAsyncSocketSupport.h"

using namespace PXAsyncSocketSupport;

namespace {

constexpr const char* kNoTrustCallbackMessage =
    "PXAsyncSocketManuallyEvaluateTrust specified in tlsSettings, but delegate doesn't implement "
    "socket:shouldTrustPeer:";

const std::any* tlsSetting(const PXAsyncSocketTLSSettings& settings, const char* key) {
    auto found = settings.find(key);
    return found == settings.end() ? nullptr : &found->second;
}

// A number (or a boolean) of the settings; none for another kind.
std::optional<double> tlsNumber(const std::any& value) {
    if (const auto* v = std::any_cast<bool>(&value)) return *v ? 1 : 0;
    if (const auto* v = std::any_cast<int>(&value)) return *v;
    if (const auto* v = std::any_cast<int64_t>(&value)) return static_cast<double>(*v);
    if (const auto* v = std::any_cast<double>(&value)) return *v;
    return std::nullopt;
}

bool tlsFlag(const PXAsyncSocketTLSSettings& settings, const char* key) {
    const std::any* value = tlsSetting(settings, key);
    const std::optional<double> number = value ? tlsNumber(*value) : std::nullopt;
    return number && *number != 0;
}

}  // namespace

void PXAsyncSocket::startTLS(PXAsyncSocketTLSSettings settings) {
    auto packet = std::make_shared<PXAsyncSpecialPacket>(std::move(settings));
    performAsync([this, self = shared_from_this(), packet] {
        if (!(flags_ & kSocketStarted) || (flags_ & (kQueuedTLS | kForbidReadsWrites))) return;
        readQueue_.push_back(packet);
        writeQueue_.push_back(packet);
        flags_ |= kQueuedTLS;
        maybeDequeueRead();
        maybeDequeueWrite();
    });
}

std::shared_ptr<SSLContext> PXAsyncSocket::sslContext() const {
    return onSocketQueue() ? sslContext_ : nullptr;
}

void PXAsyncSocket::sslStartTLS() {
    auto close = [this](const std::string& message) {
        const NSError error = otherError(message);
        closeWithError(&error);
    };
    if (!tlsPacket_) return close("Logic error");
    const PXAsyncSocketTLSSettings& settings = tlsPacket_->tlsSettings;
    if (tlsFlag(settings, PXAsyncSocketUseCFStreamForTLS)) {  // (4)
        return close("Error in CFStreamCreatePairWithSocket");
    }

    const bool isServer = tlsFlag(settings, kCFStreamSSLIsServer);
    auto context = SSLContext::create(isServer ? kSSLServerSide : kSSLClientSide, kSSLStreamType);
    if (!context) return close("Error in SSLCreateContext");
    auto readFunc = [this](SSLConnectionRef, void* data, size_t* length) {
        return sslRead(data, length);
    };
    auto writeFunc = [this](SSLConnectionRef, const void* data, size_t* length) {
        return sslWrite(data, length);
    };
    if (context->setIOFuncs(readFunc, writeFunc) != errSecSuccess)
        return close("Error in SSLSetIOFuncs");
    if (context->setConnection(this) != errSecSuccess) return close("Error in SSLSetConnection");

    if (tlsFlag(settings, PXAsyncSocketManuallyEvaluateTrust)) {
        if (isServer) return close("Manual trust validation is not supported for server sockets");
        if (context->setSessionOption(kSSLSessionOptionBreakOnServerAuth, true) != errSecSuccess) {
            return close("Error in SSLSetSessionOption");
        }
    }

    // (5) The peer name.
    std::optional<std::string> peerName;
    if (const std::any* value = tlsSetting(settings, kCFStreamSSLPeerName)) {
        const auto* name = std::any_cast<std::string>(value);
        if (!name) return close("Invalid value for kCFStreamSSLPeerName.");
        if (!name->empty()) peerName = *name;
    }
    if (!peerName && !isServer) {
        peerName =
            connectHostName_ ? connectHostName_ : hostFromAddress(peerAddressOf(socketFDOnQueue()));
        if (!peerName || peerName->empty()) return close("Error in SSLSetPeerDomainName");
    }
    if (peerName && context->setPeerDomainName(*peerName) != errSecSuccess) {
        return close("Error in SSLSetPeerDomainName");
    }

    if (const std::any* value = tlsSetting(settings, kCFStreamSSLCertificates)) {
        const auto* items = std::any_cast<std::vector<std::any>>(value);
        if (!items) return close("Invalid value for kCFStreamSSLCertificates.");
        std::shared_ptr<SecIdentity> identity;
        std::vector<std::shared_ptr<SecCertificate>> chain;
        bool usable = !items->empty();
        for (size_t i = 0; usable && i < items->size(); ++i) {
            if (i == 0) {
                const auto* first = std::any_cast<std::shared_ptr<SecIdentity>>(&(*items)[0]);
                usable = first && *first;
                if (usable) identity = *first;
            } else {
                const auto* next = std::any_cast<std::shared_ptr<SecCertificate>>(&(*items)[i]);
                usable = next && *next;
                if (usable) chain.push_back(*next);
            }
        }
        if (!usable || context->setCertificate(identity, chain) != errSecSuccess) {
            return close("Error in SSLSetCertificate");
        }
    }

    if (const std::any* value = tlsSetting(settings, PXAsyncSocketSSLPeerID)) {
        const auto* peerID = std::any_cast<Data>(value);
        if (!peerID) return close("Invalid value for PXAsyncSocketSSLPeerID.");
        if (context->setPeerID(*peerID) != errSecSuccess) return close("Error in SSLSetPeerID");
    }

    struct VersionSetting {
        const char* key;
        OSStatus (SSLContext::*set)(SSLProtocol);
        const char* setFailure;
    };
    for (const VersionSetting& v :
         {VersionSetting{PXAsyncSocketSSLProtocolVersionMin, &SSLContext::setProtocolVersionMin,
                         "Error in SSLSetProtocolVersionMin"},
          VersionSetting{PXAsyncSocketSSLProtocolVersionMax, &SSLContext::setProtocolVersionMax,
                         "Error in SSLSetProtocolVersionMax"}}) {
        const std::any* value = tlsSetting(settings, v.key);
        if (!value) continue;
        const std::optional<double> number = tlsNumber(*value);
        if (!number) return close(std::string("Invalid value for ") + v.key + ".");
        if (((*context).*v.set)(static_cast<SSLProtocol>(*number)) != errSecSuccess) {
            return close(v.setFailure);
        }
    }

    struct OptionSetting {
        const char* key;
        SSLSessionOption option;
        const char* setFailure;
    };
    for (const OptionSetting& o :
         {OptionSetting{PXAsyncSocketSSLSessionOptionFalseStart, kSSLSessionOptionFalseStart,
                        "Error in SSLSetSessionOption (kSSLSessionOptionFalseStart)"},
          OptionSetting{PXAsyncSocketSSLSessionOptionSendOneByteRecord,
                        kSSLSessionOptionSendOneByteRecord,
                        "Error in SSLSetSessionOption (kSSLSessionOptionSendOneByteRecord)"}}) {
        const std::any* value = tlsSetting(settings, o.key);
        if (!value) continue;
        const std::optional<double> number = tlsNumber(*value);
        if (!number) return close(std::string("Invalid value for ") + o.key + ".");
        if (context->setSessionOption(o.option, *number != 0) != errSecSuccess)
            return close(o.setFailure);
    }

    if (const std::any* value = tlsSetting(settings, PXAsyncSocketSSLCipherSuites)) {
        const auto* items = std::any_cast<std::vector<std::any>>(value);
        if (!items) return close("Invalid value for PXAsyncSocketSSLCipherSuites.");
        std::vector<uint16_t> ciphers;
        for (const std::any& item : *items) {
            if (const std::optional<double> number = tlsNumber(item)) {
                ciphers.push_back(static_cast<uint16_t>(static_cast<int64_t>(*number)));
            }
        }
        if (context->setEnabledCiphers(ciphers) != errSecSuccess)
            return close("Error in SSLSetEnabledCiphers");
    }

    for (const char* refused : {kCFStreamSSLAllowsAnyRoot, kCFStreamSSLAllowsExpiredRoots,
                                kCFStreamSSLValidatesCertificateChain,
                                kCFStreamSSLAllowsExpiredCertificates, kCFStreamSSLLevel}) {
        if (tlsSetting(settings, refused)) {
            return close(std::string("Security option unavailable - ") + refused);
        }
    }

    // Bytes already read from the descriptor belong to the handshake.
    sslPreBuffer_.reset();
    const size_t preBuffered = preBuffer_.availableBytes();
    if (preBuffered > 0) {
        sslPreBuffer_.ensureCapacityForWrite(preBuffered);
        std::memcpy(sslPreBuffer_.writeBuffer(), preBuffer_.readBuffer(), preBuffered);
        sslPreBuffer_.didWrite(preBuffered);
        preBuffer_.didRead(preBuffered);
    }
    sslContext_ = std::move(context);
    sslErrCode_ = 0;
    sslContinueHandshake();
}

void PXAsyncSocket::sslContinueHandshake() {
    if (!sslContext_ || (flags_ & kAwaitingTrustVerdict)) return;  // (3)
    const OSStatus status = sslContext_->handshake();
    if (status == errSSLWouldBlock) return;  // (2) the sources bring the next step
    if (status == errSecSuccess) {
        flags_ &= ~(kStartingReadTLS | kStartingWriteTLS);
        flags_ |= kSocketSecure;
        tlsPacket_.reset();
        notifyDelegate([](PXAsyncSocketDelegate& d, const std::shared_ptr<PXAsyncSocket>& s) {
            d.socketDidSecure(s);
        });
        maybeDequeueRead();
        maybeDequeueWrite();
        return;
    }
    if (status != errSSLPeerAuthCompleted) {
        const NSError error = sslError(status);
        closeWithError(&error);
        return;
    }

    // (3) The server's certificates are in: the delegate judges them.
    std::shared_ptr<SecTrust> trust;
    if (sslContext_->copyPeerTrust(&trust) != errSecSuccess) {
        const NSError error = sslError(status);
        closeWithError(&error);
        return;
    }
    auto delegate = delegate_.lock();
    if (!delegate || !delegateQueue_) {
        const NSError error = otherError(kNoTrustCallbackMessage);
        closeWithError(&error);
        return;
    }
    flags_ |= kAwaitingTrustVerdict;
    suspendReadSource();
    suspendWriteSource();
    const int attempt = stateIndex_;
    std::weak_ptr<PXAsyncSocket> weak = weak_from_this();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto queue = socketQueue_;
    auto completion = [weak, attempt, answered, queue](bool shouldTrust) {
        if (answered->exchange(true)) return;  // one verdict only
        queue->async([weak, attempt, shouldTrust] {
            if (auto self = weak.lock()) self->sslShouldTrustPeer(shouldTrust, attempt);
        });
    };
    delegateQueue_->async([delegate, self = shared_from_this(), trust, completion, attempt, queue] {
        if (delegate->socketDidReceiveTrust(self, trust, completion)) return;
        queue->async([self, attempt] {
            if (attempt != self->stateIndex_) return;
            const NSError error = otherError(kNoTrustCallbackMessage);
            self->closeWithError(&error);
        });
    });
}

void PXAsyncSocket::sslShouldTrustPeer(bool shouldTrust, int attempt) {
    if (attempt != stateIndex_) return;  // (3) an earlier attempt's verdict
    ++stateIndex_;
    flags_ &= ~kAwaitingTrustVerdict;
    if (!shouldTrust) {
        const NSError error = sslError(errSSLPeerBadCert);
        closeWithError(&error);
        return;
    }
    sslContinueHandshake();
    // The sources were held during the wait; the engine resumes them as it must wait.
    if (flags_ & kSocketSecure) return;
    resumeReadSource();
    if (!(flags_ & kSocketCanAcceptBytes)) resumeWriteSource();
}

// ---- the engine's I/O ----

int32_t PXAsyncSocket::sslRead(void* buffer, size_t* length) {
    const size_t wanted = *length;
    *length = 0;
    if (socketFDBytesAvailable_ == 0 && sslPreBuffer_.availableBytes() == 0) {
        resumeReadSource();
        return errSSLWouldBlock;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = std::min(wanted, sslPreBuffer_.availableBytes());
    if (done > 0) {
        std::memcpy(out, sslPreBuffer_.readBuffer(), done);
        sslPreBuffer_.didRead(done);
    }
    bool closed = false;
    if (done < wanted && socketFDBytesAvailable_ > 0) {
        const size_t stillWanted = wanted - done;
        // More readable than wanted: take it all, keep the rest for the next call.
        const bool throughPreBuffer = socketFDBytesAvailable_ > stillWanted;
        const size_t toRead = throughPreBuffer ? socketFDBytesAvailable_ : stillWanted;
        uint8_t* target = out + done;
        if (throughPreBuffer) {
            sslPreBuffer_.ensureCapacityForWrite(toRead);
            target = sslPreBuffer_.writeBuffer();
        }
        const ssize_t result = ::read(socketFDOnQueue(), target, toRead);
        if (result <= 0) {
            closed = result == 0 || errno != EAGAIN;
            socketFDBytesAvailable_ = 0;
        } else {
            const auto bytesRead = static_cast<size_t>(result);
            socketFDBytesAvailable_ -= std::min<uint64_t>(bytesRead, socketFDBytesAvailable_);
            if (throughPreBuffer) {
                sslPreBuffer_.didWrite(bytesRead);
                const size_t taken = std::min(bytesRead, stillWanted);
                std::memcpy(out + done, sslPreBuffer_.readBuffer(), taken);
                sslPreBuffer_.didRead(taken);
                done += taken;
            } else {
                done += bytesRead;
            }
        }
    }
    *length = done;
    if (done == wanted) return errSecSuccess;
    return closed ? errSSLClosedAbort : errSSLWouldBlock;
}

int32_t PXAsyncSocket::sslWrite(const void* buffer, size_t* length) {
    const size_t wanted = *length;
    *length = 0;
    if (!(flags_ & kSocketCanAcceptBytes)) {
        resumeWriteSource();
        return errSSLWouldBlock;
    }
    // MSG_NOSIGNAL: a peer that went away gives EPIPE here, never a SIGPIPE.
    const ssize_t result = ::send(socketFDOnQueue(), buffer, wanted, MSG_NOSIGNAL);
    if (result < 0) {
        const bool wouldBlock = errno == EAGAIN;
        flags_ &= ~kSocketCanAcceptBytes;
        resumeWriteSource();
        return wouldBlock ? errSSLWouldBlock : errSSLClosedAbort;
    }
    *length = static_cast<size_t>(result);
    if (*length == wanted) return errSecSuccess;
    // The descriptor is full: wake up when it takes bytes again.
    flags_ &= ~kSocketCanAcceptBytes;
    resumeWriteSource();
    return errSSLWouldBlock;
}

uint64_t PXAsyncSocket::sslBytesAvailable() const {
    size_t buffered = 0;
    if (sslContext_) sslContext_->getBufferedReadSize(&buffered);
    return socketFDBytesAvailable_ + sslPreBuffer_.availableBytes() + buffered;
}

void PXAsyncSocket::flushSSLBuffers() {
    if (!sslContext_ || !(flags_ & kSocketSecure) || preBuffer_.availableBytes() > 0) return;
    for (uint64_t estimate = sslBytesAvailable(); estimate > 0; estimate = sslBytesAvailable()) {
        preBuffer_.ensureCapacityForWrite(estimate);
        size_t got = 0;
        const OSStatus status = sslContext_->read(preBuffer_.writeBuffer(), estimate, &got);
        preBuffer_.didWrite(got);
        if (status != errSecSuccess) break;
    }
}

void PXAsyncSocket::closeSSL() {
    if (sslContext_) {
        sslContext_->close();
        sslContext_.reset();
    }
    tlsPacket_.reset();
    sslPreBuffer_.reset();
    sslWriteCachedLength_ = 0;
    sslErrCode_ = 0;
}
