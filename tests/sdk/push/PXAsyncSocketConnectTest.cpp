// Groups: refused calls (no callback follows); connecting (localhost without the
// resolver, addresses, interfaces, resolver and connect failures, time-out); closing
// (one disconnect callback per start, destruction); the delegate queue being the socket
// queue, as the push exchanges use it; address utilities; error texts from the bundle.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/foundation/NSBundle.h"
#include "tests/sdk/push/PXAsyncSocketTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

// Runs the client side of PXAsyncSocket over real loopback sockets. A connect call either answers
// false with an NSError filled in on the spot, or answers true and reports its outcome later as
// events kept by a recording delegate. So a test checks the return value first, accepts the peer
// where it needs one, runs the clock until the expected event is there, and then reads the
// socket's state. Claims that nothing further was reported are checked after settling the clock.
// Events pile up in a delegate, so table tests that count them make a new delegate for each row.
class PXAsyncSocketConnectTest : public PXAsyncSocketTestBase {};

namespace {

Data ipv4Bytes(const char* host, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host, &a.sin_addr);
    Data bytes(&a, sizeof a);
    // On Linux the struct starts with a two-byte family field. Both of its bytes are overwritten
    // here, and the port at offset 2 and the address at offset 4 stay as they were filled in.
    bytes.mutableBytes()[0] = 16;  // the library's layout: length byte, then family 2
    bytes.mutableBytes()[1] = 2;
    return bytes;
}

// The IPv6 counterpart is 28 bytes long: length, family, port, flow information, the 16 address
// bytes and the scope. Flow information and scope stay zero from the initialization, so equal
// hosts and ports give equal bytes.
Data ipv6Bytes(const char* host, uint16_t port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    ::inet_pton(AF_INET6, host, &a.sin6_addr);
    Data bytes(&a, sizeof a);
    bytes.mutableBytes()[0] = 28;
    // The family byte has to be replaced too, not just the length: the layout uses 30 for IPv6,
    // whereas Linux defines AF_INET6 as 10.
    bytes.mutableBytes()[1] = 30;
    return bytes;
}

}  // namespace

// Each row breaks one precondition and leaves the others met, so the code and message can come
// from that check alone. The texts are compared in full, which makes their wording part of the
// contract.
TEST_F(PXAsyncSocketConnectTest, RefusedConnectsAnswerAnErrorAndNoCallback) {
    struct Case {
        const char* name;
        bool withDelegate;
        bool withQueue;
        std::string host;
        int64_t code;
        std::string message;
    };
    const Case cases[] = {
        {.name = "empty host",
         .withDelegate = true,
         .withQueue = true,
         .host = "",
         .code = 2,
         .message = "Invalid host parameter (nil or \"\"). Should be a domain name or IP address "
                    "string."},
        {.name = "no delegate",
         .withDelegate = false,
         .withQueue = true,
         .host = "127.0.0.1",
         .code = 1,
         .message = "Attempting to connect without a delegate. Set a delegate first."},
        {.name = "no delegate queue",
         .withDelegate = true,
         .withQueue = false,
         .host = "127.0.0.1",
         .code = 1,
         .message = "Attempting to connect without a delegate queue. Set a delegate queue first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sock = PXAsyncSocket::initWithDelegate(c.withDelegate ? delegate_ : nullptr,
                                                    c.withQueue ? DispatchQueue::main() : nullptr);
        NSError error;
        // The port belongs to a live listener, so an unreachable peer cannot be the cause of the
        // failure.
        EXPECT_FALSE(sock->connectToHost(c.host, listener_.port(), &error));
        EXPECT_EQ(error.domain, PXAsyncSocketErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.localizedDescription(), c.message);
        EXPECT_TRUE(sock->isDisconnected());
    }
    // A stray callback would arrive through a queue after the call had returned, so the empty list
    // proves something only once the clock has settled. One check after the loop covers the rows
    // that share delegate_.
    clock_.settle();
    EXPECT_TRUE(delegate_->events().empty());
}

