// Groups: listening (one system-chosen port for both families, IPv6 alone, refusals,
// disconnect ends it); accepting (several connections at one event, each reported once;
// accepted sockets on the delegate's queue reading and writing; a connection that
// cannot be handed on is closed and listening goes on).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/sdk/push/PXAsyncSocketTestSupport.h"

// Runs the accepting side of PXAsyncSocket: socket_ listens on a port chosen by the system, test
// clients dial it over the loopback, and each connection handed on arrives as an "accept" event
// whose new socket the recording delegate keeps. listen() opens the port, and listeningPorts()
// reads it on the socket's own queue. Tests wait for the accept event before they touch an
// accepted socket. As the delegate holds those sockets, TearDown disconnects them before the base
// class cleans up.
class PXAsyncSocketListenTest : public PXAsyncSocketTestBase {
protected:
    void TearDown() override {
        for (auto& sock : delegate_->acceptedSockets()) sock->disconnect();
        PXAsyncSocketTestBase::TearDown();
    }

    // socket_ listening on every interface with a port of the system's choice.
    uint16_t listen() {
        // A socket the test has already prepared is kept, so settings such as a disabled family or
        // a separate socket queue must be made before calling listen().
        if (!socket_) socket_ = makeSocket();
        NSError error;
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and the test runs on.
        EXPECT_TRUE(socket_->acceptOnPort(0, &error)) << error.localizedDescription();
        // The IPv4 port is preferred and the IPv6 one used when IPv4 is not listening: for ports 0
        // and 40123 the answer is 40123.
        return listeningPorts().first ? listeningPorts().first : listeningPorts().second;
    }
    // The IPv4 and IPv6 listening ports (0 for a family not listening).
    std::pair<uint16_t, uint16_t> listeningPorts() {
        std::pair<uint16_t, uint16_t> ports;
        // The descriptors are read on the socket's queue. The block fills a local by reference,
        // which works because performBlock returns after the block has run.
        socket_->performBlock([&] {
            if (socket_->socket4FD() >= 0) ports.first = socket_->localPort4();
            if (socket_->socket6FD() >= 0) ports.second = socket_->localPort6();
        });
        return ports;
    }
};

TEST_F(PXAsyncSocketListenTest, PortZeroGivesOnePortForBothFamilies) {
    listen();
    const auto [port4, port6] = listeningPorts();
    EXPECT_NE(port4, 0);
    // The system chooses one port and both families must share it, so a client can use either
    // address with the same number.
    EXPECT_EQ(port4, port6);
    EXPECT_FALSE(socket_->isDisconnected());
    EXPECT_FALSE(socket_->isConnected());

    auto overIPv4 = dialLoopback("127.0.0.1", port4);
    ASSERT_TRUE(overIPv4);
    // Waiting for the first accept before dialling again fixes the order: index 0 is the IPv4
    // connection and index 1 the IPv6 one.
    ASSERT_TRUE(waitFor("accept"));
    auto overIPv6 = dialLoopback("::1", port4);
    ASSERT_TRUE(overIPv6);
    ASSERT_TRUE(waitFor("accept", 2));

    const auto accepted = delegate_->acceptedSockets();
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_TRUE(accepted[0]->isConnected());
    EXPECT_EQ(accepted[0]->connectedHost(), "127.0.0.1");
    EXPECT_TRUE(accepted[0]->isIPv4());
    EXPECT_EQ(accepted[1]->connectedHost(), "::1");
    EXPECT_TRUE(accepted[1]->isIPv6());
    EXPECT_EQ(accepted[1]->localPort(), port4);
}

TEST_F(PXAsyncSocketListenTest, IPv4DisabledListensOnIPv6Alone) {
    socket_ = makeSocket();
    socket_->setIPv4Enabled(false);
    const uint16_t port = listen();
    EXPECT_EQ(listeningPorts().first, 0);
    EXPECT_EQ(listeningPorts().second, port);
    // dialLoopback gives a null pointer when nothing answers, so a peer here would mean that IPv4
    // was still being served.
    EXPECT_FALSE(dialLoopback("127.0.0.1", port));
    EXPECT_TRUE(dialLoopback("::1", port));
    ASSERT_TRUE(waitFor("accept"));
}

