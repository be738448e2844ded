// Groups: descriptor sources (readable counts, end of stream, level-triggered events,
// writable); life (suspend and resume, cancel once and after the last event); timers
// (exact on the virtual clock, one-shot, re-armed, suspended past the deadline).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSource.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Both ends of a local stream socket pair, closed at the end of the test.
struct SocketPair {
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
    ~SocketPair() {
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void closePeer() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

// What a source's handlers saw, in order; written on the source's queue.
struct SourceLog {
    std::vector<uint64_t> counts() const {
        std::lock_guard lk(m);
        return events;
    }
    int cancels() const {
        std::lock_guard lk(m);
        return cancelled;
    }
    std::vector<NSTimeInterval> fireTimes() const {
        std::lock_guard lk(m);
        return times;
    }
    mutable std::mutex m;
    std::vector<uint64_t> events;
    std::vector<NSTimeInterval> times;  // of timer events, on the kit's clock
    int cancelled = 0;
};

}  // namespace

class DispatchSourceTest : public VirtualTimeTest {
protected:
    // A source on a fresh serial queue whose handlers fill log_.
    std::shared_ptr<DispatchSource> makeSource(DispatchSource::Type type, int fd) {
        auto source = DispatchSource::create(type, fd, queue_);
        std::weak_ptr<DispatchSource> weak = source;
        source->setEventHandler([this, weak] {
            auto s = weak.lock();
            std::lock_guard lk(log_.m);
            log_.events.push_back(s ? s->data() : 0);
            log_.times.push_back(Clock::now());
        });
        source->setCancelHandler([this] {
            std::lock_guard lk(log_.m);
            ++log_.cancelled;
        });
        return source;
    }
    bool waitFor(size_t events) {
        return clock_.runUntil([&] { return log_.counts().size() >= events; });
    }

