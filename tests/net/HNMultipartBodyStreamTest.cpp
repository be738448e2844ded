// Groups: reading (read sizes, the end, status, close and reopen); throttling (packet
// size, delay on the virtual clock, unthrottled copies); sources that do not match their
// declared length or fail (the stream fails instead of sending a wrong body); phase
// changes on the reading thread; copies.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "net/HNMultipartBodyStream.h"
#include "net/HNStreamingMultipartFormData.h"
#include "net/HNURLRequestSerialization.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// A source of its own: delivers its bytes in reads of at most chunk bytes, then either
// ends or fails; notes the threads it was opened and closed on.
class ScriptedInputStream final : public NSInputStream {
public:
    // The default chunk, SIZE_MAX, sets no limit of its own. With failAtEnd the failure waits
    // until all the bytes have been handed out, so a reader gets good data first and the error
    // afterwards.
    ScriptedInputStream(std::string bytes, bool failAtEnd = false, size_t chunk = SIZE_MAX)
        : bytes_(std::move(bytes)), failAtEnd_(failAtEnd), chunk_(chunk) {}

    void open() override {
        openedOn = std::this_thread::get_id();
        setStatus(NSStreamStatusOpen);
    }
    void close() override {
        closedOn = std::this_thread::get_id();
        // A failed source keeps its error status when closed. Setting Closed here would overwrite
        // the state that tells a failure from a normal end.
        if (!hasFailed()) setStatus(NSStreamStatusClosed);
    }
    // Returns -1 unless the stream is open, 0 or a failure at the end, otherwise a count that may
    // be less than was asked for. "abcdef" with a chunk of 2 comes as 2, 2, 2 and then 0, however
    // large the buffer is.
    NSInteger read(uint8_t* buffer, uint64_t maxLength) override {
        if (streamStatus() != NSStreamStatusOpen) return -1;
        if (position_ == bytes_.size()) {
            if (!failAtEnd_) return 0;
            failWithError(NSError(NSPOSIXErrorDomain, EIO));
            return -1;
        }
        const size_t n = std::min({bytes_.size() - position_, size_t(maxLength), chunk_});
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<NSInteger>(n);
    }
    // Stays true after the last byte while the stream is open. The end shows only when read()
    // returns 0.
    bool hasBytesAvailable() const override { return streamStatus() == NSStreamStatusOpen; }

    // A default thread id matches no running thread, so a source that was never opened or closed
    // cannot pass the comparison with the reader's id.
    std::thread::id openedOn, closedOn;

private:
    std::string bytes_;
    bool failAtEnd_;
    size_t chunk_;
    size_t position_ = 0;
};

// The bytes collected before a failure are kept, so a test can check how much got out before the
// stream failed.
struct ReadResult {
    std::string bytes;
    bool failed = false;
};

// Reads an already open stream until it returns 0 or a negative count. The piece is the size asked
// for in each call. A shorter answer is appended and the loop goes on, so only 0 counts as the
// end.
ReadResult readAll(NSInputStream& stream, size_t piece) {
    ReadResult result;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
        const NSInteger n = stream.read(buffer.data(), buffer.size());
        if (n < 0) {
            result.failed = true;
            return result;
        }
        if (n == 0) return result;
        result.bytes.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
}

// Builds a part whose declared length matches its body. The boundary is fixed, so the output can
// be compared byte for byte.
std::shared_ptr<HNHTTPBodyPart> dataPart(std::string name, std::string body) {
    auto part = std::make_shared<HNHTTPBodyPart>();
    part->boundary = "Boundary+0000000000000001";
    part->headers.setValue("form-data; name=\"" + name + "\"", "Content-Disposition");
    part->bodyContentLength = body.size();
    part->body = std::make_shared<const Data>(Data::fromString(body));
    return part;
}

// The declared length is stored without being compared with the stream, so a test can announce a
// wrong one on purpose. The caller may keep its own pointer to the source and inspect it after the
// upload.
std::shared_ptr<HNHTTPBodyPart> streamPart(std::shared_ptr<NSInputStream> stream,
                                           uint64_t declared) {
    auto part = std::make_shared<HNHTTPBodyPart>();
    part->boundary = "Boundary+0000000000000001";
    part->headers.setValue("form-data; name=\"s\"", "Content-Disposition");
    part->bodyContentLength = declared;
    part->body = std::move(stream);
    return part;
}