TEST_F(PXAsyncSocketListenTest, RefusalsAnswerAConfigurationError) {
    struct Case {
        const char* name;
        // Sockets are made by a function when their row runs. This matters for the connected row,
        // which would otherwise open its connection while the table was being built.
        std::function<std::shared_ptr<PXAsyncSocket>()> make;
        std::string description;
    };
    std::unique_ptr<LoopbackPeer> peer;  // kept open: its end of stream would close the socket
    auto connected = [this, &peer] {
        peer = connect();
        return socket_;
    };
    const Case cases[] = {
        {.name = "no delegate",
         .make = [] { return PXAsyncSocket::initWithDelegate(nullptr, DispatchQueue::main()); },
         .description = "Attempting to accept without a delegate. Set a delegate first."},
        {.name = "no delegate queue",
         .make = [this] { return PXAsyncSocket::initWithDelegate(delegate_, nullptr); },
         .description =
             "Attempting to accept without a delegate queue. Set a delegate queue first."},
        {.name = "both families disabled",
         .make =
             [this] {
                 auto sock = makeSocket();
                 sock->setIPv4Enabled(false);
                 sock->setIPv6Enabled(false);
                 return sock;
             },
         .description =
             "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first."},
        {.name = "connected",
         .make = connected,
         .description =
             "Attempting to accept while connected or accepting connections. Disconnect first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sock = c.make();
        NSError error;
        EXPECT_FALSE(sock->acceptOnPort(0, &error));
        EXPECT_EQ(error.domain, PXAsyncSocketErrorDomain);
        EXPECT_EQ(error.code, PXAsyncSocketBadConfigError);
        EXPECT_EQ(error.localizedDescription(), c.description);
    }

    // A listening socket refuses a second listen and a connect alike.
    auto listening = makeSocket();
    NSError error;
    ASSERT_TRUE(listening->acceptOnPort(0, &error));
    EXPECT_FALSE(listening->acceptOnPort(0, &error));
    EXPECT_EQ(error.code, PXAsyncSocketBadConfigError);
    EXPECT_FALSE(listening->connectToHost("127.0.0.1", listener_.port(), &error));
    EXPECT_EQ(error.code, PXAsyncSocketBadConfigError);
    listening->disconnect();
}

TEST_F(PXAsyncSocketListenTest, DisconnectEndsListening) {
    const uint16_t port = listen();
    socket_->disconnect();
    ASSERT_TRUE(waitFor("disconnect"));
    EXPECT_FALSE(delegate_->eventsOf("disconnect")[0].error);
    EXPECT_TRUE(socket_->isDisconnected());
    // Both families are dialled because each has its own listening descriptor, and closing one
    // alone would leave the other reachable.
    EXPECT_FALSE(dialLoopback("127.0.0.1", port));
    EXPECT_FALSE(dialLoopback("::1", port));
}

// The socket queue is held while three clients connect, so the three wait together for
// the listening descriptor's next event.
TEST_F(PXAsyncSocketListenTest, ConnectionsPendingAtOneEventAreEachAcceptedOnce) {
    // The socket gets a queue apart from the main one, so it can be blocked without stopping the
    // delegate's callbacks or the clock.
    auto socketQueue = DispatchQueue::create("test.listening");
    socket_ = PXAsyncSocket::initWithDelegate(delegate_, DispatchQueue::main(), socketQueue);
    const uint16_t port = listen();

    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> held{false};
    // The block uses the test's locals by reference and waits until released. No fatal assertion
    // may stand between here and the release, since an early return would destroy those locals
    // under it.
    socketQueue->async([&] {
        held = true;
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return release; });
    });
    while (!held) std::this_thread::yield();
    std::vector<std::unique_ptr<LoopbackPeer>> clients;
    // Dialling succeeds although the queue is held, because the system completes the handshakes
    // and keeps the connections in the listen backlog.
    for (int i = 0; i < 3; ++i) clients.push_back(dialLoopback("127.0.0.1", port));
    {
        // The flag is set under the mutex so that the waiting block cannot miss the change between
        // testing it and going to sleep.
        std::lock_guard lk(m);
        release = true;
    }
    cv.notify_all();

    ASSERT_TRUE(waitFor("accept", 3));
    // Settling lets a duplicate accept appear, so the counts below mean exactly three and not at
    // least three.
    clock_.settle();
    EXPECT_EQ(delegate_->count("accept"), 3u);
    EXPECT_EQ(delegate_->count("newSocketQueue"), 3u);
}

TEST_F(PXAsyncSocketListenTest, AcceptedSocketReadsAndWritesOnTheDelegatesQueue) {
    auto acceptQueue = DispatchQueue::create("test.accepted");
    // The queue has to be set before a client dials, as the delegate is asked for it while the
    // connection is being accepted.
    delegate_->setAcceptQueue(acceptQueue);
    const uint16_t port = listen();
    auto client = dialLoopback("127.0.0.1", port);
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitFor("accept"));
    const auto queueEvents = delegate_->eventsOf("newSocketQueue");
    ASSERT_EQ(queueEvents.size(), 1u);
    EXPECT_EQ(queueEvents[0].bytes, "127.0.0.1");

    auto accepted = delegate_->acceptedSockets().at(0);
    bool onAcceptQueue = false;
    // The block runs on the accepted socket's own queue and has finished when the call returns, so
    // a plain bool is enough.
    accepted->performBlock([&] { onAcceptQueue = acceptQueue->isCurrent(); });
    EXPECT_TRUE(onAcceptQueue);

    client->send("ping\r\n");
    // The line may arrive before the read is asked for; it waits until then. The data handed over
    // includes the terminator, all six bytes of "ping\r\n".
    accepted->readDataToData(PXAsyncSocket::CRLFData(), 20, 1);
    ASSERT_TRUE(waitFor("read"));
    EXPECT_EQ(delegate_->eventsOf("read")[0].bytes, "ping\r\n");
    accepted->writeData(Data::fromString("pong"), 20, 2);
    ASSERT_TRUE(waitFor("write"));
    EXPECT_EQ(client->receive(4), "pong");

    // The peer's end of stream closes the accepted socket as it would a client's.
    client->close();
    accepted->readDataWithTimeout(-1, 3);
    ASSERT_TRUE(waitFor("disconnect"));
    EXPECT_EQ(delegate_->eventsOf("disconnect")[0].error->code, PXAsyncSocketClosedError);
    EXPECT_FALSE(socket_->isDisconnected());  // still listening
}

TEST_F(PXAsyncSocketListenTest, ConnectionThatCannotBeHandedOnIsClosedAndListeningGoesOn) {
    const uint16_t port = listen();
    // Without a delegate queue an accepted connection has nowhere to be reported. The synchronous
    // setter makes the change hold before the client dials.
    socket_->synchronouslySetDelegateQueue(nullptr);
    auto dropped = dialLoopback("127.0.0.1", port);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->sawEndOfStream());

    socket_->synchronouslySetDelegateQueue(DispatchQueue::main());
    auto kept = dialLoopback("127.0.0.1", port);
    ASSERT_TRUE(waitFor("accept"));
    // A count of one shows that the dropped connection was not reported afterwards, once a queue
    // was available again.
    EXPECT_EQ(delegate_->count("accept"), 1u);
}
