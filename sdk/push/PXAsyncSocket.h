#pragma once

#include <netinet/in.h>

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "sdk/push/PXAsyncSocketError.h"
#include "sdk/push/PXAsyncSocketPreBuffer.h"
#include "sdk/push/PXAsyncSocketTLSSettings.h"

class DispatchQueue;
class DispatchSource;
class NSInputStream;
class NSOutputStream;
class PXAsyncSocket;
class PXAsyncPacket;
class PXAsyncReadPacket;
class PXAsyncWritePacket;
class PXAsyncSpecialPacket;
class SecTrust;
class SSLContext;

// What a socket tells its delegate. Every method is optional; each call arrives
// asynchronously on the socket's delegate queue, in the order the socket produced them,
// and never inside a socket operation. The socket argument is null only in the
// disconnect call of a socket being destroyed.
class PXAsyncSocketDelegate {
public:
    virtual ~PXAsyncSocketDelegate() = default;

    // The connection is established; host and port are the peer's.
    virtual void socketDidConnectToHost(const std::shared_ptr<PXAsyncSocket>& /*sock*/,
                                        const std::string& /*host*/, uint16_t /*port*/) {}
    // A started socket closed: error is null for a local disconnect. Exactly once per
    // start; the packets still queued were dropped without their callbacks.
    virtual void socketDidDisconnect(const std::shared_ptr<PXAsyncSocket>& /*sock*/,
                                     const NSError* /*error*/) {}
    // A read completed with its bytes.
    virtual void socketDidReadData(const std::shared_ptr<PXAsyncSocket>& /*sock*/,
                                   const Data& /*data*/, int64_t /*tag*/) {}
    // A fixed-length or terminator read took bytes without completing (this pass's count).
    virtual void socketDidReadPartialDataOfLength(const std::shared_ptr<PXAsyncSocket>& /*sock*/,
                                                  size_t /*partialLength*/, int64_t /*tag*/) {}
    virtual void socketDidWriteDataWithTag(const std::shared_ptr<PXAsyncSocket>& /*sock*/,
                                           int64_t /*tag*/) {}
    virtual void socketDidWritePartialDataOfLength(const std::shared_ptr<PXAsyncSocket>& /*sock*/,
                                                   size_t /*partialLength*/, int64_t /*tag*/) {}
    // The current read's (write's) time-out passed; elapsed is its time-out so far. Answer
    // the seconds to add, or 0 or less to close the socket with the time-out error.
    // Reads (writes) wait for the answer.
    virtual NSTimeInterval socketShouldTimeoutReadWithTag(
        const std::shared_ptr<PXAsyncSocket>& /*sock*/, int64_t /*tag*/, NSTimeInterval /*elapsed*/,
        size_t /*bytesDone*/) {
        return 0;
    }
    virtual NSTimeInterval socketShouldTimeoutWriteWithTag(
        const std::shared_ptr<PXAsyncSocket>& /*sock*/, int64_t /*tag*/, NSTimeInterval /*elapsed*/,
        size_t /*bytesDone*/) {
        return 0;
    }
    // The peer ended its stream and the connection stays half-open (only when
    // autoDisconnectOnClosedReadStream is off): writes go on.
    virtual void socketDidCloseReadStream(const std::shared_ptr<PXAsyncSocket>& /*sock*/) {}

    // TLS: the handshake succeeded; reads and writes queued after startTLS go on.
    virtual void socketDidSecure(const std::shared_ptr<PXAsyncSocket>& /*sock*/) {}
    // TLS with PXAsyncSocketManuallyEvaluateTrust: judge the server's trust and call
    // completionHandler once with the verdict (any thread; later calls are ignored). Answer
    // true when judging; the default answers false, and the socket then closes.
    virtual bool socketDidReceiveTrust(
        const std::shared_ptr<PXAsyncSocket>& /*sock*/, const std::shared_ptr<SecTrust>& /*trust*/,
        std::function<void(bool shouldTrustPeer)> /*completionHandler*/) {
        return false;
    }

    // Listening: asked before an accepted connection becomes a socket, for the socket
    // queue it should run on (address: the peer's, in the library's layout); null makes
    // a new serial queue.
    virtual std::shared_ptr<DispatchQueue> newSocketQueueForConnectionFromAddress(
        const Data& /*address*/, const std::shared_ptr<PXAsyncSocket>& /*sock*/) {
        return nullptr;
    }
    // Listening: a connection was accepted as newSocket, already connected, with the
    // listening socket's delegate and delegate queue. Keep newSocket: nothing else does.
    virtual void socketDidAcceptNewSocket(const std::shared_ptr<PXAsyncSocket>& /*sock*/,
                                          const std::shared_ptr<PXAsyncSocket>& /*newSocket*/) {}
};

