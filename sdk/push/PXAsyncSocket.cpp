// The socket's life: creation, configuration, connecting and closing.
//
//   disconnected (flags_ 0) --connect--> started --connected--> started|connected
//         ^                                 |                          |
//         '---------------closeWithError----+--------------------------'
//
//  (1) All state is touched only on the socket queue. Synchronous operations run there
//      through performSync, which runs at once when the caller is already on it.
//  (2) Every connect attempt has a number (stateIndex_). The lookup and the blocking
//      connect run on the global queue and carry the number back; endConnectTimeout()
//      advances it on success, failure, time-out and close, so a late result of an
//      earlier attempt finds a newer number and is dropped.
//  (3) The descriptors are held by Descriptor objects: the socket, the connect running
//      on the global queue and the dispatch sources' cancel handlers each hold one, and
//      the last to let go closes it. Closing therefore never pulls a descriptor number
//      from under a thread that may still use it.
//  (4) closeWithError() is the one way back to disconnected; it tells the delegate only
//      when the socket was started, so every start is answered by exactly one
//      socketDidDisconnect.
//  (5) The connect timer is started before the lookup or the connect is handed to the
//      global queue: a time-out of 0 is then queued on the socket queue ahead of any
//      result of the attempt, and always ends it.
#include "sdk/push/PXAsyncSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSource.h"
#include "platform/foundation/NSThread.h"
#include "sdk/push/PXAsyncSocketPackets.h"
#include "sdk/push/detail/PXAsyncSocketSupport.h"

using namespace PXAsyncSocketSupport;

// Opens TCP connections for a delegate and takes them down again. connectToHost goes through
// lookupHost, lookupDidSucceed and connectWithAddress to didConnect, while connectToAddress joins
// that path at connectWithAddress; a failure after the start ends in closeWithError. Blocking
// calls are made on the global queue and post their results back to the socket queue, which owns
// the flags, descriptors, timer and request queues. The address helpers at the end turn address
// bytes into host text and port numbers and need no socket. This destructor is where a descriptor
// taken over by a Descriptor is closed, so no other code here calls close() on one.
PXAsyncSocket::Descriptor::~Descriptor() { ::close(fd); }

namespace {

// The key under which a socket queue (and queues marked as its targets) carries the
// socket it serves.
const char kSocketQueueKey = 0;

}  // namespace

// ---- creation ----

PXAsyncSocket::PXAsyncSocket(std::shared_ptr<DispatchQueue> delegateQueue,
                             std::shared_ptr<DispatchQueue> socketQueue)
    : delegateQueue_(std::move(delegateQueue)),
      socketQueue_(socketQueue ? std::move(socketQueue) : DispatchQueue::create("PXAsyncSocket")) {
    // The address of kSocketQueueKey is the key; its value plays no part. If two sockets share one
    // queue, the later one overwrites this entry, and the earlier one then still recognises the
    // queue through isCurrent().
    socketQueue_->setSpecific(&kSocketQueueKey, this);
}

// The caller gets the only strong reference. The object has to live in a shared_ptr, because the
// timers, the setters and the callbacks use weak_from_this() or shared_from_this().
std::shared_ptr<PXAsyncSocket> PXAsyncSocket::initWithDelegate(
    const std::shared_ptr<PXAsyncSocketDelegate>& delegate,
    std::shared_ptr<DispatchQueue> delegateQueue, std::shared_ptr<DispatchQueue> socketQueue) {
    auto sock = std::shared_ptr<PXAsyncSocket>(
        new PXAsyncSocket(std::move(delegateQueue), std::move(socketQueue)));
    // Set directly, without a hop to the socket queue, because no other thread can know the socket
    // yet.
    sock->delegate_ = delegate;
    return sock;
}

// A socket made this way has neither delegate nor delegate queue, and preConnectWithInterface
// refuses to connect until both are set.
std::shared_ptr<PXAsyncSocket> PXAsyncSocket::initWithSocketQueue(
    std::shared_ptr<DispatchQueue> socketQueue) {
    return initWithDelegate(nullptr, nullptr, std::move(socketQueue));
}

// Destroying a socket that was started still reports a disconnect: closeWithError queues the
// callback, which then receives a null socket. The last reference may be dropped by a block on the
// socket queue itself, in which case performSync runs the close in place.
PXAsyncSocket::~PXAsyncSocket() {
    // No block holds us any more, so nothing else runs for this socket on its queue.
    performSync([this] {
        // The mark has to come before the close. notifyDelegate would otherwise call
        // shared_from_this() on an object whose last owner is gone, and that throws
        // std::bad_weak_ptr.
        flags_ |= kDeallocating;
        closeWithError(nullptr);
    });
    // Another socket on the same queue may have replaced the entry since, so it is cleared only
    // while it still names this one. A leftover pointer could match a later socket allocated at
    // the same address.
    if (socketQueue_->getSpecific(&kSocketQueueKey) == this) {
        socketQueue_->setSpecific(&kSocketQueueKey, nullptr);
    }
    delegate_.reset();
}

// ---- the socket queue ----

bool PXAsyncSocket::onSocketQueue() const {
    // The second test covers queues marked through markSocketQueueTargetQueue: code running there
    // finds this socket under the key and counts as being on the socket queue.
    return socketQueue_->isCurrent() || DispatchQueue::getCurrentSpecific(&kSocketQueueKey) == this;
}

