// Groups: input streams (data, file, status at the end, copies, errors); output
// streams (memory, file, append, sticky failure).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSOutputStream.h"
#include "tests/support/TemporaryDirectory.h"

namespace {
// Reads in binary mode, so the bytes compare as they were stored. A file that cannot be opened
// also comes back as "", since the iterators then meet at once.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// Seven bytes go through a three-byte buffer, so the loop needs at least three reads, 3 + 3 + 1
// when each fills what it can.
TEST(NSStreamTest, DataStreamReadsInPiecesAndReachesTheEnd) {
    auto stream = NSInputStream::inputStreamWithData(Data::fromString("abcdefg"));
    uint8_t buffer[3];
    EXPECT_EQ(stream->read(buffer, 3), -1) << "not open yet";
    stream->open();
    std::string got;
    // The loop stops on 0 and on -1 alike; the status check below is what tells a clean end from
    // an error.
    for (NSInteger n; (n = stream->read(buffer, 3)) > 0;)
        got.append(reinterpret_cast<char*>(buffer), n);
    EXPECT_EQ(got, "abcdefg");
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusAtEnd);
    EXPECT_FALSE(stream->hasBytesAvailable());

    // The copy is taken from a stream already read to its end, yet has to deliver the data from
    // the first byte. It starts unread and needs an open of its own.
    auto copy = stream->copy();
    ASSERT_NE(copy, nullptr);
    copy->open();
    Data again;
    ASSERT_TRUE(copy->readAll(&again));
    EXPECT_EQ(again.toString(), "abcdefg");
}

TEST(NSStreamTest, FileStreamReadsTheFileOrFailsWithErrno) {
    TemporaryDirectory dir;
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // the file before the input stream opens it.
    std::ofstream(dir.file("body.bin"), std::ios::binary) << std::string(40000, 'z');
    auto stream = NSInputStream::inputStreamWithFileAtPath(dir.file("body.bin"));
    stream->open();
    Data all;
    ASSERT_TRUE(stream->readAll(&all));
    EXPECT_EQ(all.length(), 40000u);
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusAtEnd);

    // open() hands back no result here, so the failure has to show in the status, in read's -1 and
    // in the error, whose code is the plain errno value.
    auto missing = NSInputStream::inputStreamWithFileAtPath(dir.file("missing"));
    missing->open();
    EXPECT_EQ(missing->streamStatus(), NSStreamStatusError);
    uint8_t b;
    EXPECT_EQ(missing->read(&b, 1), -1);
    ASSERT_TRUE(missing->streamError());
    EXPECT_EQ(missing->streamError()->domain, NSPOSIXErrorDomain);
    EXPECT_EQ(missing->streamError()->code, ENOENT);
}

// The second write passes only the first two bytes of the array, so the memory holds 1, 2, 3, 1,
// 2. The refused writes before open and after close must leave no trace in it.
TEST(NSStreamTest, MemoryStreamKeepsWhatWasWrittenAfterClose) {
    auto stream = NSOutputStream::outputStreamToMemory();
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(stream->write(bytes, 3), -1) << "not open yet";
    stream->open();
    EXPECT_EQ(stream->write(bytes, 3), 3);
    EXPECT_EQ(stream->write(bytes, 2), 2);
    stream->close();
    EXPECT_EQ(stream->write(bytes, 1), -1);
    EXPECT_EQ(stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey).asData(),
              (Data{1, 2, 3, 1, 2}));
}

TEST(NSStreamTest, FileStreamTruncatesOrAppends) {
    TemporaryDirectory dir;
    const std::string path = dir.file("out.txt");
    // The order matters: the first pass creates the file with "ab", the second must add to it. Had
    // the appending stream truncated, the result would be "ab" instead of "abab".
    for (bool append : {false, true}) {
        auto stream = NSOutputStream::outputStreamToFileAtPath(path, append);
        stream->open();
        EXPECT_EQ(stream->write(reinterpret_cast<const uint8_t*>("ab"), 2), 2);
        stream->close();
    }
    EXPECT_EQ(readFile(path), "abab");
    // Opening without append is enough to empty the file; nothing is written in between.
    auto again = NSOutputStream::outputStreamToFileAtPath(path, false);
    again->open();
    again->close();
    EXPECT_EQ(readFile(path), "");
}

TEST(NSStreamTest, FailedFileStreamRefusesEveryWrite) {
    TemporaryDirectory dir;
    // The parent folders do not exist, so open cannot create the file.
    auto stream = NSOutputStream::outputStreamToFileAtPath(dir.file("no/such/folder/x"), false);
    stream->open();
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusError);
    EXPECT_EQ(stream->write(reinterpret_cast<const uint8_t*>("a"), 1), -1);
    EXPECT_FALSE(stream->hasSpaceAvailable());
    stream->close();
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusError) << "close keeps the error";
}