// The size adds up as 29 for the opening boundary line, 40 for the header, 4 for its line end and
// the blank line, 8 for the body, 2 for the line end after it and 31 for the closing boundary
// line: 114.
constexpr std::string_view kOnePartBody =
    "--Boundary+0000000000000001\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n"
    "12345678\r\n--Boundary+0000000000000001--\r\n";

class HNMultipartBodyStreamTest : public VirtualTimeTest {};

}  // namespace

TEST_F(HNMultipartBodyStreamTest, OneReadTakesTheWholeBodyThenTheEndShowsAsZero) {
    // Checked when compiling, so an edit to the expected text cannot quietly change the length
    // that the rest of the test compares with.
    static_assert(kOnePartBody.size() == 114);
    HNMultipartBodyStream stream(NSUTF8StringEncoding);
    stream.appendHTTPBodyPart(dataPart("a", "12345678"));
    // Called by hand because the length is asked for before open(). The throttling test below
    // never calls it, but asks for the length only after opening.
    stream.setInitialAndFinalBoundaries();
    EXPECT_EQ(stream.contentLength(), kOnePartBody.size());
    EXPECT_FALSE(stream.hasBytesAvailable());
    uint8_t buffer[4096];
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0) << "not open yet";

    stream.open();
    // A single call crosses from boundary to header to body to closing boundary. It returns 114
    // although the buffer has room for 4096, so a short count is no sign of more to come.
    ASSERT_EQ(stream.read(buffer, sizeof buffer), NSInteger(kOnePartBody.size()));
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(buffer), kOnePartBody.size()), kOnePartBody);
    EXPECT_TRUE(stream.hasBytesAvailable()) << "open after the last byte";
    EXPECT_EQ(stream.streamStatus(), NSStreamStatusOpen);
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0);
    stream.open();  // already open: nothing changes
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0);

    stream.close();
    EXPECT_FALSE(stream.hasBytesAvailable());
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0);
    // Reopened, the parts stay read: nothing is sent twice.
    stream.open();
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0);
}

TEST_F(HNMultipartBodyStreamTest, ReadSizesDoNotChangeTheBytes) {
    TemporaryDirectory folder;
    const std::string path = folder.path() + "/photo.jpg";
    std::string file(70000, '\0');
    // The pattern runs through all 256 byte values, since 7 is odd, and then repeats: i = 37 gives
    // 259, which is stored as 3. The file therefore holds zeros and line-end bytes, which a
    // text-minded reader would damage.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before any part reads it.
    std::ofstream(path, std::ios::binary) << file;
    // Reading uses up the parts and the scripted source inside them, so each read size needs a
    // newly built stream.
    auto build = [&] {
        auto stream = std::make_shared<HNMultipartBodyStream>(NSUTF8StringEncoding);
        stream->appendHTTPBodyPart(dataPart("cardid", "7"));
        auto filePart = dataPart("pic", "");
        // Only the boundary and headers of the data part are kept. Body and length have to be
        // replaced together, or the part would announce 0 bytes for a file of 70000.
        filePart->body = NSURL::fileURLWithPath(path);
        filePart->bodyContentLength = file.size();
        stream->appendHTTPBodyPart(filePart);
        // This source gives at most 2 bytes per read, so its 6 bytes take several source reads
        // even when the caller's buffer is large.
        stream->appendHTTPBodyPart(
            streamPart(std::make_shared<ScriptedInputStream>("abcdef", false, 2), 6));
        stream->setInitialAndFinalBoundaries();
        return stream;
    };
    auto reference = build();
    reference->open();
    const ReadResult whole = readAll(*reference, 1 << 20);
    ASSERT_FALSE(whole.failed);
    EXPECT_EQ(whole.bytes.size(), reference->contentLength());
    EXPECT_NE(whole.bytes.find(file), std::string::npos);
    // Reads of 1 split every boundary and header. Reads of 32768 are smaller than the file, so its
    // 70000 bytes need at least three of them.
    for (size_t piece : {size_t(1), size_t(3), size_t(32768)}) {
        SCOPED_TRACE(piece);
        auto stream = build();
        stream->open();
        const ReadResult r = readAll(*stream, piece);
        EXPECT_FALSE(r.failed);
        // Compared inside EXPECT_TRUE so that a mismatch does not print more than 70000 binary
        // bytes.
        EXPECT_TRUE(r.bytes == whole.bytes);
    }
}