// Waiting with sync() on a serial queue from that same queue would deadlock, hence the direct
// call. Since the block has finished on return, callers may capture locals by reference.
void PXAsyncSocket::performSync(const Block& block) const {
    if (onSocketQueue()) {
        block();
    } else {
        socketQueue_->sync(block);
    }
}

// On the socket queue the block runs before this returns, elsewhere some time later. Blocks passed
// here must therefore own what they capture; the setters also hold a shared_ptr to the socket so
// that it outlives the wait.
void PXAsyncSocket::performAsync(Block block) {
    if (onSocketQueue()) {
        block();
    } else {
        socketQueue_->async(std::move(block));
    }
}

void PXAsyncSocket::performBlock(const Block& block) {
    if (block) performSync(block);
}

// After this, performSync runs blocks directly on the marked queue. That keeps state access serial
// only if the socket queue really targets this queue; otherwise two threads could touch the state
// together.
void PXAsyncSocket::markSocketQueueTargetQueue(const std::shared_ptr<DispatchQueue>& queue) {
    if (queue) queue->setSpecific(&kSocketQueueKey, this);
}

void PXAsyncSocket::unmarkSocketQueueTargetQueue(const std::shared_ptr<DispatchQueue>& queue) {
    if (queue && queue->getSpecific(&kSocketQueueKey) == this) {
        queue->setSpecific(&kSocketQueueKey, nullptr);
    }
}

// Call on the socket queue. Delegate and delegate queue are read now, so a change made before the
// callback runs does not redirect it. The queued block holds strong references to the delegate
// and, unless the socket is being destroyed, to the socket, so both live until the call is over.
// Without a delegate or a queue the event is dropped.
void PXAsyncSocket::notifyDelegate(
    std::function<void(PXAsyncSocketDelegate&, const std::shared_ptr<PXAsyncSocket>&)> call) {
    auto delegate = delegate_.lock();
    if (!delegate || !delegateQueue_) return;
    // While being destroyed the socket cannot be shared any more: the callback gets null.
    std::shared_ptr<PXAsyncSocket> self = (flags_ & kDeallocating) ? nullptr : shared_from_this();
    delegateQueue_->async([delegate = std::move(delegate), self = std::move(self),
                           call = std::move(call)] { call(*delegate, self); });
}

// The timer fires on the socket queue, so the member function may touch state directly. The
// handler holds the socket weakly: the socket owns the timer, and a strong capture would keep both
// alive for as long as the timer exists.
std::shared_ptr<DispatchSource> PXAsyncSocket::startTimer(NSTimeInterval timeout,
                                                          void (PXAsyncSocket::*fire)()) {
    auto timer = DispatchSource::create(DispatchSource::Type::Timer, -1, socketQueue_);
    std::weak_ptr<PXAsyncSocket> weak = weak_from_this();
    timer->setEventHandler([weak, fire] {
        if (auto self = weak.lock()) ((*self).*fire)();
    });
    timer->setTimer(timerNanoseconds(timeout));
    // A dispatch source is created suspended and delivers nothing until it is resumed, so handler
    // and time are set first.
    timer->resume();
    return timer;
}

// ---- configuration ----

std::shared_ptr<PXAsyncSocketDelegate> PXAsyncSocket::delegate() const {
    return syncResult([&] { return delegate_.lock(); });
}

// The weak pointer is made before the hop so that the waiting block does not extend the delegate's
// life. From another thread this returns before the change is made; synchronouslySetDelegate waits
// for it.
void PXAsyncSocket::setDelegate(const std::shared_ptr<PXAsyncSocketDelegate>& delegate) {
    std::weak_ptr<PXAsyncSocketDelegate> weak = delegate;
    performAsync([this, self = shared_from_this(), weak] { delegate_ = weak; });
}

void PXAsyncSocket::synchronouslySetDelegate(
    const std::shared_ptr<PXAsyncSocketDelegate>& delegate) {
    performSync([&] { delegate_ = delegate; });
}

std::shared_ptr<DispatchQueue> PXAsyncSocket::delegateQueue() const {
    return syncResult([&] { return delegateQueue_; });
}

void PXAsyncSocket::setDelegateQueue(std::shared_ptr<DispatchQueue> queue) {
    performAsync(
        [this, self = shared_from_this(), queue = std::move(queue)] { delegateQueue_ = queue; });
}

void PXAsyncSocket::synchronouslySetDelegateQueue(std::shared_ptr<DispatchQueue> queue) {
    performSync([&] { delegateQueue_ = std::move(queue); });
}

// Reads both values in one visit to the socket queue, so they belong together even while another
// thread sets a new pair. Either pointer may be null when that value is not wanted.
void PXAsyncSocket::getDelegate(std::shared_ptr<PXAsyncSocketDelegate>* delegate,
                                std::shared_ptr<DispatchQueue>* delegateQueue) const {
    performSync([&] {
        if (delegate) *delegate = delegate_.lock();
        if (delegateQueue) *delegateQueue = delegateQueue_;
    });
}

