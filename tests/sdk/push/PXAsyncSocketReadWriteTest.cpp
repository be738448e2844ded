// Groups: reads (available data, fixed length with progress, terminators and the
// pre-buffer, maximum lengths, a caller's buffer); time-outs (exact on the virtual clock,
// extended by the delegate); the peer's end of stream (closed error, pre-buffered bytes
// first, half-duplex); writes (ignored and dropped ones, large writes to a slow reader,
// a peer that goes away mid-write); packets queued while connecting; the
// disconnect-after variants.
#include <sys/socket.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "tests/sdk/push/PXAsyncSocketTestSupport.h"

class PXAsyncSocketReadWriteTest : public PXAsyncSocketTestBase {
protected:
    std::vector<std::string> readBytes() const {
        std::vector<std::string> result;
        for (const SocketEvent& e : delegate_->eventsOf("read")) result.push_back(e.bytes);
        return result;
    }
    // The one disconnect error so far (fails the test when there is none).
    NSError disconnectError() const {
        const auto events = delegate_->eventsOf("disconnect");
        EXPECT_EQ(events.size(), 1u);
        return events.empty() || !events[0].error ? NSError() : *events[0].error;
    }
};

// ---- reads ----

TEST_F(PXAsyncSocketReadWriteTest, AvailableDataReadTakesWhatIsWaitingAndTheNextOneWaits) {
    auto peer = connect();
    peer->send("0123456789");
    socket_->readDataWithTimeout(-1, 1);
    ASSERT_TRUE(waitFor("read"));
    socket_->readDataWithTimeout(-1, 2);
    clock_.settle();
    EXPECT_EQ(readBytes(), std::vector<std::string>{"0123456789"});

    peer->send("more");
    ASSERT_TRUE(waitFor("read", 2));
    const auto reads = delegate_->eventsOf("read");
    EXPECT_EQ(reads[1].bytes, "more");
    EXPECT_EQ(reads[1].tag, 2);
}

