/*
 * Runs a TCP server on the loopback address that takes the push library's packets, records them
 * and answers as the test asks. The constructor points the push settings at the port the system
 * chose and starts an accepting thread, which gives each connection a thread of its own; that
 * thread reads a packet, records it, picks the answer and writes the reply. The lists and counts
 * that tests read are shared under m_, and stopping_ is polled by the waiting loops so that the
 * destructor can join the threads. The server must exist before the client looks up its host and
 * port.
 */
#include "tests/sdk/push/FakePushServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/foundation/NSThread.h"
#include "sdk/push/PXServiceSettings.h"
#include "sdk/push/PXTlv.h"
#include "sdk/push/PXTpRecords.h"

namespace {

// Reads exactly count bytes, watching stop between waits; false at the end of the
// stream, on an error, or when stopping.
bool readExactly(int fd, uint8_t* into, size_t count, const std::atomic<bool>& stop) {
    size_t done = 0;
    while (done < count) {
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        // Waits at most 50 ms at a time, so a stopping server is noticed soon even when the peer
        // sends nothing. A time-out and a failed poll both go round again.
        const int ready = ::poll(&p, 1, 50);
        if (stop.load()) return false;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, into + done, count - done, 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void writeAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        // MSG_NOSIGNAL makes a peer that has closed show up as an error, not as a SIGPIPE that
        // would end the test process.
        const ssize_t n = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

std::optional<Data> defaultReplyBody(int command) {
    switch (command) {
        case 4:
            return PXTpRegisterRsp::object()->toData();
        case 5:
            return PXTpUnregisterRsp::object()->toData();
        case 6:
            return PXTpReconnectRsp::object()->toData();
        case 15:
            return PXTpTokenTagRsp::object()->toData();
        case 16:
            return PXTpPushClickRsp::object()->toData();
        default:
            return Data();
    }
}

}  // namespace

FakePushServer::FakePushServer() {
    listenFD_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listenFD_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the system picks a free one; getsockname() reads it back for the
    // overrides below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFD_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listenFD_, 128);
    socklen_t length = sizeof address;
    ::getsockname(listenFD_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    previousHost_ = PXServiceSettings::setOverride(PXServiceSettings::kHost, "127.0.0.1");
    previousPort_ = PXServiceSettings::setOverride(PXServiceSettings::kPort, std::to_string(port_));
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakePushServer::~FakePushServer() {
    stopping_.store(true);
    // Joined first: once the acceptor has ended, no thread can be added to the list.
    acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_);
        // Swapped out so that the joins run without the lock: serve() takes m_ as it ends, and
        // joining while holding it could wait for ever.
        threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
    ::close(listenFD_);
    PXServiceSettings::setOverride(PXServiceSettings::kHost, previousHost_);
    PXServiceSettings::setOverride(PXServiceSettings::kPort, previousPort_);
}

void FakePushServer::setAnswer(int command, Answer answer) {
    std::lock_guard lock(m_);
    answers_[command] = std::move(answer);
}

std::vector<FakePushServer::Packet> FakePushServer::packets() const {
    std::lock_guard lock(m_);
    return packets_;
}

std::vector<FakePushServer::Packet> FakePushServer::packetsOf(int command) const {
    std::vector<Packet> found;
    for (auto& packet : packets())
        if (packet.command == command) found.push_back(packet);
    return found;
}

size_t FakePushServer::connections() const {
    std::lock_guard lock(m_);
    return connections_;
}

size_t FakePushServer::closedConnections() const {
    std::lock_guard lock(m_);
    return closed_;
}

void FakePushServer::acceptLoop() {
    while (!stopping_.load()) {
        pollfd p{.fd = listenFD_, .events = POLLIN, .revents = 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listenFD_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard lock(m_);
        const size_t connection = ++connections_;
        threads_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

void FakePushServer::serve(int fd, size_t connection) {
    uint8_t header[PXTlv::kHeaderLength];
    while (readExactly(fd, header, sizeof header, stopping_)) {
        // Bytes 6 to 9 hold the whole packet's length, header included, high byte first: 00 00 01
        // 2C is 300.
        const size_t total = (size_t(header[6]) << 24) | (size_t(header[7]) << 16) |
                             (size_t(header[8]) << 8) | header[9];
        // A smaller total would wrap round in the unsigned subtraction below and ask for a huge
        // body.
        if (total < PXTlv::kHeaderLength) break;
        std::vector<uint8_t> body(total - PXTlv::kHeaderLength);
        if (!body.empty() && !readExactly(fd, body.data(), body.size(), stopping_)) break;
        // The top bit is masked off: 0x84 counts as command 4.
        const int command = header[15] & 0x7F;
        Answer answer;
        {
            // The packet is recorded before any reply, so a test that has seen the reply finds it
            // in packets(). The answer is copied, so the lock is not held while writing or
            // pausing.
            std::lock_guard lock(m_);
            packets_.push_back(
                {.command = command, .body = Data(std::move(body)), .connection = connection});
            if (auto found = answers_.find(command); found != answers_.end())
                answer = found->second;
        }
        if (answer.delivery == Delivery::Silent) continue;
        if (answer.delivery == Delivery::Close) break;
        const Data reply = replyFor(command, answer);
        if (answer.delivery == Delivery::Whole) {
            writeAll(fd, reply.bytes(), reply.length());
            continue;
        }
        // An odd length leaves the longer part for after the pause: 21 bytes go as 10 and 11.
        const size_t half = reply.length() / 2;
        writeAll(fd, reply.bytes(), half);
        ++pausing_;
        NSThread::sleepForTimeInterval(answer.pauseSeconds);
        --pausing_;
        writeAll(fd, reply.bytes() + half, reply.length() - half);
    }
    ::close(fd);
    std::lock_guard lock(m_);
    ++closed_;
}

Data FakePushServer::replyFor(int command, const Answer& answer) const {
    const std::optional<Data> body = answer.body ? answer.body : defaultReplyBody(command);
    Data reply = *PXTlv::toFullTlvData(body.value_or(Data()), command);
    // The code is written into the finished packet, in the byte after the command.
    reply.mutableBytes()[16] = answer.code;
    return reply;
}