TEST_F(HNMultipartBodyStreamTest, PacketSizeStopsTakingPartsAndDelaySleepsAfterEachPartRead) {
    HNMultipartBodyStream stream(NSUTF8StringEncoding);
    stream.appendHTTPBodyPart(dataPart("a", "12345678"));
    stream.appendHTTPBodyPart(dataPart("b", "x"));
    stream.setNumberOfBytesInPacket(10);
    stream.setDelay(0.5);
    stream.open();
    uint8_t buffer[4096];
    const NSTimeInterval start = clock_.now();
    // One part read fills what it can: past the packet size, then the read stops.
    const NSInteger first = stream.read(buffer, sizeof buffer);
    EXPECT_GT(first, 10);
    // A single delay of 0.5 shows that the call read one part and stopped, although the buffer
    // could have held both.
    EXPECT_EQ(clock_.now() - start, 0.5);

    // The copy is taken while the original is partly read. It still starts at the first byte, as
    // the comparison of the two bodies below shows. The cast is needed to reach the throttling
    // accessors.
    auto copy = std::dynamic_pointer_cast<HNMultipartBodyStream>(stream.copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->numberOfBytesInPacket(), HNMultipartBodyStream::kUnlimitedPacketSize);
    EXPECT_EQ(copy->delay(), 0);
    copy->open();
    const NSTimeInterval beforeCopy = clock_.now();
    const ReadResult copied = readAll(*copy, 4096);
    EXPECT_EQ(clock_.now(), beforeCopy) << "the copy is not throttled";

    std::string throttled(reinterpret_cast<char*>(buffer), static_cast<size_t>(first));
    // The first read's bytes are put in front of the rest, so throttling is shown to change only
    // the timing and not the content.
    throttled += readAll(stream, 4096).bytes;
    EXPECT_EQ(copied.bytes, throttled);
    EXPECT_EQ(throttled.size(), stream.contentLength());
}

// The request announces the declared lengths, so a source that disagrees must not
// produce a body of another length: the stream fails and stays failed.
TEST_F(HNMultipartBodyStreamTest, SourcesThatDisagreeWithTheirLengthFailTheStream) {
    using Source = std::function<std::shared_ptr<NSInputStream>()>;
    struct Case {
        const char* name;
        // A function and not a stream, because each case runs twice, with reads of 1 and of 32768,
        // and a used source cannot be read again.
        Source source;
        uint64_t declared;
        int64_t code;  // of the stream's error
        // Cases that leave this out expect the serializer's own domain. The two whose source
        // reports a system error name the POSIX domain, because that error must come through with
        // its domain and code unchanged.
        std::string domain = HNURLRequestSerializationErrorDomain;
    };
    // The lengths miss in both directions: 5 bytes where 10 are declared, and 11 where 10 are
    // declared. In "read fails" the source gives 10 good bytes of a declared 12, so its EIO
    // arrives while the part still needs 2 more.
    const Case cases[] = {
        {.name = "ends early",
         .source = [] { return std::make_shared<ScriptedInputStream>("12345"); },
         .declared = 10,
         .code = NSURLErrorRequestBodyStreamExhausted},
        {.name = "holds more",
         .source = [] { return std::make_shared<ScriptedInputStream>("12345678901"); },
         .declared = 10,
         .code = NSURLErrorRequestBodyStreamExhausted},
        {.name = "holds more, data stream",
         .source =
             [] { return NSInputStream::inputStreamWithData(Data::fromString("12345678901")); },
         .declared = 10,
         .code = NSURLErrorRequestBodyStreamExhausted},
        {.name = "read fails",
         .source = [] { return std::make_shared<ScriptedInputStream>("1234567890", true); },
         .declared = 12,
         .code = EIO,
         .domain = NSPOSIXErrorDomain},
        {.name = "already read and closed",
         .source =
             [] {
                 // The declared length of 4 matches "used", so the length alone cannot reveal the
                 // problem. The part fails because the stream has nothing left to give.
                 auto used = NSInputStream::inputStreamWithData(Data::fromString("used"));
                 used->open();
                 Data sink;
                 used->readAll(&sink);
                 used->close();
                 return used;
             },
         .declared = 4,
         .code = NSURLErrorRequestBodyStreamExhausted},
        {.name = "file that cannot be opened",
         .source = [] { return NSInputStream::inputStreamWithFileAtPath("/nonexistent/part.jpg"); },
         .declared = 3,
         .code = ENOENT,
         .domain = NSPOSIXErrorDomain},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t(1), size_t(32768)}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(piece));
            auto source = c.source();
            HNMultipartBodyStream stream(NSUTF8StringEncoding);
            // Sound parts stand on both sides of the bad one, so the failure comes in the middle
            // of the body and must also hold back the part after it.
            stream.appendHTTPBodyPart(dataPart("a", "1"));
            stream.appendHTTPBodyPart(streamPart(source, c.declared));
            stream.appendHTTPBodyPart(dataPart("z", "9"));
            stream.open();
            const ReadResult r = readAll(stream, piece);
            EXPECT_TRUE(r.failed);
            // Bytes from before the failure may have gone out, but never as many as were
            // announced. A receiver that counts bytes therefore cannot take the broken body for a
            // complete one.
            EXPECT_LT(r.bytes.size(), stream.contentLength());
            EXPECT_EQ(stream.streamStatus(), NSStreamStatusError);
            EXPECT_FALSE(stream.hasBytesAvailable());
            // An ASSERT, because the next two lines dereference the error.
            ASSERT_TRUE(stream.streamError());
            EXPECT_EQ(stream.streamError()->domain, c.domain);
            EXPECT_EQ(stream.streamError()->code, c.code);
            uint8_t byte;
            EXPECT_EQ(stream.read(&byte, 1), -1) << "failed for good";
        }
    }
}