// Both are replaced in one block, so no event can pair the new delegate with the old queue.
void PXAsyncSocket::setDelegate(const std::shared_ptr<PXAsyncSocketDelegate>& delegate,
                                std::shared_ptr<DispatchQueue> delegateQueue) {
    std::weak_ptr<PXAsyncSocketDelegate> weak = delegate;
    performAsync([this, self = shared_from_this(), weak, queue = std::move(delegateQueue)] {
        delegate_ = weak;
        delegateQueue_ = queue;
    });
}

void PXAsyncSocket::synchronouslySetDelegate(const std::shared_ptr<PXAsyncSocketDelegate>& delegate,
                                             std::shared_ptr<DispatchQueue> delegateQueue) {
    performSync([&] {
        delegate_ = delegate;
        delegateQueue_ = std::move(delegateQueue);
    });
}

bool PXAsyncSocket::configBitIsSet(uint16_t bit) const {
    return syncResult([&] { return (config_ & bit) != 0; });
}

// Called off the socket queue, the change is only queued. On a serial queue, a getter called
// afterwards from the same thread still sees it, because its synchronous read lines up behind this
// block.
void PXAsyncSocket::setConfigBit(uint16_t bit, bool set) {
    performAsync([this, self = shared_from_this(), bit, set] {
        config_ = set ? (config_ | bit) : (config_ & ~bit);
    });
}

// The bits store the exceptions, so the accessors negate: setIPv4Enabled(false) sets
// kIPv4Disabled, and a clear bit reads as enabled. The preference and auto-disconnect accessors
// below work the same way.
bool PXAsyncSocket::isIPv4Enabled() const { return !configBitIsSet(kIPv4Disabled); }

void PXAsyncSocket::setIPv4Enabled(bool enabled) { setConfigBit(kIPv4Disabled, !enabled); }

bool PXAsyncSocket::isIPv6Enabled() const { return !configBitIsSet(kIPv6Disabled); }

void PXAsyncSocket::setIPv6Enabled(bool enabled) { setConfigBit(kIPv6Disabled, !enabled); }

bool PXAsyncSocket::isIPv4PreferredOverIPv6() const { return !configBitIsSet(kPreferIPv6); }

void PXAsyncSocket::setIPv4PreferredOverIPv6(bool preferred) {
    setConfigBit(kPreferIPv6, !preferred);
}

bool PXAsyncSocket::autoDisconnectOnClosedReadStream() const {
    return !configBitIsSet(kAllowHalfDuplexConnection);
}

void PXAsyncSocket::setAutoDisconnectOnClosedReadStream(bool flag) {
    setConfigBit(kAllowHalfDuplexConnection, !flag);
}

// Returns a copy of the std::any, so changing the result does not change what the socket holds.
std::any PXAsyncSocket::userData() const {
    return syncResult([&] { return userData_; });
}

void PXAsyncSocket::setUserData(std::any data) {
    performAsync([this, self = shared_from_this(), data = std::move(data)] { userData_ = data; });
}

// ---- connecting ----

bool PXAsyncSocket::preConnectWithInterface(const std::string& interface, NSError* error) {
    auto fail = [error](NSError e) {
        if (error) *error = std::move(e);
        return false;
    };
    if (!delegate_.lock()) {
        return fail(
            badConfigError("Attempting to connect without a delegate. Set a delegate first."));
    }
    if (!delegateQueue_) {
        return fail(badConfigError(
            "Attempting to connect without a delegate queue. Set a delegate queue first."));
    }
    if (!isDisconnectedOnQueue()) {
        return fail(badConfigError(
            "Attempting to connect while connected or accepting connections. Disconnect first."));
    }
    const bool ipv4Disabled = config_ & kIPv4Disabled;
    const bool ipv6Disabled = config_ & kIPv6Disabled;
    if (ipv4Disabled && ipv6Disabled) {
        return fail(badConfigError(
            "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first."));
    }
    if (!interface.empty()) {
        std::optional<Data> address4, address6;
        if (!usableInterfaceAddresses(interface, 0, ipv4Disabled, ipv6Disabled, &address4,
                                      &address6, error)) {
            return false;
        }
        connectInterface4_ = std::move(address4);
        connectInterface6_ = std::move(address6);
    }
    // Requests left from before must not run on the new connection. Those queued after this point
    // stay until didConnect starts them.
    readQueue_.clear();
    writeQueue_.clear();
    return true;
}

// A time-out of -1 means none: startConnectTimeout creates no timer for a negative value, and the
// attempt lasts as long as the system lets it.
bool PXAsyncSocket::connectToHost(const std::string& host, uint16_t port, NSError* error) {
    return connectToHost(host, port, std::string(), -1, error);
}

bool PXAsyncSocket::connectToHost(const std::string& host, uint16_t port, NSTimeInterval timeout,
                                  NSError* error) {
    return connectToHost(host, port, std::string(), timeout, error);
}