// The push library's TCP socket: connects to a host, queues reads and writes with tags
// and time-outs, and reports every result to a delegate on the delegate queue.
//
// Queues: all state lives on one serial socket queue. Reads and writes are queued from
// any thread and handed to it asynchronously; the other operations run synchronously on
// it, or at once when the caller is already on it (or on a queue marked with
// markSocketQueueTargetQueue), so a delegate whose queue is the socket queue may call
// them from its callbacks.
// Connecting: the host lookup and the blocking connect run on the default global queue;
// their results carry the attempt's number and are dropped once the attempt ended
// (a time-out, a disconnect). The connected descriptor is non-blocking and watched by
// read and write dispatch sources; time-outs are dispatch timers on the kit's clock.
// Writes never raise SIGPIPE.
// Lifetime: sources, timers and blocks hold the socket weakly, except the callbacks
// on their way to the delegate. Destroying a started socket closes it at once; its
// disconnect callback then carries a null socket. The delegate is held weakly.
// Addresses are Data in the library's socket-address layout: IPv4 16 bytes (length 16,
// family 2, port in network order, address, 8 zero bytes), IPv6 28 bytes (length 28,
// family 30, port, flow info, address, scope id).
// Left out: the platform's stream pair and its VoIP backgrounding (readStream and
// writeStream are null, the backgrounding calls answer false); the peer's end of stream
// arrives through the read source.
class PXAsyncSocket : public std::enable_shared_from_this<PXAsyncSocket> {
public:
    using Block = std::function<void()>;

    // ---- creation ----
    // A null socket queue makes a serial queue labelled "PXAsyncSocket".
    static std::shared_ptr<PXAsyncSocket> initWithDelegate(
        const std::shared_ptr<PXAsyncSocketDelegate>& delegate,
        std::shared_ptr<DispatchQueue> delegateQueue,
        std::shared_ptr<DispatchQueue> socketQueue = nullptr);
    static std::shared_ptr<PXAsyncSocket> initWithSocketQueue(
        std::shared_ptr<DispatchQueue> socketQueue);
    static std::shared_ptr<PXAsyncSocket> init() { return initWithSocketQueue(nullptr); }
    ~PXAsyncSocket();
    PXAsyncSocket(const PXAsyncSocket&) = delete;
    PXAsyncSocket& operator=(const PXAsyncSocket&) = delete;