// The start of an attempt already occupies the socket: a second connect is refused both while the
// first is pending and after it has succeeded. A disconnect frees the same object for another
// start.
TEST_F(PXAsyncSocketConnectTest, SecondConnectIsRefusedUntilDisconnect) {
    socket_ = makeSocket();
    NSError error;
    ASSERT_TRUE(socket_->connectToHost("127.0.0.1", listener_.port(), &error));
    EXPECT_FALSE(socket_->connectToHost("127.0.0.1", listener_.port(), &error));  // connecting
    EXPECT_EQ(error.code, PXAsyncSocketBadConfigError);
    EXPECT_EQ(error.localizedDescription(),
              "Attempting to connect while connected or accepting connections. Disconnect first.");
    auto peer = listener_.accept();
    ASSERT_TRUE(waitFor("connect"));
    // Clearing the error makes sure that the code checked below was set by this second refusal and
    // is not left over from the first.
    error = NSError();
    EXPECT_FALSE(socket_->connectToHost("127.0.0.1", listener_.port(), &error));  // connected
    EXPECT_EQ(error.code, PXAsyncSocketBadConfigError);

    socket_->disconnect();
    EXPECT_TRUE(socket_->isDisconnected());
    auto again = connect();
    EXPECT_TRUE(socket_->isConnected());
    // The totals also show that the two refused calls left no trace: two successful starts give
    // two connects, and the one disconnect between them gives one callback.
    EXPECT_EQ(delegate_->count("connect"), 2u);
    EXPECT_EQ(delegate_->count("disconnect"), 1u);
}

// /etc/hosts names only 127.0.0.1 "localhost" here, so reaching ::1 shows that no
// resolver was asked.
TEST_F(PXAsyncSocketConnectTest, LocalhostConnectsToTheLoopbackOfThePreferredFamily) {
    struct Case {
        const char* name;
        bool preferIPv6;
        bool disableIPv4;
        const char* host;
    };
    const Case cases[] = {
        {.name = "IPv4 preferred", .preferIPv6 = false, .disableIPv4 = false, .host = "127.0.0.1"},
        {.name = "IPv6 preferred", .preferIPv6 = true, .disableIPv4 = false, .host = "::1"},
        {.name = "IPv4 disabled", .preferIPv6 = false, .disableIPv4 = true, .host = "::1"},
    };
    LoopbackListener both("::");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingSocketDelegate>();
        auto sock = PXAsyncSocket::initWithDelegate(delegate, DispatchQueue::main());
        // The flags in the table are negated because the setters speak of IPv4 being preferred and
        // enabled. In the third row IPv4 is still preferred but disabled, and the expected ::1
        // shows that disabling outweighs the preference.
        sock->setIPv4PreferredOverIPv6(!c.preferIPv6);
        sock->setIPv4Enabled(!c.disableIPv4);
        ASSERT_TRUE(sock->connectToHost("localhost", both.port(), nullptr));
        // The peer is held until the end of the row, since letting its end close could disconnect
        // the socket while its addresses are being read.
        auto peer = both.accept();
        ASSERT_TRUE(clock_.runUntil([&] { return delegate->count("connect") == 1; }));
        // A connect event carries the host in its bytes field and the port in its length field.
        const SocketEvent connected = delegate->eventsOf("connect")[0];
        EXPECT_EQ(connected.bytes, c.host);
        EXPECT_EQ(connected.length, both.port());
        EXPECT_EQ(sock->connectedHost(), c.host);
        EXPECT_EQ(sock->isIPv6(), std::string(c.host) == "::1");
        EXPECT_EQ(sock->localHost(), c.host);
    }
}

