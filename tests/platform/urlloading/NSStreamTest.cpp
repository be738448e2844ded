// Groups: input streams (data, file, status at the end, copies, errors); output
// streams (memory, file, append, sticky failure, file offset); events (space and
// errors delivered on the scheduled run loop).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/NSRunLoop.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSOutputStream.h"
#include "tests/support/TemporaryDirectory.h"

namespace {
std::string readStreamFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces build the end-of-stream iterator, so the whole file is copied. A file that
    // cannot be opened also reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(NSStreamTest, DataStreamReadsInPiecesAndReachesTheEnd) {
    auto stream = NSInputStream::inputStreamWithData(Data::fromString("abcdefg"));
    uint8_t buffer[3];
    EXPECT_EQ(stream->read(buffer, 3), -1) << "not open yet";
    stream->open();
    std::string got;
    // Seven bytes through a buffer of three come as 3, 3 and 1, then 0 ends the loop. An error
    // would end it as well, since it returns -1, so the status is checked afterwards.
    for (NSInteger n; (n = stream->read(buffer, 3)) > 0;)
        got.append(reinterpret_cast<char*>(buffer), n);
    EXPECT_EQ(got, "abcdefg");
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusAtEnd);
    EXPECT_FALSE(stream->hasBytesAvailable());

    // The original is already at its end, yet the copy starts at the first byte and has to be
    // opened by itself.
    auto copy = stream->copy();
    ASSERT_NE(copy, nullptr);
    copy->open();
    Data again;
    ASSERT_TRUE(copy->readAll(&again));
    EXPECT_EQ(again.toString(), "abcdefg");
}

TEST(NSStreamTest, FileStreamReadsTheFileOrFailsWithErrno) {
    TemporaryDirectory dir;
    std::ofstream(dir.file("body.bin"), std::ios::binary) << std::string(40000, 'z');
    auto stream = NSInputStream::inputStreamWithFileAtPath(dir.file("body.bin"));
    stream->open();
    Data all;
    ASSERT_TRUE(stream->readAll(&all));
    EXPECT_EQ(all.length(), 40000u);
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusAtEnd);

    // Opening a missing file reports nothing directly. The failure shows in the status, each later
    // read returns -1, and streamError carries the errno value in the POSIX domain.
    auto missing = NSInputStream::inputStreamWithFileAtPath(dir.file("missing"));
    missing->open();
    EXPECT_EQ(missing->streamStatus(), NSStreamStatusError);
    uint8_t b;
    EXPECT_EQ(missing->read(&b, 1), -1);
    ASSERT_TRUE(missing->streamError());
    EXPECT_EQ(missing->streamError()->domain, NSPOSIXErrorDomain);
    EXPECT_EQ(missing->streamError()->code, ENOENT);
}

TEST(NSStreamTest, MemoryStreamKeepsWhatWasWrittenAfterClose) {
    auto stream = NSOutputStream::outputStreamToMemory();
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(stream->write(bytes, 3), -1) << "not open yet";
    stream->open();
    EXPECT_EQ(stream->write(bytes, 3), 3);
    EXPECT_EQ(stream->write(bytes, 2), 2);
    stream->close();
    EXPECT_EQ(stream->write(bytes, 1), -1);
    // The collected bytes are still available after close. The writes of 3 and 2 bytes are joined
    // in order, and the two refused writes, before open and after close, add nothing.
    EXPECT_EQ(stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey).asData(),
              (Data{1, 2, 3, 1, 2}));
}

TEST(NSStreamTest, FileStreamTruncatesOrAppends) {
    TemporaryDirectory dir;
    const std::string path = dir.file("out.txt");
    // The order matters: the first pass creates the file with "ab", and the second adds another
    // "ab" behind it. Two truncating passes would leave just "ab".
    for (bool append : {false, true}) {
        auto stream = NSOutputStream::outputStreamToFileAtPath(path, append);
        stream->open();
        EXPECT_EQ(stream->write(reinterpret_cast<const uint8_t*>("ab"), 2), 2);
        stream->close();
    }
    EXPECT_EQ(readStreamFile(path), "abab");
    // Opening without append empties the file by itself, even when nothing is written before
    // close.
    auto again = NSOutputStream::outputStreamToFileAtPath(path, false);
    again->open();
    again->close();
    EXPECT_EQ(readStreamFile(path), "");
}

TEST(NSStreamTest, FailedFileStreamRefusesEveryWrite) {
    TemporaryDirectory dir;
    // The parent folders do not exist and open does not create them, so the stream fails there.
    auto stream = NSOutputStream::outputStreamToFileAtPath(dir.file("no/such/folder/x"), false);
    stream->open();
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusError);
    EXPECT_EQ(stream->write(reinterpret_cast<const uint8_t*>("a"), 1), -1);
    EXPECT_FALSE(stream->hasSpaceAvailable());
    stream->close();
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusError) << "close keeps the error";
}