    // ---- configuration ----
    // Getters are synchronous; setters asynchronous unless named synchronously...
    std::shared_ptr<PXAsyncSocketDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<PXAsyncSocketDelegate>& delegate);
    void synchronouslySetDelegate(const std::shared_ptr<PXAsyncSocketDelegate>& delegate);
    std::shared_ptr<DispatchQueue> delegateQueue() const;
    void setDelegateQueue(std::shared_ptr<DispatchQueue> queue);
    void synchronouslySetDelegateQueue(std::shared_ptr<DispatchQueue> queue);
    // Either out-pointer may be null.
    void getDelegate(std::shared_ptr<PXAsyncSocketDelegate>* delegate,
                     std::shared_ptr<DispatchQueue>* delegateQueue) const;
    void setDelegate(const std::shared_ptr<PXAsyncSocketDelegate>& delegate,
                     std::shared_ptr<DispatchQueue> delegateQueue);
    void synchronouslySetDelegate(const std::shared_ptr<PXAsyncSocketDelegate>& delegate,
                                  std::shared_ptr<DispatchQueue> delegateQueue);

    // Both families are enabled and IPv4 is preferred at creation; closing keeps these.
    bool isIPv4Enabled() const;
    void setIPv4Enabled(bool enabled);
    bool isIPv6Enabled() const;
    void setIPv6Enabled(bool enabled);
    bool isIPv4PreferredOverIPv6() const;
    void setIPv4PreferredOverIPv6(bool preferred);
    // On (the default): the peer's end of stream closes the socket once the bytes read
    // before it are consumed. Off: the connection may stay half-open.
    bool autoDisconnectOnClosedReadStream() const;
    void setAutoDisconnectOnClosedReadStream(bool flag);

    std::any userData() const;
    void setUserData(std::any data);

    // ---- connecting ----
    // Each answers true once the attempt has started (the outcome then comes as
    // socketDidConnectToHost or socketDidDisconnect), or false with *error (when error is
    // not null) and no callback. host: a name or a numeric address; "localhost" and
    // "loopback" need no resolver. interface: empty for none, else a name ("lo") or an
    // address of one of the host's interfaces, optionally followed by ":" and a port, to
    // bind before connecting. A negative time-out means none.
    bool connectToHost(const std::string& host, uint16_t port, NSError* error);
    bool connectToHost(const std::string& host, uint16_t port, NSTimeInterval timeout,
                       NSError* error);
    bool connectToHost(const std::string& host, uint16_t port, const std::string& interface,
                       NSTimeInterval timeout, NSError* error);
    bool connectToAddress(const Data& address, NSError* error);
    bool connectToAddress(const Data& address, NSTimeInterval timeout, NSError* error);
    bool connectToAddress(const Data& address, const std::string& interface, NSTimeInterval timeout,
                          NSError* error);

    // ---- listening ----
    // Each answers true once the socket listens (every accepted connection then comes
    // as socketDidAcceptNewSocket), or false with *error and no callback. interface as
    // for connecting ("" for every interface); port 0 lets the system choose, the same
    // port for both families. disconnect() ends listening.
    bool acceptOnPort(uint16_t port, NSError* error);
    bool acceptOnInterface(const std::string& interface, uint16_t port, NSError* error);

    // ---- disconnecting ----
    // Closes a started socket with no error (synchronous); nothing on one never started.
    void disconnect();
    // Refuse further reads and writes, and close once the queued reads (writes, both)
    // are done. Asynchronous.
    void disconnectAfterReading();
    void disconnectAfterWriting();
    void disconnectAfterReadingAndWriting();

    // ---- state and addresses (synchronous) ----
    bool isDisconnected() const;
    bool isConnected() const;
    // The peer's (own) host and port: from the IPv4 descriptor when there is one, else
    // the IPv6 one; empty or 0 when none.
    std::string connectedHost() const;
    uint16_t connectedPort() const;
    std::string localHost() const;
    uint16_t localPort() const;
    // The same as socket-address bytes (the IPv6 descriptor wins); empty when none.
    Data connectedAddress() const;
    Data localAddress() const;
    bool isIPv4() const;
    bool isIPv6() const;
    bool isSecure() const;
    // One family directly; for the socket queue only.
    std::string connectedHost4() const;
    std::string connectedHost6() const;
    uint16_t connectedPort4() const;
    uint16_t connectedPort6() const;
    std::string localHost4() const;
    std::string localHost6() const;
    uint16_t localPort4() const;
    uint16_t localPort6() const;

    // ---- reading ----
    // Every read completes through socketDidReadData with its tag, in queue order. A
    // negative time-out means none; it starts when the read becomes current. Refused
    // calls (see each) are ignored silently, as are reads on a socket that is not
    // started or refuses reads.
    // With a caller's buffer, the bytes go to buffer at offset (the buffer grows when
    // needed; the caller leaves it alone until the read completes); null means an own
    // buffer. An offset beyond the buffer's length is refused.
    //
    // Whatever is available (at least one byte), at most maxLength when above 0.
    void readDataWithTimeout(NSTimeInterval timeout, int64_t tag);
    void readDataWithTimeout(NSTimeInterval timeout, std::shared_ptr<Data> buffer, size_t offset,
                             int64_t tag);
    void readDataWithTimeout(NSTimeInterval timeout, std::shared_ptr<Data> buffer, size_t offset,
                             size_t maxLength, int64_t tag);
    // Exactly length bytes; length 0 is refused.
    void readDataToLength(size_t length, NSTimeInterval timeout, int64_t tag);
    void readDataToLength(size_t length, NSTimeInterval timeout, std::shared_ptr<Data> buffer,
                          size_t offset, int64_t tag);
    // Up to and including the terminator; an empty terminator is refused, and so is a
    // maxLength above 0 but shorter than the terminator. Reaching maxLength without the
    // terminator closes the socket with PXAsyncSocketReadMaxedOutError.
    void readDataToData(const Data& terminator, NSTimeInterval timeout, int64_t tag);
    void readDataToData(const Data& terminator, NSTimeInterval timeout, size_t maxLength,
                        int64_t tag);
    void readDataToData(const Data& terminator, NSTimeInterval timeout,
                        std::shared_ptr<Data> buffer, size_t offset, int64_t tag);
    void readDataToData(const Data& terminator, NSTimeInterval timeout,
                        std::shared_ptr<Data> buffer, size_t offset, size_t maxLength, int64_t tag);
    // The current read: done ÷ length for a fixed-length read, 1 for the other kinds, NaN
    // when none (tag, done and total then 0). Out-pointers may be null.
    float progressOfReadReturningTag(int64_t* tag, uint64_t* done, uint64_t* total) const;

    // ---- writing ----
    // Queues the bytes; completes through socketDidWriteDataWithTag. Empty data is
    // ignored. The shared form keeps a reference instead of a copy.
    void writeData(Data data, NSTimeInterval timeout, int64_t tag);
    void writeData(std::shared_ptr<const Data> data, NSTimeInterval timeout, int64_t tag);
    float progressOfWriteReturningTag(int64_t* tag, uint64_t* done, uint64_t* total) const;

    // ---- TLS ----
    // Queues the start of TLS after the reads and writes queued so far (which run in the
    // clear); those queued later run through TLS. Asynchronous; ignored on a socket that
    // is not started, refuses reads and writes, or has queued TLS already. Failures close
    // the socket: code 8 for settings it cannot use, kCFStreamErrorDomainSSL with the
    // engine's status for the handshake. A client checks the server's chain against the
    // kit's trust and its name: kCFStreamSSLPeerName when it is not empty, else the host
    // as named to connectToHost, else the numeric address connected to. Only
    // PXAsyncSocketManuallyEvaluateTrust hands that check to the delegate.
    void startTLS(PXAsyncSocketTLSSettings settings = {});

    // ---- the socket queue ----
    // On the socket queue only; elsewhere -1, null or false.
    int socketFD() const;
    int socket4FD() const;
    int socket6FD() const;
    std::shared_ptr<SSLContext> sslContext() const;
    std::shared_ptr<NSInputStream> readStream() const { return nullptr; }
    std::shared_ptr<NSOutputStream> writeStream() const { return nullptr; }
    bool enableBackgroundingOnSocket() { return false; }
    bool enableBackgroundingOnSocketWithCaveat() { return false; }
    // Runs block on the socket queue and waits (at once when already on it).
    void performBlock(const Block& block);
    // Marks (unmarks) a queue whose blocks the caller knows to run only while the socket
    // queue is free, so that synchronous calls from it run at once.
    void markSocketQueueTargetQueue(const std::shared_ptr<DispatchQueue>& queue);
    void unmarkSocketQueueTargetQueue(const std::shared_ptr<DispatchQueue>& queue);

    // ---- class utilities ----
    // The addresses of host with port, IPv4 and IPv6 in resolver order; "localhost" and
    // "loopback" give 127.0.0.1 and ::1 without asking the resolver. nullopt with a
    // kCFStreamErrorDomainNetDB error when the resolver fails or finds nothing.
    static std::optional<std::vector<Data>> lookupHost(const std::string& host, uint16_t port,
                                                       NSError* error);
    // Decoding socket-address bytes (an IPv4 address of at least 16 bytes, an IPv6 one
    // of at least 28): the numeric host (empty when it cannot be written), the port, and
    // the family (2 or 30). Other bytes: nullopt, 0 or false.
    static std::optional<std::string> hostFromAddress(const Data& address);
    static uint16_t portFromAddress(const Data& address);
    static bool getHost(std::string* host, uint16_t* port, const Data& address);
    static bool getHost(std::string* host, uint16_t* port, int* family, const Data& address);
    static bool isIPv4Address(const Data& address);
    static bool isIPv6Address(const Data& address);
    static std::string hostFromSockaddr4(const sockaddr_in* address);
    static std::string hostFromSockaddr6(const sockaddr_in6* address);
    static uint16_t portFromSockaddr4(const sockaddr_in* address);
    static uint16_t portFromSockaddr6(const sockaddr_in6* address);
    // Terminators for readDataToData: "\r\n", "\r", "\n", one zero byte.
    static Data CRLFData();
    static Data CRData();
    static Data LFData();
    static Data ZeroData();