TEST_F(PXAsyncSocketReadWriteTest, ReadsOfOneTagCompleteInQueueOrder) {
    auto peer = connect();
    socket_->readDataWithTimeout(-1, 7);
    socket_->readDataWithTimeout(-1, 7);
    peer->send("first");
    ASSERT_TRUE(waitFor("read"));
    peer->send("second");
    ASSERT_TRUE(waitFor("read", 2));
    EXPECT_EQ(readBytes(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(PXAsyncSocketReadWriteTest, FixedLengthReadReportsPartialProgressUntilComplete) {
    auto peer = connect();
    int64_t tag = -1;
    uint64_t done = 1, total = 1;
    EXPECT_TRUE(std::isnan(socket_->progressOfReadReturningTag(&tag, &done, &total)));
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(total, 0u);

    socket_->readDataToLength(8, -1, 3);
    peer->send("12345");
    ASSERT_TRUE(waitFor("partialRead"));
    EXPECT_EQ(delegate_->eventsOf("partialRead")[0].length, 5u);
    EXPECT_FLOAT_EQ(socket_->progressOfReadReturningTag(&tag, &done, &total), 5.0f / 8);
    EXPECT_EQ(tag, 3);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(total, 8u);
    EXPECT_EQ(delegate_->count("read"), 0u);

    peer->send("678");
    ASSERT_TRUE(waitFor("read"));
    EXPECT_EQ(readBytes(), std::vector<std::string>{"12345678"});
}

// Both lines arrive in one piece; the socket reads them at once, hands over the first
// and keeps the second in its pre-buffer, from which the next read completes although
// nothing more arrives.
TEST_F(PXAsyncSocketReadWriteTest, SecondLineIsServedFromThePreBuffer) {
    auto peer = connect();
    socket_->readDataToData(PXAsyncSocket::CRLFData(), -1, 1);
    peer->send("one\r\ntwo\r\n");
    ASSERT_TRUE(waitFor("read"));
    socket_->readDataToData(PXAsyncSocket::CRLFData(), -1, 2);
    ASSERT_TRUE(waitFor("read", 2));
    EXPECT_EQ(readBytes(), (std::vector<std::string>{"one\r\n", "two\r\n"}));
}

TEST_F(PXAsyncSocketReadWriteTest, TerminatorSplitAcrossArrivalsIsFound) {
    auto peer = connect();
    socket_->readDataToData(Data::fromString("END"), -1, 1);
    peer->send("abcE");
    ASSERT_TRUE(waitFor("partialRead"));
    peer->send("NDrest");
    ASSERT_TRUE(waitFor("read"));
    socket_->readDataWithTimeout(-1, 2);
    ASSERT_TRUE(waitFor("read", 2));
    EXPECT_EQ(readBytes(), (std::vector<std::string>{"abcEND", "rest"}));
}

TEST_F(PXAsyncSocketReadWriteTest, TerminatorReadReachingItsMaximumCloses) {
    auto peer = connect();
    socket_->readDataToData(PXAsyncSocket::CRLFData(), -1, 4, 1);
    peer->send("0123456789");
    ASSERT_TRUE(waitFor("disconnect"));
    const NSError error = disconnectError();
    EXPECT_EQ(error.code, PXAsyncSocketReadMaxedOutError);
    EXPECT_EQ(error.localizedDescription(), "Read operation reached set maximum length");
    EXPECT_EQ(delegate_->count("read"), 0u);
}

TEST_F(PXAsyncSocketReadWriteTest, RefusedReadsAreIgnored) {
    auto peer = connect();
    auto buffer = std::make_shared<Data>(Data::fromString("abc"));
    socket_->readDataToData(Data::fromString("END"), -1, 2, 1);  // maximum below the terminator
    socket_->readDataToData(Data(), -1, 2);                      // empty terminator
    socket_->readDataToLength(0, -1, 3);
    socket_->readDataWithTimeout(-1, buffer, 4, 4);  // offset beyond the buffer
    socket_->readDataWithTimeout(-1, 5);
    peer->send("xyzEND");
    ASSERT_TRUE(waitFor("read"));
    clock_.settle();
    const auto reads = delegate_->eventsOf("read");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].tag, 5);
    EXPECT_EQ(reads[0].bytes, "xyzEND");
}

TEST_F(PXAsyncSocketReadWriteTest, ReadsIntoTheCallersBufferAtItsOffset) {
    auto peer = connect();
    auto buffer = std::make_shared<Data>(Data::fromString("HEAD"));
    socket_->readDataToLength(3, -1, buffer, 4, 1);
    peer->send("xyz");
    ASSERT_TRUE(waitFor("read"));
    EXPECT_EQ(readBytes(), std::vector<std::string>{"xyz"});
    EXPECT_EQ(buffer->toString(), "HEADxyz");

    // An available-data read with a maximum takes no more than that.
    auto second = std::make_shared<Data>(Data::fromString("0123456789"));
    socket_->readDataWithTimeout(-1, second, 2, 3, 2);
    peer->send("ABCDE");
    ASSERT_TRUE(waitFor("read", 2));
    EXPECT_EQ(readBytes()[1], "ABC");
    EXPECT_EQ(second->toString(), "01ABC56789");  // within its length: same length
    socket_->readDataWithTimeout(-1, 3);
    ASSERT_TRUE(waitFor("read", 3));
    EXPECT_EQ(readBytes()[2], "DE");
}

// ---- time-outs ----

TEST_F(PXAsyncSocketReadWriteTest, ReadTimeoutClosesExactlyWhenDueOrWhenTheExtensionEnds) {
    struct Case {
        const char* name;
        std::vector<NSTimeInterval> answers;
        std::vector<double> questionsElapsed;  // what the delegate is asked
        NSTimeInterval closesAfter;
    };
    const Case cases[] = {
        {.name = "not extended", .answers = {}, .questionsElapsed = {20}, .closesAfter = 20},
        {.name = "extended by 5 once",
         .answers = {5},
         .questionsElapsed = {20, 25},
         .closesAfter = 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = std::make_shared<RecordingSocketDelegate>();
        delegate_->setTimeoutAnswers(c.answers);
        socket_ = makeSocket();
        auto peer = connect();
        const NSTimeInterval start = Clock::now();
        socket_->readDataWithTimeout(20, 9);
        clock_.advanceBy(c.closesAfter - 0.001);
        EXPECT_EQ(delegate_->count("disconnect"), 0u);
        clock_.advanceBy(0.001);
        const auto questions = delegate_->eventsOf("readTimeout");
        ASSERT_EQ(questions.size(), c.questionsElapsed.size());
        for (size_t i = 0; i < questions.size(); ++i) {
            EXPECT_EQ(questions[i].elapsed, c.questionsElapsed[i]);
            EXPECT_EQ(questions[i].time, start + c.questionsElapsed[i]);
            EXPECT_EQ(questions[i].tag, 9);
        }
        const auto disconnects = delegate_->eventsOf("disconnect");
        ASSERT_EQ(disconnects.size(), 1u);
        EXPECT_EQ(disconnects[0].time, start + c.closesAfter);
        EXPECT_EQ(disconnects[0].error->code, PXAsyncSocketReadTimeoutError);
        EXPECT_EQ(disconnects[0].error->localizedDescription(), "Read operation timed out");
    }
}

// 32 MB is more than the buffers between the ends hold while the peer reads nothing.
TEST_F(PXAsyncSocketReadWriteTest, WriteTimeoutClosesAWriteThatCannotFinish) {
    auto peer = connect();
    const NSTimeInterval start = Clock::now();
    socket_->writeData(Data::fromString(patternBytes(32 << 20)), 20, 6);
    ASSERT_TRUE(waitFor("partialWrite"));
    clock_.advanceBy(19.999);
    EXPECT_EQ(delegate_->count("disconnect"), 0u);
    clock_.advanceBy(0.001);
    const auto questions = delegate_->eventsOf("writeTimeout");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].tag, 6);
    EXPECT_EQ(questions[0].elapsed, 20);
    EXPECT_GT(questions[0].length, 0u);  // bytes done so far
    ASSERT_EQ(delegate_->count("disconnect"), 1u);
    EXPECT_EQ(delegate_->eventsOf("disconnect")[0].time, start + 20);
    const NSError error = disconnectError();
    EXPECT_EQ(error.code, PXAsyncSocketWriteTimeoutError);
    EXPECT_EQ(error.localizedDescription(), "Write operation timed out");
    EXPECT_EQ(delegate_->count("write"), 0u);
}