TEST(NSStreamTest, FileStreamTellsWhereTheNextWriteGoes) {
    TemporaryDirectory dir;
    const std::string path = dir.file("offset.bin");
    // The second pass depends on the file left by the first, so the truncating pass has to come
    // first.
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "truncate");
        auto stream = NSOutputStream::outputStreamToFileAtPath(path, append);
        EXPECT_TRUE(stream->propertyForKey(NSStreamFileCurrentOffsetKey).isNull()) << "not open";
        // The default of -1 keeps a missing property apart from a true offset of 0, which the
        // truncating pass expects right after open.
        stream->open();
        // Appending starts after the four bytes the first pass left.
        EXPECT_EQ(stream->propertyForKey(NSStreamFileCurrentOffsetKey).integerValue(-1),
                  append ? 4 : 0);
        EXPECT_EQ(stream->write(reinterpret_cast<const uint8_t*>("abcd"), 4), 4);
        EXPECT_EQ(stream->propertyForKey(NSStreamFileCurrentOffsetKey).integerValue(-1),
                  append ? 8 : 4);
        stream->close();
    }
}

namespace {
// An output stream with room for a few bytes at a time, drained by someone else.
class ShallowStream final : public NSOutputStream {
public:
    void open() override { setStatus(NSStreamStatusOpen); }
    void close() override { setStatus(NSStreamStatusClosed); }
    // Takes as much as there is room for and reports that count, without looking at the bytes.
    // With room for 4, a write of 10 returns 4 and the next one returns 0, which means full and
    // not failed; -1 is kept for a stream that is not open.
    NSInteger write(const uint8_t*, uint64_t length) override {
        if (streamStatus() != NSStreamStatusOpen) return -1;
        const uint64_t n = std::min<uint64_t>(length, room_);
        room_ -= n;
        return static_cast<NSInteger>(n);
    }
    bool hasSpaceAvailable() const override { return room_ > 0; }
    void drain(uint64_t bytes) {
        // Room is added before the event is posted, so a delegate that asks hasSpaceAvailable in
        // answer to it gets true.
        room_ += bytes;
        postEvent(NSStreamEventHasSpaceAvailable);
    }
    void breakDown() { failWithError(NSError(NSPOSIXErrorDomain, EPIPE)); }

private:
    // Starts at zero, so an opened stream is full until the first drain.
    uint64_t room_ = 0;
};

class EventLog : public NSStreamDelegate {
public:
    void streamHandleEvent(const std::shared_ptr<NSStream>&, NSStreamEvent event) override {
        events.push_back(event);
    }
    std::vector<NSStreamEvent> events;
};
}  // namespace

TEST(NSStreamTest, EventsReachTheDelegateOnTheScheduledRunLoop) {
    auto stream = std::make_shared<ShallowStream>();
    auto log = std::make_shared<EventLog>();
    stream->open();
    stream->drain(4);  // no delegate, no schedule: nothing is queued
    stream->setDelegate(log);
    stream->scheduleInRunLoop(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
    // The same loop under a second mode. This adds a way to be woken, not a second receiver, so
    // the drain below must still give one event.
    stream->scheduleInRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    stream->drain(4);
    EXPECT_TRUE(log->events.empty()) << "delivered later, never inside the call";
    // The wait ends as soon as an event has come in, or after two seconds if none does, so a lost
    // event fails the test instead of hanging it.
    NSRunLoop::mainRunLoop()->runUntil([&] { return !log->events.empty(); }, 2);
    stream->breakDown();
    stream->breakDown();  // the first error only
    NSRunLoop::mainRunLoop()->runUntil([&] { return log->events.size() >= 2; }, 2);
    EXPECT_EQ(log->events, (std::vector<NSStreamEvent>{NSStreamEventHasSpaceAvailable,
                                                       NSStreamEventErrorOccurred}))
        << "one delivery per event, however many modes of the loop it is scheduled in";

    // Both modes have to be removed before the stream counts as unscheduled. The drain that
    // follows then queues nothing, and the final count of two events would show it if it did.
    stream->removeFromRunLoop(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
    stream->removeFromRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    stream->drain(1);
    // A weak reference sees whether the queued event keeps the stream alive. If it held a strong
    // one, the reset below would not destroy the stream and the event would still arrive.
    std::weak_ptr<ShallowStream> gone = stream;
    stream->scheduleInRunLoop(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
    stream->drain(1);
    stream.reset();  // dropped before its event runs: nothing is delivered
    EXPECT_TRUE(gone.expired());
    bool marker = false;  // blocks run in order: once it ran, the event's turn is over
    NSRunLoop::mainRunLoop()->performBlock([&] { marker = true; });
    NSRunLoop::mainRunLoop()->runUntil([&] { return marker; }, 2);
    EXPECT_EQ(log->events.size(), 2u);
    NSRunLoop::resetMainRunLoop();
}
