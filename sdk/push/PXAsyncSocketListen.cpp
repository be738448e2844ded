// Listening: a started socket that accepts connections on one interface (or all), for
// IPv4 and IPv6 at once, and hands each one to its delegate as a new connected socket.
//  (1) Each listening descriptor is watched by a read source on the socket queue whose
//      cancel handler holds the descriptor, so closing the socket (cancelling the
//      sources) closes the listening descriptors.
//  (2) The kit's read source cannot count the connections waiting on a listening
//      descriptor, so each event accepts until accept() would block, at most a backlog's
//      worth, so that a flood of connections cannot hold the socket queue for good.
//  (3) An accepted descriptor is non-blocking from the start (accept4). It becomes a
//      socket on the delegate queue, before anyone else can reach that socket, so its
//      state is set there directly; its sources then run on its own socket queue.
//  (4) An accepted connection that cannot be handed on (no delegate queue any more) is
//      closed at once, and listening goes on.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSource.h"
#include "sdk/push/PXAsyncSocket.h"
#include "sdk/push/detail/PXAsyncSocketSupport.h"

using namespace PXAsyncSocketSupport;

namespace {

constexpr int kListenBacklog = 1024;

}  // namespace

bool PXAsyncSocket::acceptOnPort(uint16_t port, NSError* error) {
    return acceptOnInterface(std::string(), port, error);
}

bool PXAsyncSocket::acceptOnInterface(const std::string& interface, uint16_t port, NSError* error) {
    bool listening = false;
    performSync([&] {
        auto fail = [error](NSError e) {
            if (error) *error = std::move(e);
        };
        if (!delegate_.lock()) {
            return fail(
                badConfigError("Attempting to accept without a delegate. Set a delegate first."));
        }
        if (!delegateQueue_) {
            return fail(badConfigError(
                "Attempting to accept without a delegate queue. Set a delegate queue first."));
        }
        const bool ipv4Disabled = config_ & kIPv4Disabled;
        const bool ipv6Disabled = config_ & kIPv6Disabled;
        if (ipv4Disabled && ipv6Disabled) {
            return fail(badConfigError(
                "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first."));
        }
        if (!isDisconnectedOnQueue()) {
            return fail(
                badConfigError("Attempting to accept while connected or accepting connections. "
                               "Disconnect first."));
        }
        readQueue_.clear();
        writeQueue_.clear();

        std::optional<Data> address4, address6;
        if (!usableInterfaceAddresses(interface, port, ipv4Disabled, ipv6Disabled, &address4,
                                      &address6, error)) {
            return;
        }
        const bool enable4 = !ipv4Disabled && address4;
        const bool enable6 = !ipv6Disabled && address6;

        std::shared_ptr<Descriptor> listen4, listen6;
        NSError listenError;
        if (enable4 && !listenOn(*address4, &listenError, &listen4)) return fail(listenError);
        if (enable6) {
            // Port 0 lets the system choose once; IPv6 then listens on the same port.
            if (enable4 && portFromAddress(*address6) == 0) {
                setAddressPort(*address6, portFromAddress(localAddressOf(listen4->fd)));
            }
            if (!listenOn(*address6, &listenError, &listen6))
                return fail(listenError);  // listen4 closes too
        }

        if (listen4) {
            socket4FD_ = listen4->fd;
            descriptor4_ = listen4;
            accept4Source_ = makeAcceptSource(listen4);
        }
        if (listen6) {
            socket6FD_ = listen6->fd;
            descriptor6_ = listen6;
            accept6Source_ = makeAcceptSource(listen6);
        }
        flags_ |= kSocketStarted;
        listening = true;
    });
    return listening;
}

bool PXAsyncSocket::listenOn(const Data& address, NSError* error,
                             std::shared_ptr<Descriptor>* out) {
    sockaddr_storage local{};
    socklen_t localLength = 0;
    addressToSystem(address, &local, &localLength);
    const int fd = ::socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errnoError(errno, "Error in socket() function");
        return false;
    }
    auto descriptor = std::make_shared<Descriptor>(fd);  // closes fd on every failure below
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags < 0 || ::fcntl(fd, F_SETFL, fileFlags | O_NONBLOCK) != 0) {
        *error = errnoError(errno, "Error enabling non-blocking IO on socket (fcntl)");
        return false;
    }
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        *error = errnoError(errno, "Error enabling address reuse (setsockopt)");
        return false;
    }
    // The IPv6 descriptor takes IPv6 alone, so that it can share its port with the IPv4
    // one (Linux lets IPv6 sockets take IPv4 connections unless told otherwise).
    if (local.ss_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), localLength) != 0) {
        *error = errnoError(errno, "Error in bind() function");
        return false;
    }
    if (::listen(fd, kListenBacklog) != 0) {
        *error = errnoError(errno, "Error in listen() function");
        return false;
    }
    *out = std::move(descriptor);
    return true;
}

std::shared_ptr<DispatchSource> PXAsyncSocket::makeAcceptSource(
    const std::shared_ptr<Descriptor>& descriptor) {  // (1)
    auto source = DispatchSource::create(DispatchSource::Type::Read, descriptor->fd, socketQueue_);
    std::weak_ptr<PXAsyncSocket> weak = weak_from_this();
    const int fd = descriptor->fd;
    source->setEventHandler([weak, fd] {
        auto self = weak.lock();
        if (!self || !(self->flags_ & kSocketStarted)) return;
        for (int i = 0; i < kListenBacklog && self->doAccept(fd); ++i) {  // (2)
        }
    });
    source->setCancelHandler([descriptor] {});
    source->resume();
    return source;
}

bool PXAsyncSocket::doAccept(int listenFD) {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    const int fd = ::accept4(listenFD, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);  // (3)
    if (fd < 0) return false;
    auto child = std::make_shared<Descriptor>(fd);
    // Accepted sockets write with MSG_NOSIGNAL like every socket, so no SO_NOSIGPIPE.
    const Data address = addressFromSystem(reinterpret_cast<const sockaddr*>(&peer));
    const bool ipv6 = peer.ss_family == AF_INET6;

    auto delegateQueue = delegateQueue_;
    if (!delegateQueue) return true;  // (4) child closes here
    delegateQueue->async([self = shared_from_this(), delegate = delegate_.lock(), delegateQueue,
                          child = std::move(child), address, ipv6] {
        std::shared_ptr<DispatchQueue> childQueue;
        if (delegate) childQueue = delegate->newSocketQueueForConnectionFromAddress(address, self);
        auto accepted = initWithDelegate(delegate, delegateQueue, std::move(childQueue));
        accepted->adoptAcceptedDescriptor(child, ipv6);
        if (delegate) delegate->socketDidAcceptNewSocket(self, accepted);
    });
    return true;
}

void PXAsyncSocket::adoptAcceptedDescriptor(std::shared_ptr<Descriptor> descriptor, bool ipv6) {
    // (3) Not on the socket queue: nothing else knows this socket until its read source
    // is resumed, the last step of setting up the sources.
    const int fd = descriptor->fd;
    (ipv6 ? socket6FD_ : socket4FD_) = fd;
    (ipv6 ? descriptor6_ : descriptor4_) = std::move(descriptor);
    flags_ = kSocketStarted | kConnected;
    setupReadAndWriteSources(fd);
}