// A reader on another thread must never wait for the main thread: here the main
// thread itself waits for the upload to finish.
TEST_F(HNMultipartBodyStreamTest, PartsOpenAndCloseTheirSourcesOnTheReadingThread) {
    auto source = std::make_shared<ScriptedInputStream>("0123456789", false, 4);
    HNMultipartBodyStream stream(NSUTF8StringEncoding);
    stream.appendHTTPBodyPart(streamPart(source, 10));
    std::thread::id readerThread;
    // The async policy forces a separate thread. The main thread then blocks in wait_for() without
    // turning its loop, so a part that needed work done there would run into the 10 second limit.
    auto reading = std::async(std::launch::async, [&] {
        readerThread = std::this_thread::get_id();
        stream.open();
        return readAll(stream, 5);
    });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The reader writes readerThread, and this thread looks at it only after get(), which puts the
    // write before the read.
    const ReadResult r = reading.get();
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.bytes.size(), stream.contentLength());
    EXPECT_EQ(source->openedOn, readerThread);
    // The test never calls close() on the multipart stream, so this holds only if the part closes
    // its source itself once it has been read.
    EXPECT_EQ(source->closedOn, readerThread);
}

TEST_F(HNMultipartBodyStreamTest, CopiesReadDataAndFilePartsAgainButNotAUsedStream) {
    TemporaryDirectory folder;
    const std::string path = folder.path() + "/a.txt";
    std::ofstream(path, std::ios::binary) << "file bytes";
    // Built without headers, so a part with none is covered too. The declared 10 is the length of
    // "file bytes".
    auto filePart = std::make_shared<HNHTTPBodyPart>();
    filePart->boundary = "Boundary+0000000000000001";
    filePart->body = NSURL::fileURLWithPath(path);
    filePart->bodyContentLength = 10;

    HNMultipartBodyStream stream(NSUTF8StringEncoding);
    stream.appendHTTPBodyPart(dataPart("a", "12345678"));
    stream.appendHTTPBodyPart(filePart);
    stream.open();
    const ReadResult first = readAll(stream, 16);
    ASSERT_FALSE(first.failed);
    stream.close();

    // Here the original is read to its end and closed before it is copied, unlike in the
    // throttling test, where the copy is made midway.
    auto again = stream.copy();
    again->open();
    const ReadResult second = readAll(*again, 16);
    EXPECT_FALSE(second.failed);
    EXPECT_EQ(second.bytes, first.bytes);

    // A part whose body is a stream shares it with its copy; once read, it cannot be
    // read again, and the copy fails rather than skipping the part.
    HNMultipartBodyStream withStream(NSUTF8StringEncoding);
    withStream.appendHTTPBodyPart(streamPart(std::make_shared<ScriptedInputStream>("once"), 4));
    withStream.open();
    // The first pass must succeed. It shows that the part itself is sound, so the copy's failure
    // comes from reading the source a second time.
    EXPECT_FALSE(readAll(withStream, 16).failed);
    auto copy = withStream.copy();
    copy->open();
    EXPECT_TRUE(readAll(*copy, 16).failed);
}