// True means only that the attempt has begun; its outcome reaches the delegate as
// socketDidConnectToHost or socketDidDisconnect. False means it never began: the error is returned
// here and no disconnect follows, since kSocketStarted was not set.
bool PXAsyncSocket::connectToHost(const std::string& host, uint16_t port,
                                  const std::string& interface, NSTimeInterval timeout,
                                  NSError* error) {
    bool started = false;
    performSync([&] {
        if (host.empty()) {
            if (error) {
                *error = badParamError(
                    "Invalid host parameter (nil or \"\"). Should be a domain name or IP address "
                    "string.");
            }
            return;
        }
        if (!preConnectWithInterface(interface, error)) return;
        flags_ |= kSocketStarted;
        connectHostName_ = host;
        // (5) The timer first: a time-out of 0 then always wins over the lookup.
        startConnectTimeout(timeout);

        // (2) The lookup may block on the resolver: off the socket queue, marked as a wait
        // outside the kit so that virtual time does not wait for it.
        std::weak_ptr<PXAsyncSocket> weak = weak_from_this();
        // Read on the socket queue and carried along by value. If attempt 7 times out,
        // endConnectTimeout moves stateIndex_ to 8, and the lookup that returns with 7 is ignored.
        const int attempt = stateIndex_;
        // Captures no strong reference to the socket, so a slow lookup does not keep it alive. The
        // queue is captured by itself because the block has to post to it without touching the
        // socket from this thread.
        DispatchQueue::global()->async([weak, host, port, attempt, queue = socketQueue_] {
            NSError lookupError;
            std::optional<std::vector<Data>> addresses;
            {
                NSThread::OutsideWaitScope outside;
                addresses = lookupHost(host, port, &lookupError);
            }
            // Only saves a pointless hop. The socket can still go away after this test, so the
            // queued blocks lock the weak pointer again.
            if (weak.expired()) return;
            if (!addresses) {
                queue->async([weak, attempt, lookupError] {
                    if (auto self = weak.lock()) self->lookupDidFail(attempt, lookupError);
                });
                return;
            }
            std::optional<Data> address4, address6;
            // Keeps the first address of each family in resolver order: from v6a, v4a, v4b it
            // takes v6a and v4a. The others are not tried later, even if the connect fails.
            for (const Data& address : *addresses) {
                if (!address4 && isIPv4Address(address)) address4 = address;
                if (!address6 && isIPv6Address(address)) address6 = address;
            }
            queue->async([weak, attempt, address4, address6] {
                if (auto self = weak.lock()) self->lookupDidSucceed(attempt, address4, address6);
            });
        });
        started = true;
    });
    return started;
}

void PXAsyncSocket::lookupDidFail(int attempt, const NSError& error) {
    if (attempt != stateIndex_) return;  // (2)
    endConnectTimeout();
    closeWithError(&error);
}

// Runs on the socket queue with the attempt still open. The number is not advanced on success, so
// the same timer goes on to cover the connect: with a time-out of 10 seconds and a lookup of 4,
// the connect has 6 left.
void PXAsyncSocket::lookupDidSucceed(int attempt, std::optional<Data> address4,
                                     std::optional<Data> address6) {
    if (attempt != stateIndex_) return;  // (2)
    const bool ipv4Disabled = config_ & kIPv4Disabled;
    const bool ipv6Disabled = config_ & kIPv6Disabled;
    if (ipv4Disabled && !address6) {
        const NSError error =
            otherError("IPv4 has been disabled and DNS lookup found no IPv6 address.");
        closeWithError(&error);
        return;
    }
    if (ipv6Disabled && !address4) {
        const NSError error =
            otherError("IPv6 has been disabled and DNS lookup found no IPv4 address.");
        closeWithError(&error);
        return;
    }
    if (ipv4Disabled) address4.reset();
    if (ipv6Disabled) address6.reset();
    NSError error;
    if (!connectWithAddress(address4, address6, &error)) closeWithError(&error);
}

// Starts the connect on one address and returns before its result is known. The caller must pass
// at least one address. False leaves cleaning up to the caller: lookupDidSucceed closes the
// socket, connectToAddress lets go of the descriptors itself.
bool PXAsyncSocket::connectWithAddress(const std::optional<Data>& address4,
                                       const std::optional<Data>& address6, NSError* error) {
    // IPv4 wins when both addresses are present unless kPreferIPv6 is set; with a single address
    // the preference does not matter.
    const bool useIPv6 = !address4 || (address6 && (config_ & kPreferIPv6));
    const Data& address = useIPv6 ? *address6 : *address4;
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    if (!addressToSystem(address, &target, &targetLength)) {
        if (error) *error = badParamError("A valid IPv4 or IPv6 address was not given");
        return false;
    }

    const int fd = ::socket(useIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = errnoError(errno, "Error in socket() function");
        return false;
    }
    // From here the Descriptor owns the number, so the failure returns below must not close it
    // themselves. It closes once the members are reset and no other holder is left.
    auto descriptor = std::make_shared<Descriptor>(fd);
    (useIPv6 ? socket6FD_ : socket4FD_) = fd;
    (useIPv6 ? descriptor6_ : descriptor4_) = descriptor;

    const std::optional<Data>& interface = useIPv6 ? connectInterface6_ : connectInterface4_;
    if (interface) {
        sockaddr_storage local{};
        socklen_t localLength = 0;
        addressToSystem(*interface, &local, &localLength);
        // Address reuse matters only when a fixed local port is asked for, since with port 0 the
        // system picks a free one. The option has to be set before bind() to have an effect.
        if (portFromAddress(*interface) != 0) {
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), localLength) != 0) {
            if (error) *error = errnoError(errno, "Error in bind() function");
            return false;
        }
    }
    // No SO_NOSIGPIPE here: every write passes MSG_NOSIGNAL instead.

    // The descriptor is still blocking: the connect waits on the global queue (2, 3).
    std::weak_ptr<PXAsyncSocket> weak = weak_from_this();
    const int attempt = stateIndex_;
    // Holds the descriptor strongly but the socket weakly. If the socket is closed meanwhile, the
    // number stays reserved until connect() returns, so it cannot be reused for an unrelated file
    // under this call.
    DispatchQueue::global()->async([weak, descriptor, target, targetLength, attempt,
                                    queue = socketQueue_] {
        int result;
        int err = 0;
        {
            NSThread::OutsideWaitScope outside;
            result =
                ::connect(descriptor->fd, reinterpret_cast<const sockaddr*>(&target), targetLength);
            // errno is saved at once, because leaving the scope or creating the error object may
            // make calls that overwrite it.
            if (result != 0) err = errno;
        }
        if (result == 0) {
            queue->async([weak, attempt] {
                if (auto self = weak.lock()) self->didConnect(attempt);
            });
        } else {
            const NSError connectError = errnoError(err, "Error in connect() function");
            queue->async([weak, attempt, connectError] {
                if (auto self = weak.lock()) self->didNotConnect(attempt, connectError);
            });
        }
    });
    return true;
}