    std::shared_ptr<DispatchQueue> queue_ = DispatchQueue::create("test.sources");
    SourceLog log_;
};

// The handler reads nothing, so the descriptor stays readable and the source fires again
// after each run with the same count; once the bytes are read it falls silent.
TEST_F(DispatchSourceTest, ReadSourceReportsReadableCountUntilTheBytesAreRead) {
    SocketPair pair;
    pair.send("0123456789");
    auto source = makeSource(DispatchSource::Type::Read, pair.fds[0]);
    source->resume();
    ASSERT_TRUE(waitFor(3));
    source->suspend();
    clock_.settle();
    const auto counts = log_.counts();
    for (uint64_t count : counts) EXPECT_EQ(count, 10u);

    char bytes[10];
    ASSERT_EQ(::read(pair.fds[0], bytes, sizeof bytes), 10);
    const size_t before = log_.counts().size();
    source->resume();
    clock_.settle();
    EXPECT_EQ(log_.counts().size(), before);

    pair.closePeer();  // the end of stream is readable with a count of 0
    ASSERT_TRUE(waitFor(before + 1));
    EXPECT_EQ(log_.counts()[before], 0u);
    source->cancel();
}

TEST_F(DispatchSourceTest, SuspendedSourceWaitsForResume) {
    SocketPair pair;
    auto source = makeSource(DispatchSource::Type::Read, pair.fds[0]);
    pair.send("abc");
    clock_.settle();  // created suspended: nothing yet
    EXPECT_TRUE(log_.counts().empty());

    source->resume();
    ASSERT_TRUE(waitFor(1));
    source->suspend();
    source->suspend();  // nested: one resume is not enough
    clock_.settle();
    const size_t before = log_.counts().size();
    source->resume();
    pair.send("de");
    clock_.settle();
    EXPECT_EQ(log_.counts().size(), before);

    source->resume();
    source->resume();  // extra: ignored
    ASSERT_TRUE(waitFor(before + 1));
    EXPECT_EQ(log_.counts().back(), 5u);
    source->cancel();
}

TEST_F(DispatchSourceTest, WriteSourceFiresWhileTheDescriptorTakesBytes) {
    SocketPair pair;
    auto source = makeSource(DispatchSource::Type::Write, pair.fds[0]);
    source->resume();
    ASSERT_TRUE(waitFor(2));
    source->cancel();
    EXPECT_EQ(log_.counts().front(), 1u);
}

// Cancel from inside the event handler: no event follows, and the cancel handler runs
// once after the handler returned, however often cancel() is called.
TEST_F(DispatchSourceTest, CancelRunsTheCancelHandlerOnceAfterTheLastEvent) {
    SocketPair pair;
    pair.send("x");
    auto source = DispatchSource::create(DispatchSource::Type::Read, pair.fds[0], queue_);
    std::weak_ptr<DispatchSource> weak = source;
    std::atomic<bool> inHandler{false};
    source->setEventHandler([&, weak] {
        inHandler = true;
        if (auto s = weak.lock()) {
            s->cancel();
            s->cancel();
        }
        std::lock_guard lk(log_.m);
        log_.events.push_back(0);
        inHandler = false;
    });
    source->setCancelHandler([&] {
        EXPECT_FALSE(inHandler.load());
        std::lock_guard lk(log_.m);
        ++log_.cancelled;
    });
    source->resume();
    ASSERT_TRUE(clock_.runUntil([&] { return log_.cancels() == 1; }));
    source->cancel();
    clock_.settle();
    EXPECT_EQ(log_.counts().size(), 1u);
    EXPECT_EQ(log_.cancels(), 1);
    EXPECT_TRUE(source->testCancel());
}

TEST_F(DispatchSourceTest, SuspendedSourceRunsItsCancelHandlerOnlyOnceResumed) {
    SocketPair pair;
    auto source = makeSource(DispatchSource::Type::Read, pair.fds[0]);
    source->cancel();
    clock_.settle();
    EXPECT_EQ(log_.cancels(), 0);
    source->resume();
    ASSERT_TRUE(clock_.runUntil([&] { return log_.cancels() == 1; }));
    EXPECT_TRUE(log_.counts().empty());
}

TEST_F(DispatchSourceTest, TimerFiresOnceAtItsExactDeadline) {
    auto source = makeSource(DispatchSource::Type::Timer, -1);
    const NSTimeInterval start = Clock::now();
    source->setTimer(int64_t(2.5 * NSEC_PER_SEC));
    source->resume();

    clock_.advanceBy(2.4999);
    EXPECT_TRUE(log_.fireTimes().empty());
    clock_.advanceBy(0.0001);
    EXPECT_EQ(log_.fireTimes(), std::vector<NSTimeInterval>{start + 2.5});
    EXPECT_EQ(log_.counts(), std::vector<uint64_t>{1});
    clock_.advanceBy(10);  // one-shot
    EXPECT_EQ(log_.fireTimes().size(), 1u);

    source->setTimer(NSEC_PER_SEC);  // set again: fires again, from now
    clock_.advanceBy(1);
    EXPECT_EQ(log_.fireTimes(), (std::vector<NSTimeInterval>{start + 2.5, start + 13.5}));
    source->cancel();
}

TEST_F(DispatchSourceTest, TimerReArmedOrSuspendedFiresOnlyAtTheLatestDeadlineOnceResumed) {
    auto source = makeSource(DispatchSource::Type::Timer, -1);
    const NSTimeInterval start = Clock::now();
    source->setTimer(NSEC_PER_SEC);
    source->resume();
    source->setTimer(3 * NSEC_PER_SEC);  // replaces the first deadline
    clock_.advanceBy(2);
    EXPECT_TRUE(log_.fireTimes().empty());

    source->suspend();
    clock_.advanceBy(2);  // past the deadline while suspended
    EXPECT_TRUE(log_.fireTimes().empty());
    source->resume();
    clock_.settle();
    EXPECT_EQ(log_.fireTimes(), std::vector<NSTimeInterval>{start + 4});

    source->setTimer(NSEC_PER_SEC);
    source->cancel();  // a cancelled timer never fires
    clock_.advanceBy(5);
    EXPECT_EQ(log_.fireTimes().size(), 1u);
    EXPECT_EQ(log_.cancels(), 1);
}
