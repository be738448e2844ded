// The push socket's throughput over loopback: 64 MiB in 64 KiB writes, read with
// available-data reads, each packet with the push library's 20-second time-out.
// Goal: within 3 times the time of a blocking write/read pair on loopback, measured in
// the same run (BM_BlockingPair).
//   BM_AsyncSocketWrites: the socket writes, a plain thread reads with blocking read().
//   BM_AsyncSocketReads: a plain thread writes with blocking write(), the socket reads.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "sdk/push/PXAsyncSocket.h"

namespace {

// The total is a whole number of chunks, 67,108,864 / 65,536 = 1,024, which lets
// BM_AsyncSocketWrites count finished writes instead of bytes.
constexpr size_t kTotal = size_t(64) << 20;
constexpr size_t kChunk = size_t(64) << 10;
constexpr NSTimeInterval kTimeout = 20;

// A connected pair of plain TCP descriptors on 127.0.0.1, or (with connectAsync) a
// listener whose accepted end is the plain side of a PXAsyncSocket connection.
class Listener {
public:
    // The port is left at 0, so the system picks a free one, and getsockname then reads it back.
    // From listen on, the backlog lets a client's connect complete before accept is called.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    uint16_t port() const { return port_; }
    // Blocks until a connection is there. The descriptor belongs to the caller; the destructor
    // closes just the listening one.
    int accept() const { return ::accept(fd_, nullptr, nullptr); }
    // May be called on the same thread ahead of accept, as BM_BlockingPair does, since the
    // connection waits in the backlog. The caller closes the descriptor.
    int connectPlain() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return fd;
    }

private:
    int fd_;
    uint16_t port_;
};

void writeAll(int fd, size_t total) {
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    std::memset(chunk.get(), 'x', kChunk);
    for (size_t sent = 0; sent < total;) {
        // send may take fewer bytes than offered, so the loop advances by what it returned.
        // MSG_NOSIGNAL makes a closed peer an error return rather than a SIGPIPE that would end
        // the program.
        const ssize_t n = ::send(fd, chunk.get(), std::min(kChunk, total - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

// Returns fewer than total bytes when the stream ends or a read fails, so callers compare the
// count.
size_t readAll(int fd, size_t total) {
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    size_t received = 0;
    while (received < total) {
        const ssize_t n = ::read(fd, chunk.get(), kChunk);
        if (n <= 0) break;
        received += size_t(n);
    }
    return received;
}

// Counts the bytes and writes the socket reports; reads the next chunk after each read.
class CountingDelegate : public PXAsyncSocketDelegate {
public:
    void socketDidConnectToHost(const std::shared_ptr<PXAsyncSocket>&, const std::string&,
                                uint16_t) override {
        signal([&] { connected = true; });
    }
    void socketDidReadData(const std::shared_ptr<PXAsyncSocket>& sock, const Data& data,
                           int64_t) override {
        bytesRead += data.length();
        // One read is outstanding at a time, each asked for by the one before. At the target none
        // is queued, which leaves the next iteration to start the chain itself.
        if (bytesRead < readTarget) {
            sock->readDataWithTimeout(kTimeout, 0);
        } else {
            signal([] {});
        }
    }
    void socketDidWriteDataWithTag(const std::shared_ptr<PXAsyncSocket>&, int64_t) override {
        // Only the write that reaches the target wakes the waiter. The counter changes outside the
        // mutex, hence the atomic; signal then takes the mutex, so the change cannot slip between
        // the waiter's test and its sleep.
        if (++writes == writeTarget) signal([] {});
    }
    void socketDidDisconnect(const std::shared_ptr<PXAsyncSocket>&, const NSError*) override {
        signal([&] { disconnected = true; });
    }

    // A disconnect also ends the wait, so that a lost connection does not hang the run; the
    // caller's condition may then still be false.
    template <class Predicate>
    void wait(Predicate done) {
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return done() || disconnected; });
    }
    template <class Change>
    void signal(Change change) {
        std::lock_guard lk(m);
        change();
        cv.notify_all();
    }

    std::mutex m;
    std::condition_variable cv;
    bool connected = false;
    bool disconnected = false;
    std::atomic<size_t> bytesRead{0};
    size_t readTarget = 0;
    std::atomic<size_t> writes{0};
    size_t writeTarget = 0;
};

// A connected socket whose delegate runs on its own serial queue, and the plain end.
struct AsyncConnection {
    // The accept blocks until the socket's connection arrives, so connectToHost has to come first.
    // The wait then holds the benchmark back until the delegate has heard of the connection.
    AsyncConnection() {
        auto queue = DispatchQueue::create("bench.delegate");
        sock = PXAsyncSocket::initWithDelegate(delegate, queue);
        sock->connectToHost("127.0.0.1", listener.port(), nullptr);
        peer = listener.accept();
        delegate->wait([&] { return delegate->connected; });
    }
    ~AsyncConnection() {
        sock->disconnect();
        sock.reset();
        ::close(peer);
    }
    Listener listener;
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    std::shared_ptr<PXAsyncSocket> sock;
    int peer = -1;
};

void BM_BlockingPair(benchmark::State& state) {
    Listener listener;
    const int writer = listener.connectPlain();
    const int reader = listener.accept();
    for (auto _ : state) {
        // Writer and reader need separate threads: 64 MiB is far more than the socket buffers
        // usually hold, so a blocking write with nobody reading would never finish.
        std::thread sender([&] { writeAll(writer, kTotal); });
        const size_t received = readAll(reader, kTotal);
        sender.join();
        if (received != kTotal) state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
    ::close(writer);
    ::close(reader);
}
// Wall-clock time is what counts here, because part of the work runs on threads other than the
// benchmark's own.
BENCHMARK(BM_BlockingPair)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AsyncSocketWrites(benchmark::State& state) {
    AsyncConnection c;
    auto chunk = std::make_shared<const Data>(std::vector<uint8_t>(kChunk, 'x'));
    for (auto _ : state) {
        // Reset before any write is queued. The previous wait ended at the 1,024th completion, so
        // no late one is counted here.
        c.delegate->writes = 0;
        c.delegate->writeTarget = kTotal / kChunk;
        // The receiver starts before the writes so that the peer is drained while they run;
        // otherwise full socket buffers would stall them until the time-out.
        std::thread receiver([&] {
            if (readAll(c.peer, kTotal) != kTotal) state.SkipWithError("short transfer");
        });
        // The 1,024 writes share one constant chunk and are handed over without waiting for each
        // other's completion.
        for (size_t i = 0; i < kTotal / kChunk; ++i) c.sock->writeData(chunk, kTimeout, 0);
        c.delegate->wait([&] { return c.delegate->writes == c.delegate->writeTarget; });
        // A finished write does not mean the peer has read its bytes; the join makes the iteration
        // last until the receiver is done too.
        receiver.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(BM_AsyncSocketWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AsyncSocketReads(benchmark::State& state) {
    AsyncConnection c;
    for (auto _ : state) {
        // Safe to reset here, as the last read callback queued no further read. Bytes the sender
        // writes before the first read is asked for wait in the socket buffers.
        c.delegate->bytesRead = 0;
        c.delegate->readTarget = kTotal;
        std::thread sender([&] { writeAll(c.peer, kTotal); });
        c.sock->readDataWithTimeout(kTimeout, 0);
        c.delegate->wait([&] { return c.delegate->bytesRead >= kTotal; });
        sender.join();
        // The wait above also returns on a disconnect, so the exact count decides whether the
        // whole transfer arrived.
        if (c.delegate->bytesRead != kTotal) state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(BM_AsyncSocketReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