bool PXAsyncSocket::connectToAddress(const Data& address, NSError* error) {
    return connectToAddress(address, std::string(), -1, error);
}

bool PXAsyncSocket::connectToAddress(const Data& address, NSTimeInterval timeout, NSError* error) {
    return connectToAddress(address, std::string(), timeout, error);
}

// Takes a ready address and skips the lookup. As with connectToHost, true means only that the
// attempt began; false comes with an error and no delegate callback.
bool PXAsyncSocket::connectToAddress(const Data& address, const std::string& interface,
                                     NSTimeInterval timeout, NSError* error) {
    bool started = false;
    performSync([&] {
        const uint8_t* bytes = address.bytes();
        // The length is tested first so that byte 1, which holds the family, is read only when it
        // exists. The length must match exactly here, whereas isIPv4Address and isIPv6Address also
        // accept longer data.
        const bool isV6 = address.length() == kIPv6AddressLength && bytes[1] == kFamilyIPv6;
        const bool isV4 = address.length() == kIPv4AddressLength && bytes[1] == kFamilyIPv4;
        if (!isV4 && !isV6) {
            if (error) *error = badParamError("A valid IPv4 or IPv6 address was not given");
            return;
        }
        if (isV4 && (config_ & kIPv4Disabled)) {
            if (error)
                *error = badParamError("IPv4 has been disabled and an IPv4 address was passed.");
            return;
        }
        if (isV6 && (config_ & kIPv6Disabled)) {
            if (error)
                *error = badParamError("IPv6 has been disabled and an IPv6 address was passed.");
            return;
        }
        if (!preConnectWithInterface(interface, error)) return;
        // There is no name to remember for a bare address, and one left from an earlier
        // connectToHost must not be taken for this connection's.
        connectHostName_.reset();
        std::optional<Data> address4, address6;
        (isV4 ? address4 : address6) = address;
        startConnectTimeout(timeout);  // (5)
        if (!connectWithAddress(address4, address6, error)) {
            // Nothing started: let go of what the attempt set up.
            endConnectTimeout();
            socket4FD_ = socket6FD_ = -1;
            descriptor4_.reset();
            descriptor6_.reset();
            return;
        }
        // Set only after connectWithAddress has succeeded, so a failure above is reported by the
        // return value alone. The connect's result cannot overtake this line, as it is queued on
        // the socket queue where this block is still running.
        flags_ |= kSocketStarted;
        started = true;
    });
    return started;
}

// Turns a finished connect into a working connection. The attempt is ended first so that the timer
// can no longer close it, and the host and port given to the delegate are read from the peer
// address, not from what the caller passed.
void PXAsyncSocket::didConnect(int attempt) {
    if (attempt != stateIndex_) return;  // (2)
    flags_ |= kConnected;
    endConnectTimeout();

    const int fd = socketFDOnQueue();
    std::string host;
    uint16_t port = 0;
    getHost(&host, &port, peerAddressOf(fd));
    notifyDelegate([host, port](PXAsyncSocketDelegate& d, const std::shared_ptr<PXAsyncSocket>& s) {
        d.socketDidConnectToHost(s, host, port);
    });

    // connect() needed a blocking descriptor, but reads and writes now run on the socket queue and
    // must not stall it. If this fails, the delegate has already been told of the connection and
    // hears of the disconnect next.
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags < 0 || ::fcntl(fd, F_SETFL, fileFlags | O_NONBLOCK) != 0) {
        const NSError error = otherError("Error enabling non-blocking IO on socket (fcntl)");
        closeWithError(&error);
        return;
    }
    setupReadAndWriteSources(fd);
    // Starts requests that were queued while the connection was being made; they need the sources
    // set up just above.
    maybeDequeueRead();
    maybeDequeueWrite();
}

// The timer needs no separate stop, because closeWithError begins with endConnectTimeout.
void PXAsyncSocket::didNotConnect(int attempt, const NSError& error) {
    if (attempt != stateIndex_) return;  // (2)
    closeWithError(&error);
}