// These starts pass the checks made in the call, so connectToHost answers true and the failure
// comes as the error of the disconnect callback. The error's domain tells which stage failed: the
// resolver, the socket's own rules or a system call.
TEST_F(PXAsyncSocketConnectTest, FailuresAfterTheStartCloseWithTheirError) {
    struct Case {
        const char* name;
        std::string host;
        uint16_t port;
        bool disableIPv6;
        std::string domain;
        int64_t code;
        std::string description;
        std::string reason = {};
    };
    // A label longer than 63 bytes fails inside the resolver library, before any query.
    const std::string unresolvable = std::string(70, 'a') + ".example";
    // The refused row needs a loopback port on which nothing listens; a port in use would let the
    // connect succeed.
    const uint16_t closed = closedLoopbackPort();
    const Case cases[] = {
        {.name = "lookup fails",
         .host = unresolvable,
         .port = 80,
         .disableIPv6 = false,
         .domain = kCFStreamErrorDomainNetDB,
         .code = EAI_NONAME,
         .description = gai_strerror(EAI_NONAME)},
        {.name = "only IPv6 found, IPv6 disabled",
         .host = "::1",
         .port = 80,
         .disableIPv6 = true,
         .domain = PXAsyncSocketErrorDomain,
         .code = PXAsyncSocketOtherError,
         .description = "IPv6 has been disabled and DNS lookup found no IPv4 address."},
        {.name = "connection refused",
         .host = "127.0.0.1",
         .port = closed,
         .disableIPv6 = false,
         .domain = NSPOSIXErrorDomain,
         .code = ECONNREFUSED,
         .description = std::strerror(ECONNREFUSED),
         .reason = "Error in connect() function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingSocketDelegate>();
        auto sock = PXAsyncSocket::initWithDelegate(delegate, DispatchQueue::main());
        sock->setIPv6Enabled(!c.disableIPv6);
        ASSERT_TRUE(sock->connectToHost(c.host, c.port, nullptr));
        ASSERT_TRUE(clock_.runUntil([&] { return delegate->count("disconnect") == 1; }));
        // Settling after the first disconnect gives a second callback time to show up. The count
        // of exactly one event then rules out both a repeated disconnect and a connect reported
        // before the failure.
        clock_.settle();
        const auto events = delegate->events();
        ASSERT_EQ(events.size(), 1u);
        // The error is optional, so its presence is asserted before the lines below dereference
        // it.
        ASSERT_TRUE(events[0].error);
        EXPECT_EQ(events[0].error->domain, c.domain);
        EXPECT_EQ(events[0].error->code, c.code);
        EXPECT_EQ(events[0].error->localizedDescription(), c.description);
        // The reason is empty for failures that name no system call; in the table only the refused
        // connection has one.
        EXPECT_EQ(events[0].error->localizedFailureReason(), c.reason);
        EXPECT_TRUE(sock->isDisconnected());
    }
}

// The time-out of 0 is queued on the socket queue before the attempt's lookup or
// connect can answer, so it always wins. Connecting to an address starts the connect at
// once: it still succeeds on the global queue, but belongs to an ended attempt and is
// dropped.
TEST_F(PXAsyncSocketConnectTest, ConnectTimeoutOfZeroWinsAndTheLateConnectionIsDropped) {
    for (const bool byAddress : {false, true}) {
        SCOPED_TRACE(byAddress ? "address" : "host");
        auto delegate = std::make_shared<RecordingSocketDelegate>();
        auto sock = PXAsyncSocket::initWithDelegate(delegate, DispatchQueue::main());
        if (byAddress) {
            ASSERT_TRUE(
                sock->connectToAddress(ipv4Bytes("127.0.0.1", listener_.port()), 0, nullptr));
            // Accepting works here because an attempt by address has already begun its connect
            // when the call returns. The host variant accepts no peer, as its lookup may be
            // overtaken by the time-out before any connect starts.
            auto peer = listener_.accept();
            ASSERT_TRUE(peer);
            EXPECT_TRUE(peer->sawEndOfStream());  // the dropped attempt let go of its descriptor
        } else {
            ASSERT_TRUE(sock->connectToHost("127.0.0.1", listener_.port(), 0, nullptr));
        }
        ASSERT_TRUE(clock_.runUntil([&] { return delegate->count("disconnect") == 1; }));
        clock_.settle();

        // A late success that was not dropped would show up as a further event, so the single
        // disconnect proves both halves of the test's name.
        const auto events = delegate->events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, "disconnect");
        ASSERT_TRUE(events[0].error);
        EXPECT_EQ(events[0].error->code, PXAsyncSocketConnectTimeoutError);
        EXPECT_EQ(events[0].error->localizedDescription(), "Attempt to connect to host timed out");
        EXPECT_FALSE(sock->isConnected());
        EXPECT_TRUE(sock->isDisconnected());
    }
}

TEST_F(PXAsyncSocketConnectTest, ConnectTimeoutEndsOnceConnected) {
    socket_ = makeSocket();
    ASSERT_TRUE(socket_->connectToHost("127.0.0.1", listener_.port(), 5, nullptr));
    auto peer = listener_.accept();
    ASSERT_TRUE(waitFor("connect"));
    // Ten seconds go well past the time-out of five, so a timer still armed after the connect
    // would fire here and close the socket.
    clock_.advanceBy(10);
    EXPECT_EQ(delegate_->count("disconnect"), 0u);
    EXPECT_TRUE(socket_->isConnected());
}