// The packets are queued and the socket queue held from a block on that queue, before
// the lookup's answer can reach it, so the packets wait 10 s for the connection; their
// time-outs count from the connection.
TEST_F(PXAsyncSocketReadWriteTest, PacketsQueuedWhileConnectingStartOnceConnected) {
    auto queue = DispatchQueue::create("test.socket");
    socket_ = PXAsyncSocket::initWithDelegate(delegate_, DispatchQueue::main(), queue);
    queue->sync([&] {
        EXPECT_TRUE(socket_->connectToHost("127.0.0.1", listener_.port(), nullptr));
        socket_->readDataWithTimeout(5, 1);
        socket_->writeData(Data::fromString("hello"), 5, 2);
        queue->suspend();
    });
    clock_.advanceBy(10);
    EXPECT_EQ(delegate_->count("connect"), 0u);
    queue->resume();

    auto peer = listener_.accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(waitFor("connect"));
    const NSTimeInterval connected = Clock::now();
    EXPECT_EQ(peer->receive(5), "hello");
    ASSERT_TRUE(waitFor("write"));
    clock_.advanceBy(4.999);
    EXPECT_EQ(delegate_->count("disconnect"), 0u);
    clock_.advanceBy(0.001);
    ASSERT_EQ(delegate_->count("disconnect"), 1u);
    EXPECT_EQ(delegate_->eventsOf("disconnect")[0].time, connected + 5);
    EXPECT_EQ(disconnectError().code, PXAsyncSocketReadTimeoutError);
}