// Zero is a valid time-out and fires as soon as the queue gets to it; only a negative value means
// no limit.
void PXAsyncSocket::startConnectTimeout(NSTimeInterval timeout) {
    if (timeout < 0) return;
    connectTimer_ = startTimer(timeout, &PXAsyncSocket::doConnectTimeout);
}

void PXAsyncSocket::doConnectTimeout() {
    endConnectTimeout();
    const NSError error = standardError(PXAsyncSocketConnectTimeoutError);
    closeWithError(&error);
}

// Ends the current attempt whatever its outcome, and does no harm without a timer. The interface
// addresses belong to one attempt and go with it, so this must not run before connectWithAddress
// has used them for bind().
void PXAsyncSocket::endConnectTimeout() {
    if (connectTimer_) {
        connectTimer_->cancel();
        connectTimer_.reset();
    }
    ++stateIndex_;  // (2)
    connectInterface4_.reset();
    connectInterface6_.reset();
}

// Pass only a descriptor the socket currently holds: a number other than socket4FD_ yields
// descriptor6_, which may be empty.
const std::shared_ptr<PXAsyncSocket::Descriptor>& PXAsyncSocket::descriptorFor(int fd) const {
    return fd == socket4FD_ ? descriptor4_ : descriptor6_;
}

// Call once per connection, on a non-blocking descriptor already stored in socket4FD_ or
// socket6FD_. The handlers hold the socket weakly, since it owns the sources.
void PXAsyncSocket::setupReadAndWriteSources(int fd) {
    readSource_ = DispatchSource::create(DispatchSource::Type::Read, fd, socketQueue_);
    writeSource_ = DispatchSource::create(DispatchSource::Type::Write, fd, socketQueue_);
    std::weak_ptr<PXAsyncSocket> weak = weak_from_this();
    readSource_->setEventHandler([weak] {
        auto self = weak.lock();
        // A handler may still be delivered after closeWithError has reset the source, so the
        // member is tested before it is used.
        if (!self || !self->readSource_) return;
        self->socketFDBytesAvailable_ = self->readSource_->data();
        // A read source that fires with nothing to read signals that the peer has closed its side,
        // so zero goes to the end-of-stream path.
        if (self->socketFDBytesAvailable_ > 0) {
            self->doReadData();
        } else {
            self->doReadEOF();
        }
    });
    writeSource_->setEventHandler([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->flags_ |= kSocketCanAcceptBytes;
        self->doWriteData();
    });
    // (3) Each cancel handler holds the descriptor; the second to run closes it.
    const std::shared_ptr<Descriptor>& descriptor = descriptorFor(fd);
    // Although descriptor is a reference, capturing it by value copies the shared_ptr itself. That
    // hold survives when closeWithError resets descriptor4_ and descriptor6_.
    readSource_->setCancelHandler([descriptor] {});
    writeSource_->setCancelHandler([descriptor] {});

    // Every bit is set before the read source runs: once resumed, its handler may change
    // the flags on the socket queue while an accepted socket is still being set up on the
    // delegate's queue.
    socketFDBytesAvailable_ = 0;
    flags_ &= ~kReadSourceSuspended;
    // A new socket is assumed to have room, so the first write need not wait for an event. The
    // write source stays suspended, and its bit records this so that closeWithError knows to
    // resume it. Left running, it would fire continually while the send buffer has room.
    flags_ |= kSocketCanAcceptBytes | kWriteSourceSuspended;
    readSource_->resume();
}

// ---- closing ----

void PXAsyncSocket::closeWithError(const NSError* error) {  // (4)
    endConnectTimeout();
    if (currentRead_) endCurrentRead();
    if (currentWrite_) endCurrentWrite();
    readQueue_.clear();
    writeQueue_.clear();
    preBuffer_.reset();
    closeSSL();  // sends the close notice while the descriptor is still there

    // Cancelled sources run their cancel handlers only when resumed; those let go of the
    // descriptor. Without sources (a connect still running) the socket's own hold is all
    // there is to let go of.
    for (std::shared_ptr<DispatchSource>* source : {&readSource_, &writeSource_}) {
        if (!*source) continue;
        const uint32_t suspendedBit =
            source == &readSource_ ? kReadSourceSuspended : kWriteSourceSuspended;
        (*source)->cancel();
        if (flags_ & suspendedBit) (*source)->resume();
        source->reset();
    }
    // Listening sources are never suspended; their cancel handlers let go of the
    // listening descriptors. Those run later on the socket queue, while the delegate may
    // hear of the disconnect first on its own queue: shutting a listening descriptor down
    // stops it taking connections at once.
    for (std::shared_ptr<DispatchSource>* source : {&accept4Source_, &accept6Source_}) {
        if (!*source) continue;
        const int listenFD = source == &accept4Source_ ? socket4FD_ : socket6FD_;
        if (listenFD >= 0) ::shutdown(listenFD, SHUT_RDWR);
        (*source)->cancel();
        source->reset();
    }
    socket4FD_ = socket6FD_ = -1;
    descriptor4_.reset();
    descriptor6_.reset();

    socketFDBytesAvailable_ = 0;
    const bool wasStarted = flags_ & kSocketStarted;
    flags_ &= kDeallocating;  // all state bits go; the destructor's mark stays for the callback
    if (wasStarted) {
        // The error often lives on the caller's stack, as in doConnectTimeout, and the callback
        // runs later on another queue, so it takes a copy.
        std::optional<NSError> copy;
        if (error) copy = *error;
        notifyDelegate([copy](PXAsyncSocketDelegate& d, const std::shared_ptr<PXAsyncSocket>& s) {
            d.socketDidDisconnect(s, copy ? &*copy : nullptr);
        });
    }
}