// Covers three cases: a disconnect without a start reports nothing, the first disconnect after a
// start reports once, and a repeated one adds nothing.
TEST_F(PXAsyncSocketConnectTest, EveryStartEndsInExactlyOneDisconnectCallback) {
    socket_ = makeSocket();
    socket_->disconnect();  // never started: nothing to say
    clock_.settle();
    EXPECT_TRUE(delegate_->events().empty());

    auto peer = connect();
    socket_->disconnect();
    socket_->disconnect();
    EXPECT_TRUE(peer->sawEndOfStream());
    clock_.settle();
    const auto disconnects = delegate_->eventsOf("disconnect");
    ASSERT_EQ(disconnects.size(), 1u);
    // A close the caller asked for carries no error, which is how a delegate tells it from a
    // failure. The socket handed over is not null because the object is still alive.
    EXPECT_FALSE(disconnects[0].error);
    EXPECT_FALSE(disconnects[0].nullSocket);
}

// Dropping the fixture's reference destroys the socket, and the peer seeing the end of its stream
// shows that the descriptor was closed. The delegate is still told, but gets a null socket because
// there is no object left to pass.
TEST_F(PXAsyncSocketConnectTest, DestroyingAConnectedSocketClosesItWithANullSocket) {
    auto peer = connect();
    socket_.reset();
    EXPECT_TRUE(peer->sawEndOfStream());
    ASSERT_TRUE(waitFor("disconnect"));
    const SocketEvent event = delegate_->eventsOf("disconnect")[0];
    EXPECT_TRUE(event.nullSocket);
    EXPECT_FALSE(event.error);
}

TEST_F(PXAsyncSocketConnectTest, DestroyingASocketNeverStartedSaysNothing) {
    // The socket is destroyed within this statement without a connect or an accept having been
    // tried, so there is no start that a disconnect callback would have to match.
    makeSocket().reset();
    clock_.settle();
    EXPECT_TRUE(delegate_->events().empty());
}

TEST_F(PXAsyncSocketConnectTest, ConnectsToAnAddressAndReportsBothEnds) {
    socket_ = makeSocket();
    const Data target = ipv4Bytes("127.0.0.1", listener_.port());
    ASSERT_TRUE(socket_->connectToAddress(target, nullptr));
    auto peer = listener_.accept();
    ASSERT_TRUE(waitFor("connect"));
    // The address reported for the peer must equal the one passed in for all 16 bytes, so the
    // library has to report its own layout, with length and family bytes, and a zero tail.
    EXPECT_EQ(socket_->connectedAddress(), target);
    EXPECT_EQ(socket_->connectedHost(), "127.0.0.1");
    EXPECT_EQ(socket_->connectedPort(), listener_.port());
    EXPECT_EQ(PXAsyncSocket::hostFromAddress(socket_->localAddress()), "127.0.0.1");
    // The system picks the local port, so the test can ask no more than that it is not zero.
    EXPECT_NE(socket_->localPort(), 0);
    EXPECT_TRUE(socket_->isIPv4());
    EXPECT_FALSE(socket_->isIPv6());
    EXPECT_FALSE(socket_->isSecure());
}