// ---- the peer's end of stream ----

TEST_F(PXAsyncSocketReadWriteTest, PeerClosingWhileAReadWaitsClosesWithTheClosedError) {
    auto peer = connect();
    socket_->readDataWithTimeout(-1, 1);
    peer->close();
    ASSERT_TRUE(waitFor("disconnect"));
    const NSError error = disconnectError();
    EXPECT_EQ(error.domain, PXAsyncSocketErrorDomain);
    EXPECT_EQ(error.code, PXAsyncSocketClosedError);
    EXPECT_EQ(error.localizedDescription(), "Socket closed by remote peer");
    EXPECT_EQ(delegate_->count("read"), 0u);
}

TEST_F(PXAsyncSocketReadWriteTest, BytesPreBufferedBeforeThePeersCloseAreStillRead) {
    auto peer = connect();
    socket_->readDataToData(PXAsyncSocket::CRLFData(), -1, 1);
    peer->send("line\r\nabc");
    peer->close();
    ASSERT_TRUE(waitFor("read"));
    clock_.settle();
    EXPECT_EQ(delegate_->count("disconnect"), 0u);  // 3 bytes still wait

    socket_->readDataWithTimeout(-1, 2);
    ASSERT_TRUE(waitFor("disconnect"));
    EXPECT_EQ(readBytes(), (std::vector<std::string>{"line\r\n", "abc"}));
    EXPECT_EQ(disconnectError().code, PXAsyncSocketClosedError);
    const auto events = delegate_->events();
    EXPECT_EQ(events.back().kind, "disconnect");
}

TEST_F(PXAsyncSocketReadWriteTest, HalfOpenConnectionKeepsWriting) {
    socket_ = makeSocket();
    socket_->setAutoDisconnectOnClosedReadStream(false);
    auto peer = connect();
    socket_->readDataWithTimeout(-1, 1);
    peer->send("bye");
    peer->shutdownWrite();
    ASSERT_TRUE(waitFor("closeReadStream"));
    socket_->writeData(Data::fromString("still here"), -1, 2);
    EXPECT_EQ(peer->receive(10), "still here");
    ASSERT_TRUE(waitFor("write"));
    clock_.settle();
    EXPECT_EQ(readBytes(), std::vector<std::string>{"bye"});
    EXPECT_EQ(delegate_->count("disconnect"), 0u);
    EXPECT_TRUE(socket_->isConnected());
}

// ---- writes ----

TEST_F(PXAsyncSocketReadWriteTest, EmptyWritesAndWritesBeforeConnectingAreDropped) {
    socket_ = makeSocket();
    socket_->writeData(Data::fromString("too early"), -1, 1);
    auto peer = connect();
    socket_->writeData(Data(), -1, 2);
    socket_->writeData(std::shared_ptr<const Data>(), -1, 3);
    socket_->writeData(Data::fromString("abc"), -1, 4);
    EXPECT_EQ(peer->receive(3), "abc");
    ASSERT_TRUE(waitFor("write"));
    clock_.settle();
    const auto writes = delegate_->eventsOf("write");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].tag, 4);
    int64_t tag = -1;
    EXPECT_TRUE(std::isnan(socket_->progressOfWriteReturningTag(&tag, nullptr, nullptr)));
    EXPECT_EQ(tag, 0);
}

// 8 MB is more than the system buffers between the two ends hold, and the reader takes
// them on its own thread at its own pace, so the write goes on in parts as the write
// source reports room.
TEST_F(PXAsyncSocketReadWriteTest, LargeWriteReachesASlowReaderWhole) {
    auto peer = connect();
    const std::string bytes = patternBytes(8 << 20);
    std::string received;
    std::thread reader([&] { received = peer->receive(bytes.size()); });
    socket_->writeData(Data::fromString(bytes), 20, 5);
    const bool written = waitFor("write");
    reader.join();
    ASSERT_TRUE(written);
    EXPECT_TRUE(received == bytes) << "received " << received.size() << " bytes";
    size_t partial = 0;
    for (const SocketEvent& e : delegate_->eventsOf("partialWrite")) partial += e.length;
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, bytes.size());
    EXPECT_EQ(delegate_->eventsOf("write")[0].tag, 5);
}