// The socket is closed by the time this returns, but socketDidDisconnect comes later on the
// delegate's queue. On a socket that was not started it does nothing, so calling it twice yields
// one callback.
void PXAsyncSocket::disconnect() {
    performSync([this] {
        if (flags_ & kSocketStarted) closeWithError(nullptr);
    });
}

// Lets the requests already queued finish first. The bits stay set until closeWithError clears the
// flags, so the wait cannot be called off. With no read pending, maybeClose closes at once.
void PXAsyncSocket::disconnectAfterReading() {
    performAsync([this, self = shared_from_this()] {
        if (!(flags_ & kSocketStarted)) return;
        flags_ |= kForbidReadsWrites | kDisconnectAfterReads;
        maybeClose();
    });
}

void PXAsyncSocket::disconnectAfterWriting() {
    performAsync([this, self = shared_from_this()] {
        if (!(flags_ & kSocketStarted)) return;
        flags_ |= kForbidReadsWrites | kDisconnectAfterWrites;
        maybeClose();
    });
}

void PXAsyncSocket::disconnectAfterReadingAndWriting() {
    performAsync([this, self = shared_from_this()] {
        if (!(flags_ & kSocketStarted)) return;
        flags_ |= kForbidReadsWrites | kDisconnectAfterReads | kDisconnectAfterWrites;
        maybeClose();
    });
}

// With both wait bits set, both sides must be finished; with one, only that side counts. For
// example, after disconnectAfterReading with an empty read queue and two writes waiting, the
// socket closes and the writes are dropped. Without either bit it does nothing.
void PXAsyncSocket::maybeClose() {
    const bool readsDone = readQueue_.empty() && !currentRead_;
    const bool writesDone = writeQueue_.empty() && !currentWrite_;
    bool shouldClose = false;
    if (flags_ & kDisconnectAfterReads) {
        shouldClose = readsDone && (!(flags_ & kDisconnectAfterWrites) || writesDone);
    } else if (flags_ & kDisconnectAfterWrites) {
        shouldClose = writesDone;
    }
    if (shouldClose) closeWithError(nullptr);
}

// ---- state and addresses ----

bool PXAsyncSocket::isDisconnected() const {
    return syncResult([&] { return isDisconnectedOnQueue(); });
}

bool PXAsyncSocket::isConnected() const {
    return syncResult([&] { return (flags_ & kConnected) != 0; });
}

// A connection uses one descriptor, so testing the IPv4 one is enough to tell the family.
std::string PXAsyncSocket::connectedHost() const {
    return syncResult([&] { return socket4FD_ != -1 ? connectedHost4() : connectedHost6(); });
}

uint16_t PXAsyncSocket::connectedPort() const {
    return syncResult([&] { return socket4FD_ != -1 ? connectedPort4() : connectedPort6(); });
}

std::string PXAsyncSocket::localHost() const {
    return syncResult([&] { return socket4FD_ != -1 ? localHost4() : localHost6(); });
}

uint16_t PXAsyncSocket::localPort() const {
    return syncResult([&] { return socket4FD_ != -1 ? localPort4() : localPort6(); });
}

Data PXAsyncSocket::connectedAddress() const {
    return syncResult([&] { return peerAddressOf(socket6FD_ != -1 ? socket6FD_ : socket4FD_); });
}

// Prefers IPv6 where localHost prefers IPv4. On a connection both give the same end, but with both
// descriptors open this returns the IPv6 address and localHost the IPv4 one.
Data PXAsyncSocket::localAddress() const {
    return syncResult([&] { return localAddressOf(socket6FD_ != -1 ? socket6FD_ : socket4FD_); });
}

// Becomes true as soon as connectWithAddress has created the descriptor, so it does not show that
// the connection is made; isConnected does.
bool PXAsyncSocket::isIPv4() const {
    return syncResult([&] { return socket4FD_ != -1; });
}

bool PXAsyncSocket::isIPv6() const {
    return syncResult([&] { return socket6FD_ != -1; });
}

bool PXAsyncSocket::isSecure() const {
    return syncResult([&] { return (flags_ & kSocketSecure) != 0; });
}

// This and the other per-family getters below read the descriptor without changing queue, so call
// them on the socket queue, as the getters above do through syncResult. An address that cannot be
// read gives an empty string or port 0.
std::string PXAsyncSocket::connectedHost4() const {
    return hostFromAddress(peerAddressOf(socket4FD_)).value_or(std::string());
}

std::string PXAsyncSocket::connectedHost6() const {
    return hostFromAddress(peerAddressOf(socket6FD_)).value_or(std::string());
}

uint16_t PXAsyncSocket::connectedPort4() const {
    return portFromAddress(peerAddressOf(socket4FD_));
}

uint16_t PXAsyncSocket::connectedPort6() const {
    return portFromAddress(peerAddressOf(socket6FD_));
}

std::string PXAsyncSocket::localHost4() const {
    return hostFromAddress(localAddressOf(socket4FD_)).value_or(std::string());
}