TEST_F(PXAsyncSocketConnectTest, RefusesAddressesItCannotUse) {
    struct Case {
        const char* name;
        Data address;
        bool disableIPv4;
        std::string message;
    };
    Data longer = ipv4Bytes("127.0.0.1", 80);
    // Two extra bytes make 18, which connecting refuses because it wants the exact size. The
    // address utilities are more lenient and decode an IPv4 address with a tail, as a later test
    // shows.
    longer.appendBytes("xx", 2);
    // The first row has a valid length byte, family and port but stops after four bytes, before
    // the address itself. The last row is well formed, so its refusal comes from the disabled
    // family.
    const Case cases[] = {
        {.name = "too short",
         .address = Data{16, 2, 0, 80},
         .disableIPv4 = false,
         .message = "A valid IPv4 or IPv6 address was not given"},
        {.name = "not exactly 16 bytes",
         .address = longer,
         .disableIPv4 = false,
         .message = "A valid IPv4 or IPv6 address was not given"},
        {.name = "IPv4 disabled",
         .address = ipv4Bytes("127.0.0.1", 80),
         .disableIPv4 = true,
         .message = "IPv4 has been disabled and an IPv4 address was passed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sock = makeSocket();
        sock->setIPv4Enabled(!c.disableIPv4);
        NSError error;
        EXPECT_FALSE(sock->connectToAddress(c.address, &error));
        EXPECT_EQ(error.code, PXAsyncSocketBadParamError);
        EXPECT_EQ(error.localizedDescription(), c.message);
    }
    clock_.settle();
    EXPECT_TRUE(delegate_->events().empty());
}

// An interface is named by the host's own interfaces (here the loopback), by address,
// and may carry the local port after a colon.
TEST_F(PXAsyncSocketConnectTest, BindsToTheNamedInterfaceBeforeConnecting) {
    // The port must be free, because the socket binds to it as its own local port. If it were
    // 40123, the second row would ask for "lo:40123" and expect localPort() to answer 40123.
    const uint16_t localPort = closedLoopbackPort();
    struct Case {
        const char* name;
        std::string interface;
        uint16_t expectedPort;  // 0: any
    };
    const Case cases[] = {
        {.name = "by address", .interface = "127.0.0.1", .expectedPort = 0},
        {.name = "by name and port",
         .interface = "lo:" + std::to_string(localPort),
         .expectedPort = localPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingSocketDelegate>();
        auto sock = PXAsyncSocket::initWithDelegate(delegate, DispatchQueue::main());
        NSError error;
        ASSERT_TRUE(sock->connectToHost("127.0.0.1", listener_.port(), c.interface, -1, &error))
            << error.localizedDescription();
        // Accepting and keeping the peer holds the connection open while the local address and
        // port are checked.
        auto peer = listener_.accept();
        ASSERT_TRUE(clock_.runUntil([&] { return delegate->count("connect") == 1; }));
        EXPECT_EQ(sock->localHost(), "127.0.0.1");
        if (c.expectedPort) {
            EXPECT_EQ(sock->localPort(), c.expectedPort);
        }
    }

    // An unknown interface is found out during the call itself, so it answers false with a
    // parameter error and no callback has to be awaited.
    auto sock = makeSocket();
    NSError error;
    EXPECT_FALSE(sock->connectToHost("127.0.0.1", listener_.port(), "nosuchif9", -1, &error));
    EXPECT_EQ(error.code, PXAsyncSocketBadParamError);
    EXPECT_EQ(error.localizedDescription(),
              "Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP address.");
}

// The push exchanges give one serial queue as both the delegate queue and the socket
// queue and disconnect from inside their read callback: that runs at once.
TEST_F(PXAsyncSocketConnectTest, DelegateOnTheSocketQueueMayDisconnectFromACallback) {
    auto queue = DispatchQueue::create("PXTpRegisterQueue");
    socket_ = PXAsyncSocket::initWithDelegate(delegate_, queue, queue);
    // The callbacks run on the queue made above and not on the test's thread, so the flag is
    // atomic.
    std::atomic<bool> disconnectedInside{false};
    // The read is asked for before the request is written, so it is already pending when the reply
    // comes in. This mirrors one exchange: connect, send a request, read a reply, close.
    delegate_->onConnect = [](const std::shared_ptr<PXAsyncSocket>& sock) {
        sock->readDataWithTimeout(20, 0);
        sock->writeData(Data::fromString("request"), 20, 0);
    };
    delegate_->onRead = [&](const std::shared_ptr<PXAsyncSocket>& sock, const Data&, int64_t) {
        sock->disconnect();
        // The state is read inside the same callback, which shows that disconnect() has taken
        // effect by the time it returns, even when called on the socket's own queue.
        disconnectedInside = sock->isDisconnected();
    };
    ASSERT_TRUE(socket_->connectToHost("127.0.0.1", listener_.port(), nullptr));
    auto peer = listener_.accept();
    ASSERT_TRUE(peer);
    // Taking all 7 bytes of the request before replying orders the events: the reply cannot exist
    // until the request has gone out, so the write is expected before the read.
    EXPECT_EQ(peer->receive(7), "request");
    peer->send("reply");
    ASSERT_TRUE(waitFor("disconnect"));
    EXPECT_TRUE(disconnectedInside.load());
    const auto events = delegate_->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, "connect");
    EXPECT_EQ(events[1].kind, "write");
    EXPECT_EQ(events[2].kind, "read");
    EXPECT_EQ(events[2].bytes, "reply");
    EXPECT_EQ(events[3].kind, "disconnect");
    EXPECT_FALSE(events[3].error);
}

TEST_F(PXAsyncSocketConnectTest, AddressUtilitiesDecodeTheLibraryLayout) {
    struct Case {
        const char* name;
        Data address;
        bool valid;
        std::string host = {};
        uint16_t port = 0;
        int family = 0;
    };
    Data v4WithTail = ipv4Bytes("10.1.2.3", 8080);
    v4WithTail.appendBytes("tail", 4);
    Data wrongFamily = ipv4Bytes("10.1.2.3", 8080);
    // The bytes still have the IPv4 length of 16 but now claim family 30, so the row shows that
    // length and family are checked together.
    wrongFamily.mutableBytes()[1] = 30;  // an IPv6 family needs 28 bytes
    const Case cases[] = {
        {.name = "IPv4",
         .address = ipv4Bytes("192.168.0.7", 8080),
         .valid = true,
         .host = "192.168.0.7",
         .port = 8080,
         .family = 2},
        {.name = "IPv6",
         .address = ipv6Bytes("fe80::1", 443),
         .valid = true,
         .host = "fe80::1",
         .port = 443,
         .family = 30},
        {.name = "IPv4 with trailing bytes",
         .address = v4WithTail,
         .valid = true,
         .host = "10.1.2.3",
         .port = 8080,
         .family = 2},
        {.name = "too short", .address = Data{16, 2, 0, 80, 1, 2, 3, 4}, .valid = false},
        {.name = "family and length disagree", .address = wrongFamily, .valid = false},
        {.name = "empty", .address = Data(), .valid = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string host;
        uint16_t port = 0;
        int family = 0;
        // Invalid input must make getHost answer false; the three outputs are compared for valid
        // rows alone, so their values after a failure are left open.
        EXPECT_EQ(PXAsyncSocket::getHost(&host, &port, &family, c.address), c.valid);
        EXPECT_EQ(PXAsyncSocket::hostFromAddress(c.address),
                  c.valid ? std::optional<std::string>(c.host) : std::nullopt);
        // Zero stands for an address that does not decode, while hostFromAddress answers no value
        // at all.
        EXPECT_EQ(PXAsyncSocket::portFromAddress(c.address), c.valid ? c.port : 0);
        EXPECT_EQ(PXAsyncSocket::isIPv4Address(c.address), c.valid && c.family == 2);
        EXPECT_EQ(PXAsyncSocket::isIPv6Address(c.address), c.valid && c.family == 30);
        if (c.valid) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
            EXPECT_EQ(family, c.family);
        }
    }

    NSError error;
    const auto loopback = PXAsyncSocket::lookupHost("loopback", 8080, &error);
    ASSERT_TRUE(loopback);
    // The name "loopback" yields both families, with IPv4 first; comparing the whole list fixes
    // the order as well as the contents.
    EXPECT_EQ(*loopback, (std::vector<Data>{ipv4Bytes("127.0.0.1", 8080), ipv6Bytes("::1", 8080)}));
    const auto numeric = PXAsyncSocket::lookupHost("127.0.0.1", 80, &error);
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->front(), ipv4Bytes("127.0.0.1", 80));

    EXPECT_EQ(PXAsyncSocket::CRLFData(), Data::fromString("\r\n"));
    EXPECT_EQ(PXAsyncSocket::CRData(), Data::fromString("\r"));
    EXPECT_EQ(PXAsyncSocket::LFData(), Data::fromString("\n"));
    // The braces build a Data of one byte with the value zero, in the same way as the byte lists
    // in the tables above.
    EXPECT_EQ(PXAsyncSocket::ZeroData(), Data{0});
}

TEST_F(PXAsyncSocketConnectTest, TimeoutTextsComeFromTheBundleTable) {
    TemporaryDirectory bundle;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the socket can look up any text.
    std::ofstream(bundle.file("PXAsyncSocket.strings"))
        << "\"PXAsyncSocketConnectTimeoutError\" = \"Zeit abgelaufen\";\n";
    // The bundle path is shared by the whole process, so the previous value is kept in order to
    // put it back.
    const std::string saved = NSBundle::setMainBundlePath(bundle.path());
    socket_ = makeSocket();
    // A time-out of 0 brings about the error whose text is under test without waiting for time to
    // pass.
    ASSERT_TRUE(socket_->connectToHost("127.0.0.1", listener_.port(), 0, nullptr));
    ASSERT_TRUE(waitFor("disconnect"));
    // The path goes back before the description is compared, so the translated text must already
    // be held by the recorded error.
    NSBundle::setMainBundlePath(saved);
    EXPECT_EQ(delegate_->eventsOf("disconnect")[0].error->localizedDescription(),
              "Zeit abgelaufen");
}