private:
    // State bits of flags_. Closing sets flags_ to 0.
    enum Flag : uint32_t {
        kSocketStarted = 0x1,
        kConnected = 0x2,
        kForbidReadsWrites = 0x4,
        kReadsPaused = 0x8,
        kWritesPaused = 0x10,
        kDisconnectAfterReads = 0x20,
        kDisconnectAfterWrites = 0x40,
        kSocketCanAcceptBytes = 0x80,
        kReadSourceSuspended = 0x100,
        kWriteSourceSuspended = 0x200,
        kQueuedTLS = 0x400,
        kStartingReadTLS = 0x800,
        kStartingWriteTLS = 0x1000,
        kSocketSecure = 0x2000,
        kSocketHasReadEOF = 0x4000,
        kReadStreamClosed = 0x8000,
        kDeallocating = 0x10000,
        // The handshake waits for the delegate's verdict on the server's trust.
        kAwaitingTrustVerdict = 0x100000,
    };
    // Configuration bits of config_; never cleared by closing.
    enum Config : uint16_t {
        kIPv4Disabled = 0x1,
        kIPv6Disabled = 0x2,
        kPreferIPv6 = 0x4,
        kAllowHalfDuplexConnection = 0x8,
    };
    // A connected or connecting descriptor, closed when the last holder lets go: the
    // socket, the blocking connect running on the global queue, and the sources' cancel
    // handlers each hold it, so a descriptor is never closed while another thread may
    // still use its number.
    struct Descriptor {
        explicit Descriptor(int number) : fd(number) {}
        ~Descriptor();
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        const int fd;
    };

    PXAsyncSocket(std::shared_ptr<DispatchQueue> delegateQueue,
                  std::shared_ptr<DispatchQueue> socketQueue);
    bool onSocketQueue() const;
    void performSync(const Block& block) const;
    void performAsync(Block block);
    // What read() answers, read on the socket queue.
    template <class Read>
    auto syncResult(Read read) const {
        decltype(read()) result{};
        performSync([&] { result = read(); });
        return result;
    }
    bool configBitIsSet(uint16_t bit) const;
    void setConfigBit(uint16_t bit, bool set);
    // Dispatches a delegate call to the delegate queue (nothing without a delegate or a
    // delegate queue); the call gets the delegate and this socket (null while being
    // destroyed).
    void notifyDelegate(
        std::function<void(PXAsyncSocketDelegate&, const std::shared_ptr<PXAsyncSocket>&)> call);
    std::shared_ptr<DispatchSource> startTimer(NSTimeInterval timeout,
                                               void (PXAsyncSocket::*fire)());

    // Connection (PXAsyncSocket.cpp).
    bool preConnectWithInterface(const std::string& interface, NSError* error);
    void lookupDidFail(int attempt, const NSError& error);
    void lookupDidSucceed(int attempt, std::optional<Data> address4, std::optional<Data> address6);
    bool connectWithAddress(const std::optional<Data>& address4,
                            const std::optional<Data>& address6, NSError* error);
    void didConnect(int attempt);
    void didNotConnect(int attempt, const NSError& error);
    void startConnectTimeout(NSTimeInterval timeout);
    void doConnectTimeout();
    void endConnectTimeout();
    void setupReadAndWriteSources(int fd);
    // Listening (PXAsyncSocketListen.cpp).
    bool listenOn(const Data& address, NSError* error, std::shared_ptr<Descriptor>* out);
    std::shared_ptr<DispatchSource> makeAcceptSource(const std::shared_ptr<Descriptor>& descriptor);
    bool doAccept(int listenFD);
    // Takes an accepted descriptor as this socket's connection (its socket queue).
    void adoptAcceptedDescriptor(std::shared_ptr<Descriptor> descriptor, bool ipv6);
    void closeWithError(const NSError* error);
    void maybeClose();
    bool isDisconnectedOnQueue() const { return !(flags_ & kSocketStarted); }
    int socketFDOnQueue() const { return socket4FD_ != -1 ? socket4FD_ : socket6FD_; }
    const std::shared_ptr<Descriptor>& descriptorFor(int fd) const;

    // Reading and writing (PXAsyncSocketIO.cpp).
    void queueRead(std::shared_ptr<PXAsyncReadPacket> packet);
    void maybeDequeueRead();
    // Serves the current read from the pre-buffer, then from the descriptor (or TLS).
    void doReadData();
    struct ReadPass;
    void readFromPreBuffer(PXAsyncReadPacket& read, ReadPass& pass);
    void readFromDescriptor(PXAsyncReadPacket& read, uint64_t estimatedBytesAvailable,
                            ReadPass& pass);
    // Counts bytes just read into the packet's buffer (or the pre-buffer, readIntoPreBuffer)
    // for the read, keeping those after a terminator for the next read.
    void takeBytesRead(PXAsyncReadPacket& read, const uint8_t* target, size_t bytesRead,
                       bool readIntoPreBuffer, ReadPass& pass);
    void doReadEOF();
    void completeCurrentRead();
    void endCurrentRead();
    void doReadTimeout() { doTimeout(true); }
    void maybeDequeueWrite();
    void doWriteData();
    void completeCurrentWrite();
    void endCurrentWrite();
    void doWriteTimeout() { doTimeout(false); }
    // The current read's (reading) or write's time-out fired: ask the delegate.
    void doTimeout(bool reading);
    void doTimeoutWithExtension(bool reading, const std::shared_ptr<PXAsyncPacket>& packet,
                                NSTimeInterval extension);
    void suspendReadSource();
    void resumeReadSource();
    void suspendWriteSource();
    void resumeWriteSource();

    // TLS (PXAsyncSocketTLS.cpp).
    void sslStartTLS();
    void sslContinueHandshake();
    void sslShouldTrustPeer(bool shouldTrust, int attempt);
    // The engine's I/O functions: the socket's descriptor, through sslPreBuffer_.
    int32_t sslRead(void* buffer, size_t* length);
    int32_t sslWrite(const void* buffer, size_t* length);
    // Readable bytes through TLS: the descriptor's, sslPreBuffer_'s and the engine's.
    uint64_t sslBytesAvailable() const;
    // With reads idle: decrypts what is readable into the pre-buffer (when it is empty).
    void flushSSLBuffers();
    void closeSSL();

    uint32_t flags_ = 0;
    uint16_t config_ = 0;
    std::weak_ptr<PXAsyncSocketDelegate> delegate_;
    std::shared_ptr<DispatchQueue> delegateQueue_;
    int socket4FD_ = -1;
    int socket6FD_ = -1;
    std::shared_ptr<Descriptor> descriptor4_;
    std::shared_ptr<Descriptor> descriptor6_;
    // Number of the connect attempt; advanced whenever an attempt ends. Results of the
    // lookup, the connect and timers that carry an older number are dropped.
    int stateIndex_ = 0;
    std::optional<Data> connectInterface4_;
    std::optional<Data> connectInterface6_;
    // The host as the caller named it to connectToHost (none after connectToAddress, or
    // for an accepted socket): the name a TLS client checks the server's certificate for.
    std::optional<std::string> connectHostName_;
    std::shared_ptr<DispatchQueue> socketQueue_;
    std::shared_ptr<DispatchSource> accept4Source_;
    std::shared_ptr<DispatchSource> accept6Source_;
    std::shared_ptr<DispatchSource> connectTimer_;
    std::shared_ptr<DispatchSource> readSource_;
    std::shared_ptr<DispatchSource> writeSource_;
    std::shared_ptr<DispatchSource> readTimer_;
    std::shared_ptr<DispatchSource> writeTimer_;
    // Queued packets, in order; the read queue's entries are read packets and the write
    // queue's write packets (a TLS start would stand in both).
    std::deque<std::shared_ptr<PXAsyncPacket>> readQueue_;
    std::deque<std::shared_ptr<PXAsyncPacket>> writeQueue_;
    std::shared_ptr<PXAsyncReadPacket> currentRead_;
    std::shared_ptr<PXAsyncWritePacket> currentWrite_;
    // Bytes the read source last reported as readable.
    uint64_t socketFDBytesAvailable_ = 0;
    // Bytes read but not yet consumed by a read.
    PXAsyncSocketPreBuffer preBuffer_{4096};
    // TLS: the start packet while the handshake runs, the engine, bytes read from the
    // descriptor but not yet taken by the engine, the length of a write the engine kept
    // for later, and the status that ended the stream.
    std::shared_ptr<PXAsyncSpecialPacket> tlsPacket_;
    std::shared_ptr<SSLContext> sslContext_;
    PXAsyncSocketPreBuffer sslPreBuffer_{4096};
    size_t sslWriteCachedLength_ = 0;
    int32_t sslErrCode_ = 0;
    std::any userData_;
};