std::string PXAsyncSocket::localHost6() const {
    return hostFromAddress(localAddressOf(socket6FD_)).value_or(std::string());
}

uint16_t PXAsyncSocket::localPort4() const { return portFromAddress(localAddressOf(socket4FD_)); }

uint16_t PXAsyncSocket::localPort6() const { return portFromAddress(localAddressOf(socket6FD_)); }

// Off the socket queue the answer is -1 even while connected, because the number could be closed
// and reused before the caller gets to it. Code that needs it can run inside performBlock.
int PXAsyncSocket::socketFD() const { return onSocketQueue() ? socketFDOnQueue() : -1; }

int PXAsyncSocket::socket4FD() const { return onSocketQueue() ? socket4FD_ : -1; }

int PXAsyncSocket::socket6FD() const { return onSocketQueue() ? socket6FD_ : -1; }

// ---- class utilities ----

std::optional<std::vector<Data>> PXAsyncSocket::lookupHost(const std::string& host, uint16_t port,
                                                           NSError* error) {
    if (host == "localhost" || host == "loopback") {
        static constexpr uint8_t kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::vector<Data>{ipv4Address(INADDR_LOOPBACK, port), ipv6Address(kLoopback6, port)};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    // Passing the port as the service makes getaddrinfo write it into each address: 443 becomes
    // "443" and comes back as port 443 in network byte order.
    const std::string service = std::to_string(port);
    if (const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result); code != 0) {
        if (error) *error = gaiError(code);
        return std::nullopt;
    }
    std::vector<Data> addresses;
    for (const addrinfo* entry = result; entry; entry = entry->ai_next) {
        Data address = addressFromSystem(entry->ai_addr);
        if (!address.empty()) addresses.push_back(std::move(address));
    }
    ::freeaddrinfo(result);
    // The resolver can succeed and still return no entry that converts to an address. That is
    // reported as a failure so that callers need not handle an empty list.
    if (addresses.empty()) {
        if (error) *error = gaiError(EAI_FAIL);
        return std::nullopt;
    }
    return addresses;
}

// The length test comes first so that byte 1 is not read from data too short to have one.
bool PXAsyncSocket::isIPv4Address(const Data& address) {
    return address.length() >= kIPv4AddressLength && address.bytes()[1] == kFamilyIPv4;
}

bool PXAsyncSocket::isIPv6Address(const Data& address) {
    return address.length() >= kIPv6AddressLength && address.bytes()[1] == kFamilyIPv6;
}

// Each output may be null. For data that is neither an IPv4 nor an IPv6 address it returns false
// and leaves the outputs untouched, and portFromAddress and didConnect rely on this for their
// defaults.
bool PXAsyncSocket::getHost(std::string* host, uint16_t* port, int* family, const Data& address) {
    const bool v4 = isIPv4Address(address);
    if (!v4 && !isIPv6Address(address)) return false;
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Only the leading 16 or 28 bytes count, whatever follows them.
    Data exact(address.bytes(), v4 ? kIPv4AddressLength : kIPv6AddressLength);
    addressToSystem(exact, &storage, &length);
    if (v4) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
        if (host) *host = hostFromSockaddr4(a);
        if (port) *port = portFromSockaddr4(a);
        if (family) *family = kFamilyIPv4;
    } else {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
        if (host) *host = hostFromSockaddr6(a);
        if (port) *port = portFromSockaddr6(a);
        if (family) *family = kFamilyIPv6;
    }
    return true;
}

bool PXAsyncSocket::getHost(std::string* host, uint16_t* port, const Data& address) {
    return getHost(host, port, nullptr, address);
}

std::optional<std::string> PXAsyncSocket::hostFromAddress(const Data& address) {
    std::string host;
    if (!getHost(&host, nullptr, nullptr, address)) return std::nullopt;
    return host;
}

// Zero stands both for unreadable data and for an address without a port; connectWithAddress
// treats it as no fixed local port.
uint16_t PXAsyncSocket::portFromAddress(const Data& address) {
    uint16_t port = 0;
    getHost(nullptr, &port, nullptr, address);
    return port;
}

std::string PXAsyncSocket::hostFromSockaddr4(const sockaddr_in* address) {
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) return std::string();
    return text;
}

// Only the 16 address bytes are turned into text. The scope is not part of it, so a link-local
// address reads as "fe80::1" without its interface.
std::string PXAsyncSocket::hostFromSockaddr6(const sockaddr_in6* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text)) return std::string();
    return text;
}

// The port is stored high byte first: bytes 0x01 0xBB give 443 on any host, where reading them
// directly on a little-endian machine would give 47873.
uint16_t PXAsyncSocket::portFromSockaddr4(const sockaddr_in* address) {
    return ntohs(address->sin_port);
}

uint16_t PXAsyncSocket::portFromSockaddr6(const sockaddr_in6* address) {
    return ntohs(address->sin6_port);
}

// Carriage return comes first, then line feed, the order in which line-based network protocols end
// a line.
Data PXAsyncSocket::CRLFData() { return Data{'\r', '\n'}; }

Data PXAsyncSocket::CRData() { return Data{'\r'}; }

Data PXAsyncSocket::LFData() { return Data{'\n'}; }

Data PXAsyncSocket::ZeroData() { return Data{0}; }