// The peer sent two bytes and the socket read one: with bytes nobody asked for, the
// read source stays suspended. The peer then goes away without reading what the socket
// writes, which resets the connection; the socket learns of it through its write, and
// the process gets no SIGPIPE.
TEST_F(PXAsyncSocketReadWriteTest, PeerGoingAwayMidWriteGivesThePosixError) {
    auto peer = connect();
    peer->send("xy");
    socket_->readDataToLength(1, -1, 1);
    ASSERT_TRUE(waitFor("read"));
    clock_.settle();

    socket_->writeData(Data::fromString(patternBytes(8 << 20)), -1, 2);
    EXPECT_EQ(peer->receive(65536).size(), 65536u);
    peer->close();
    ASSERT_TRUE(waitFor("disconnect"));
    const NSError error = disconnectError();
    EXPECT_EQ(error.domain, NSPOSIXErrorDomain);
    EXPECT_TRUE(error.code == EPIPE || error.code == ECONNRESET) << error.code;
    EXPECT_EQ(error.localizedDescription(), std::strerror(int(error.code)));
    EXPECT_EQ(error.localizedFailureReason(), "Error in write() function");
    EXPECT_EQ(delegate_->count("write"), 0u);
}

// ---- disconnecting after pending work ----

TEST_F(PXAsyncSocketReadWriteTest, DisconnectAfterPendingWorkWaitsForItThenClosesQuietly) {
    struct Case {
        const char* name;
        void (PXAsyncSocket::*disconnectAfter)();
        bool waitsForRead;
        bool waitsForWrite;
    };
    const Case cases[] = {
        {.name = "after reading",
         .disconnectAfter = &PXAsyncSocket::disconnectAfterReading,
         .waitsForRead = true,
         .waitsForWrite = false},
        {.name = "after writing",
         .disconnectAfter = &PXAsyncSocket::disconnectAfterWriting,
         .waitsForRead = false,
         .waitsForWrite = true},
        {.name = "after both",
         .disconnectAfter = &PXAsyncSocket::disconnectAfterReadingAndWriting,
         .waitsForRead = true,
         .waitsForWrite = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = std::make_shared<RecordingSocketDelegate>();
        socket_ = makeSocket();
        auto peer = connect();
        socket_->readDataToLength(4, -1, 1);
        // A write of 8 MB to a peer that does not read yet stays current.
        const std::string big = patternBytes(8 << 20);
        socket_->writeData(Data::fromString(big), -1, 2);
        ((*socket_).*c.disconnectAfter)();
        socket_->readDataWithTimeout(-1, 3);  // refused from now on
        socket_->writeData(Data::fromString("late"), -1, 4);
        clock_.settle();
        EXPECT_EQ(delegate_->count("disconnect"), 0u);

        if (c.waitsForRead) {
            peer->send("done");
            ASSERT_TRUE(waitFor("read"));
        }
        std::string received;
        if (c.waitsForWrite) {
            std::thread reader([&] { received = peer->receive(big.size()); });
            const bool closed = waitFor("disconnect");
            reader.join();
            ASSERT_TRUE(closed);
            EXPECT_TRUE(received == big);
        }
        ASSERT_TRUE(waitFor("disconnect"));
        EXPECT_FALSE(delegate_->eventsOf("disconnect")[0].error);
        EXPECT_EQ(delegate_->count("read"), c.waitsForRead ? 1u : 0u);
        EXPECT_EQ(delegate_->count("write"), c.waitsForWrite ? 1u : 0u);
    }
}
