// Groups: a download that succeeds (progress, result, notifications, thread); HTTP
// statuses (errors, 304); replies without a length; progressive partial images;
// cancelling (before start, during the transfer); bad data (cut, oversized, a header
// announcing too many pixels); the
// time-out on the virtual clock; server trust (refused by default, accepted only with the
// option); password challenges; background time.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "images/WIWebImageDownloaderOperation.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/NSURLAuthenticationChallenge.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/images/WebImageTestSupport.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TestCertificates.h"

using images_test::imageReply;
using images_test::jpeg;
using images_test::NotificationCounter;
using Reply = TestHTTPServer::Reply;

namespace {
// Everything one operation reported, from whatever thread it reported on.
struct Record {
    // Mutable so that the const readers below can lock it. The blocks built in make() take it
    // before they touch the fields, since they may run on a worker or on the main thread.
    mutable std::mutex mutex;
    // Pairs of bytes received and bytes expected, in the order they were reported.
    std::vector<std::pair<int64_t, int64_t>> progress;
    std::vector<images_test::Report> completions;
    // Runs parallel to completions: data[i] is what came with completions[i], because both are
    // appended under one lock.
    std::vector<std::shared_ptr<const Data>> data;
    int cancels = 0;

    // Takes the lock itself, so a caller must not already hold the mutex: std::mutex is not
    // recursive.
    size_t completionCount() const {
        std::lock_guard lock(mutex);
        return completions.size();
    }
    // Progressive downloads also report partial images, so a count of completions does not tell
    // that a download has ended; this looks for a report flagged as finished. It locks like
    // completionCount(), with the same rule for callers.
    bool finished() const {
        std::lock_guard lock(mutex);
        for (const auto& c : completions)
            if (c.finished) return true;
        return false;
    }
};

// Runs real operations on a private queue against the test server and gathers their reports in
// record_. A test sets the server's reply, builds an operation with make(), queues it directly or
// through run(), and then reads the record under its lock.
class WIWebImageDownloaderOperationTest : public WebImageTest {
protected:
    // Cancels whatever a test left running and waits for the queue to empty before the base class
    // tears down, so that no operation is still at work on the server or the clock by then.
    void TearDown() override {
        queue_->cancelAllOperations();
        EXPECT_TRUE(waitFor([&] { return queue_->operationCount() == 0; }));
        WebImageTest::TearDown();
    }

    // Builds an operation without queuing it. Each block captures the shared pointer held in
    // record_ at this moment, so a test that wants a fresh Record must replace record_ before
    // calling make(). A late report from an earlier operation then lands in the earlier Record,
    // which the block keeps alive.
    std::shared_ptr<WIWebImageDownloaderOperation> make(const std::string& url,
                                                        WIWebImageDownloadOptions options = 0,
                                                        double timeout = 15) {
        // Passing over the local cache makes each download ask the server, which the tests that
        // count requests rely on.
        NSMutableURLRequest request(NSURL::URLWithString(url),
                                    NSURLRequestReloadIgnoringLocalCacheData, timeout);
        return WIWebImageDownloaderOperation::initWithRequest(
            request, options,
            [record = record_](int64_t received, int64_t expected) {
                std::lock_guard lock(record->mutex);
                record->progress.emplace_back(received, expected);
            },
            [record = record_](std::shared_ptr<UIImage> image, std::shared_ptr<const Data> data,
                               const std::optional<NSError>& error, bool finished) {
                std::lock_guard lock(record->mutex);
                // The completion block carries no cache source, so that field is filled with a
                // constant. The thread is sampled inside the block, so it tells where the
                // operation made the call.
                record->completions.push_back({std::move(image), error, WIImageCacheSourceNone,
                                               finished, NSThread::isMainThread()});
                record->data.push_back(std::move(data));
            },
            [record = record_] {
                std::lock_guard lock(record->mutex);
                ++record->cancels;
            });
    }
    // Queues the operation and waits until it has finished.
    void run(const std::shared_ptr<WIWebImageDownloaderOperation>& operation) {
        queue_->addOperation(operation);
        // A fatal assertion in a helper returns only from the helper. If this wait fails, settle()
        // is skipped but the calling test goes on with its next line.
        ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
        clock_.settle();  // the notifications posted to the main queue
    }

    // Tests that loop over cases put a new Record here for each round, so counts start from zero.
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    std::shared_ptr<NSOperationQueue> queue_ = NSOperationQueue::create();
};
}  // namespace

TEST_F(WIWebImageDownloaderOperationTest, DownloadsDecodesAndReportsOnItsWorker) {
    // Created before the operation is queued, so that the start notification is counted too.
    NotificationCounter notifications;
    const Data body = jpeg(20, 10, 0x00FF00);
    server_.setReply("/a.jpg", imageReply(body));
    auto operation = make(server_.url("/a.jpg"));
    run(operation);

    std::lock_guard lock(record_->mutex);
    ASSERT_EQ(record_->completions.size(), 1u);
    const images_test::Report& done = record_->completions[0];
    EXPECT_TRUE(done.finished);
    EXPECT_FALSE(done.error);
    EXPECT_FALSE(done.onMainThread) << "the result is made on the download's worker";
    ASSERT_TRUE(done.image);
    EXPECT_EQ(done.image->size(), (CGSize{20, 10}));
    EXPECT_EQ(done.image->CGImage()->alphaInfo(), kCGImageAlphaNoneSkipFirst) << "force-decoded";
    ASSERT_TRUE(record_->data[0]);
    EXPECT_EQ(*record_->data[0], body);

    const int64_t length = static_cast<int64_t>(body.length());
    // Three is the least possible: one report before the length is known, one when the reply's
    // header brings it, and at least one for the body. How many body reports come depends on how
    // the bytes arrive, so only the last one is checked.
    ASSERT_GE(record_->progress.size(), 3u);
    // An expected size of -1 means that no reply has come yet, unlike the 0 that stands for a
    // reply without a length.
    EXPECT_EQ(record_->progress[0], (std::pair<int64_t, int64_t>{0, -1}));
    EXPECT_EQ(record_->progress[1], (std::pair<int64_t, int64_t>{0, length}));
    EXPECT_EQ(record_->progress.back(), (std::pair<int64_t, int64_t>{length, length}));
    EXPECT_EQ(record_->cancels, 0);
    EXPECT_EQ(notifications.starts(), 1);
    EXPECT_EQ(notifications.stops(), 1);
    EXPECT_EQ(notifications.stopsWithObject(), 0) << "a download that ended names no object";
}

TEST_F(WIWebImageDownloaderOperationTest, HTTPErrorsCompleteOnceWithTheStatusAsCode) {
    for (int status : {404, 500, 403}) {
        SCOPED_TRACE(status);
        NotificationCounter notifications;
        // Replaced before make(), which captures it. The guard taken further down ends with each
        // round, so the old Record is not destroyed while its mutex is locked.
        record_ = std::make_shared<Record>();
        server_.setReply("/e", Reply::text("no", status));
        run(make(server_.url("/e")));
        std::lock_guard lock(record_->mutex);
        ASSERT_EQ(record_->completions.size(), 1u);
        ASSERT_TRUE(record_->completions[0].error);
        EXPECT_EQ(record_->completions[0].error->domain, NSURLErrorDomain);
        // The HTTP status is used directly as the error code: a 404 reply gives code 404 in the
        // URL error domain, where the system's own codes are negative.
        EXPECT_EQ(record_->completions[0].error->code, status);
        EXPECT_TRUE(record_->completions[0].finished);
        EXPECT_FALSE(record_->completions[0].image);
        EXPECT_EQ(notifications.starts(), 1);
        EXPECT_EQ(notifications.stops(), 1);
    }
}

// Not modified, with no cached copy to show: the callers are told the download ended
// without an image (and without an error), once, and the operation finishes.
TEST_F(WIWebImageDownloaderOperationTest, NotModifiedEndsWithoutImageOrError) {
    NotificationCounter notifications;
    Reply notModified;
    // The reply has no body, and it must not be taken for an error status or for an image with no
    // pixels.
    notModified.status = 304;
    server_.setReply("/same", notModified);
    run(make(server_.url("/same")));
    std::lock_guard lock(record_->mutex);
    ASSERT_EQ(record_->completions.size(), 1u);
    EXPECT_TRUE(record_->completions[0].finished);
    EXPECT_FALSE(record_->completions[0].image);
    EXPECT_FALSE(record_->completions[0].error);
    EXPECT_EQ(record_->cancels, 0);
    EXPECT_EQ(notifications.stops(), 1) << "one stop for one start";
}

TEST_F(WIWebImageDownloaderOperationTest, AReplyWithoutLengthStillProgresses) {
    Reply chunked = imageReply(jpeg(40, 40, 0x0000FF));
    chunked.chunked = true;
    // Small writes split the body into pieces, so progress can be reported more than once during
    // the transfer.
    chunked.writeSize = 200;
    server_.setReply("/chunked", chunked);
    // Progressive is asked for, but without a length there are no partial images.
    auto operation = make(server_.url("/chunked"), WIWebImageDownloadProgressive);
    run(operation);
    // A missing length is kept as 0, and the same 0 appears as the second number of the progress
    // pairs.
    EXPECT_EQ(operation->expectedSize(), 0);
    std::lock_guard lock(record_->mutex);
    // Exactly one completion shows that no partial image was delivered, although the option was
    // set.
    ASSERT_EQ(record_->completions.size(), 1u);
    EXPECT_TRUE(record_->completions[0].image);
    ASSERT_GE(record_->progress.size(), 3u);
    EXPECT_EQ(record_->progress[1], (std::pair<int64_t, int64_t>{0, 0}));
    // Starts at 2 because entry 0 was reported before the reply, with -1 as its expected size, and
    // entry 1 is checked just above.
    for (size_t i = 2; i < record_->progress.size(); ++i) EXPECT_EQ(record_->progress[i].second, 0);
}

TEST_F(WIWebImageDownloaderOperationTest, ProgressiveDownloadsShowPartialImagesOnTheMainThread) {
    const Data body = images_test::noisyJpeg(64, 256, UIImageOrientationDown);
    Reply held = imageReply(body);
    // The second half cannot arrive until the test releases it, so the first completion seen below
    // has to be a partial image and not the finished one.
    held.holdAfterBytes = body.length() / 2;
    server_.setReply("/big.jpg", held);
    auto operation = make(server_.url("/big.jpg"), WIWebImageDownloadProgressive);
    queue_->addOperation(operation);
    ASSERT_TRUE(waitFor([&] { return record_->completionCount() >= 1; }));
    {
        // The inner scope gives the mutex back before the wait for finished(), which locks it
        // again. Holding it longer would deadlock the test and also block the operation's reports.
        std::lock_guard lock(record_->mutex);
        const images_test::Report& partial = record_->completions[0];
        EXPECT_FALSE(partial.finished);
        EXPECT_TRUE(partial.onMainThread);
        ASSERT_TRUE(partial.image);
        // A partial image already has the full size of the picture, 64 x 256, although only half
        // of the bytes have come.
        EXPECT_EQ(partial.image->CGImage()->width(), 64u);
        EXPECT_EQ(partial.image->CGImage()->height(), 256u);
        // The orientation has to be read from the first bytes and applied to partial images as
        // well, or the picture would turn over when the download ends.
        EXPECT_EQ(partial.image->imageOrientation(), UIImageOrientationDown);
        EXPECT_FALSE(record_->data[0]) << "partial images come without data";
    }
    EXPECT_EQ(operation->width(), 64u);
    EXPECT_EQ(operation->height(), 256u);
    server_.releaseHeldReplies();
    // Waits for the finished flag and not for a second completion, since further partial images
    // may come first.
    ASSERT_TRUE(waitFor([&] { return record_->finished(); }));
    std::lock_guard lock(record_->mutex);
    EXPECT_TRUE(record_->completions.back().image);
    EXPECT_FALSE(record_->completions.back().onMainThread);
}

TEST_F(WIWebImageDownloaderOperationTest, CancelledBeforeStartFinishesSilently) {
    NotificationCounter notifications;
    server_.setReply("/x", imageReply(jpeg(4, 4, 0)));
    auto operation = make(server_.url("/x"));
    operation->cancel();
    // Read without a wait, which proves that cancel() calls the block before it returns. No lock
    // is needed, as the operation is not queued yet and no worker can report.
    EXPECT_EQ(record_->cancels, 1) << "the cancel block says so at once";
    // A cancelled operation is still queued: it has to reach the finished state without doing its
    // work, otherwise the queue would hold it for good.
    run(operation);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_EQ(record_->completionCount(), 0u);
    EXPECT_EQ(server_.requestCount(), 0u);
    // With no start announced there must be no stop either, so that listeners who pair the two
    // stay balanced.
    EXPECT_EQ(notifications.starts(), 0);
    EXPECT_EQ(notifications.stops(), 0);
}

TEST_F(WIWebImageDownloaderOperationTest, CancelledDuringTheTransferCallsOnlyTheCancelBlock) {
    NotificationCounter notifications;
    const Data body = jpeg(64, 64, 0x808080);
    Reply held = imageReply(body);
    // The server stops after 100 bytes, which keeps the transfer open for as long as the test
    // needs.
    held.holdAfterBytes = 100;
    server_.setReply("/held", held);
    auto operation = make(server_.url("/held"));
    queue_->addOperation(operation);
    // Progress of exactly 100 bytes shows that the reply's header and the first part of the body
    // were handled, so the cancel below falls in the middle of the transfer.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(record_->mutex);
        return !record_->progress.empty() && record_->progress.back().first == 100;
    }));
    operation->cancel();
    ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
    // Released only after the operation has finished, so the end of the operation can come from
    // the cancel alone and not from the rest of the body.
    server_.releaseHeldReplies();
    // Lets the notifications posted to the main queue arrive before they are counted.
    clock_.settle();
    EXPECT_EQ(record_->cancels, 1);
    EXPECT_EQ(record_->completionCount(), 0u);
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_EQ(notifications.starts(), 1);
    EXPECT_EQ(notifications.stops(), 1);
    EXPECT_EQ(notifications.stopsWithObject(), 1) << "a cancelled download names itself";
    operation->cancel();
    EXPECT_EQ(record_->cancels, 1) << "cancelling again does nothing";
}

// A cancel from another thread while the worker is starting the transfer either stops
// the transfer or keeps it from starting: the operation always finishes, without a
// completion, even though the reply never comes.
TEST_F(WIWebImageDownloaderOperationTest, CancelsThatRaceTheStartStillFinish) {
    Reply held = imageReply(jpeg(4, 4, 0));
    // Not even the header is sent, so a round can finish only through its cancel; a cancel that
    // got lost would show as a failed wait.
    held.holdHead = true;
    server_.setReply("/held", held);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        auto operation = make(server_.url("/held"));
        queue_->addOperation(operation);
        // The delay grows with the round, from no steps in round 0 to 1980 in round 99, so the
        // cancels fall at different points of the start. The signal fence keeps the empty loop
        // from being optimised away.
        for (int spin = 0; spin < round * 20; ++spin)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        operation->cancel();
        ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
    }
    // All the rounds share one Record, so this single check covers every one of them.
    EXPECT_EQ(record_->completionCount(), 0u);
}

TEST_F(WIWebImageDownloaderOperationTest, DataThatDecodesToNothingFailsOnlyThisDownload) {
    Data cut = jpeg(64, 64, 0x808080);
    // Keeps the first third of the file: it still begins like a JPEG, while the text reply has
    // nothing of an image. Both must end in the same error.
    cut.setLength(cut.length() / 3);
    server_.setReply("/cut.jpg", imageReply(cut));
    server_.setReply("/text", Reply::text("<html>not an image</html>"));
    for (const char* path : {"/cut.jpg", "/text"}) {
        SCOPED_TRACE(path);
        record_ = std::make_shared<Record>();
        run(make(server_.url(path)));
        std::lock_guard lock(record_->mutex);
        ASSERT_EQ(record_->completions.size(), 1u);
        ASSERT_TRUE(record_->completions[0].error);
        EXPECT_EQ(record_->completions[0].error->domain, WIWebImageErrorDomain);
        // The transfer itself succeeded, so the error is in the image domain and not in the URL
        // domain.
        EXPECT_EQ(record_->completions[0].error->code, WIWebImageErrorZeroPixels);
        EXPECT_EQ(record_->completions[0].error->localizedDescription(),
                  "Downloaded image has 0 pixels");
    }
}

TEST_F(WIWebImageDownloaderOperationTest, RefusesRepliesAboveTheSizeLimitBeforeKeepingThem) {
    // A raw server is used because the reply must contradict itself: it announces 70000000 bytes
    // and sends three. With so little data received, the size error can come only from the
    // announced length.
    RawHTTPServer raw;
    raw.setResponder([](const RawHTTPServer::Request&) {
        return std::string(
            "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
            "Content-Length: 70000000\r\nConnection: close\r\n\r\n\xFF\xD8\xFF");
    });
    run(make(raw.url("/huge.jpg")));
    std::lock_guard lock(record_->mutex);
    ASSERT_EQ(record_->completions.size(), 1u);
    ASSERT_TRUE(record_->completions[0].error);
    EXPECT_EQ(record_->completions[0].error->domain, WIWebImageErrorDomain);
    EXPECT_EQ(record_->completions[0].error->code, WIWebImageErrorDataTooLarge);
}

// A picture whose header announces more pixels than WIWebImageMaxDecodedLength allows fails
// as soon as the header has come: the server holds the rest back, so a download that waited
// for it would never end, and nothing is decoded.
TEST_F(WIWebImageDownloaderOperationTest, RefusesAnImageThatWouldDecodeTooLargeFromItsHeader) {
    // A real picture of 16 x 16 whose header is rewritten to width x height.
    auto bigPNG = [](uint32_t width, uint32_t height) {
        // Starts from a valid file, so that apart from the changed size and its checksum
        // everything in it is well formed.
        Data data = images_test::png(16, 16, 0x336699);
        // A PNG opens with 8 signature bytes and the 4-byte length of the first chunk, which puts
        // the chunk's type at offset 12.
        uint8_t* ihdr = data.mutableBytes() + 12;  // "IHDR", then width and height
        for (int i = 0; i < 4; ++i) {
            // PNG numbers are big-endian. A height of 4097 is 0x1001 and is stored as 00 00 10 01.
            ihdr[4 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
            ihdr[8 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
        }
        // Without a new checksum the chunk would count as damaged, and the download could fail for
        // that reason instead of for its size.
        uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of the chunk's type and data, as PNG keeps it
        // 17 bytes are covered: 4 for the type and 13 for the header data. The stored length
        // before them is not part of the sum.
        for (size_t i = 0; i < 17; ++i) {
            crc ^= ihdr[i];
            // Subtracting the lowest bit from 0 gives a mask of all ones when the bit is set and
            // of zeros otherwise, so the polynomial is applied only for a set bit.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        crc ^= 0xFFFFFFFFu;
        // The checksum follows the 17 bytes it covers, again with the highest byte first.
        for (int i = 0; i < 4; ++i) ihdr[17 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        return data;
    };
    auto bigJPEG = [](uint16_t width, uint16_t height) {
        Data data = jpeg(16, 16, 0x336699);
        uint8_t* bytes = data.mutableBytes();
        // Begins after the two-byte start marker. The bound keeps the highest index written, i +
        // 8, inside the data.
        for (size_t i = 2; i + 9 < data.length(); ++i) {
            if (bytes[i] != 0xFF || bytes[i + 1] != 0xC0) continue;  // the frame header
            // After the marker come two bytes of length and one of precision, so the height is at
            // offset 5 and the width at 7, the reverse of PNG's order. 8192 is 0x2000 and is
            // stored as 20 00.
            bytes[i + 5] = static_cast<uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<uint8_t>(height);
            bytes[i + 7] = static_cast<uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<uint8_t>(width);
            break;
        }
        return data;
    };
    // The rows below are chosen for this limit of 67108864 bytes, at 4 bytes a pixel. If the limit
    // changes, the build stops here, so that the sizes are chosen anew.
    static_assert(WIWebImageMaxDecodedLength == 4096u * 4096u * 4u);
    struct Row {
        const char* name;
        Data data;
        const char* type;
    };
    // 4096 x 4097 needs 67125248 bytes, 16384 over the limit, which tests the edge. 30000 x 30000
    // needs 3600000000, more than a signed 32-bit number holds, so the size must be worked out in
    // a wider type. 8192 x 8192 is four times the limit.
    const Row rows[] = {
        {"PNG, one row over 4096 x 4096", bigPNG(4096, 4097), "image/png"},
        {"PNG, 30000 x 30000", bigPNG(30000, 30000), "image/png"},
        {"JPEG, 8192 x 8192", bigJPEG(8192, 8192), "image/jpeg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        record_ = std::make_shared<Record>();
        Reply reply = imageReply(row.data, row.type);
        // All but the last 8 bytes are sent, which is more than enough to include the header.
        reply.holdAfterBytes = row.data.length() - 8;
        server_.setReply("/big", reply);
        run(make(server_.url("/big")));
        server_.releaseHeldReplies();
        std::lock_guard lock(record_->mutex);
        ASSERT_EQ(record_->completions.size(), 1u);
        const images_test::Report& done = record_->completions[0];
        EXPECT_FALSE(done.image);
        ASSERT_TRUE(done.error);
        EXPECT_EQ(done.error->domain, WIWebImageErrorDomain);
        EXPECT_EQ(done.error->code, WIWebImageErrorImageTooLarge);
        EXPECT_EQ(done.error->localizedDescription(), "Downloaded image is too large");
    }
}

TEST_F(WIWebImageDownloaderOperationTest, TimesOutAfterFifteenSecondsOfVirtualSilence) {
    Reply silent = imageReply(jpeg(4, 4, 0));
    silent.holdHead = true;
    server_.setReply("/silent", silent);
    auto operation = make(server_.url("/silent"));
    queue_->addOperation(operation);
    // The request must have reached the server before the clock moves; otherwise the time could
    // pass before the operation had begun to wait.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    // 14.5 seconds is just inside the 15 that make() sets by default; the further second brings
    // the total to 15.5, just past it.
    clock_.advanceBy(14.5);
    EXPECT_EQ(record_->completionCount(), 0u);
    clock_.advanceBy(1);
    // The time-out is reported from the operation's side, so it may arrive a little after the
    // clock has moved.
    ASSERT_TRUE(waitFor([&] { return record_->finished(); }));
    std::lock_guard lock(record_->mutex);
    ASSERT_TRUE(record_->completions[0].error);
    EXPECT_EQ(record_->completions[0].error->domain, NSURLErrorDomain);
    EXPECT_EQ(record_->completions[0].error->code, NSURLErrorTimedOut);
}

TEST_F(WIWebImageDownloaderOperationTest, TrustsAnUnverifiedServerOnlyWithTheOption) {
    TestCertificateChain chain;  // its root is in no trust store
    TestHTTPServer secure(chain);
    secure.setReply("/s.jpg", imageReply(jpeg(6, 6, 0xFF00FF)));
    const struct {
        const char* name;
        WIWebImageDownloadOptions options;
        bool image;
    } cases[] = {
        {"default handling refuses", 0, false},
        {"other options do not help",
         WIWebImageDownloadHandleCookies | WIWebImageDownloadHighPriority, false},
        {"the option accepts", WIWebImageDownloadAllowInvalidCertificates, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record_ = std::make_shared<Record>();
        run(make(secure.url("/s.jpg"), c.options));
        std::lock_guard lock(record_->mutex);
        ASSERT_EQ(record_->completions.size(), 1u);
        EXPECT_EQ(record_->completions[0].image != nullptr, c.image);
        if (!c.image) {
            ASSERT_TRUE(record_->completions[0].error);
            // The code is checked so that a refusal for lack of trust is not confused with a
            // failed connection.
            EXPECT_EQ(record_->completions[0].error->code, NSURLErrorServerCertificateUntrusted);
        }
    }
    // Three downloads were tried and one request arrived: the other two ended during the TLS
    // handshake, before any HTTP was sent.
    EXPECT_EQ(secure.requestCount(), 1u) << "refused servers never see the request";
}

namespace {
// Remembers how a challenge was answered.
class RecordingSender : public NSURLAuthenticationChallengeSender {
public:
    // Stays empty until a method is called, so a challenge left unanswered also fails the
    // comparison in the test.
    std::string answer;
    // Set only by useCredential(); the other answers leave it null.
    std::shared_ptr<const NSURLCredential> credential;
    void useCredential(const std::shared_ptr<const NSURLCredential>& used,
                       const std::shared_ptr<NSURLAuthenticationChallenge>&) override {
        answer = "use";
        credential = used;
    }
    void continueWithoutCredentialForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>&) override {
        answer = "without";
    }
    void cancelAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>&) override {
        answer = "cancel";
    }
    void performDefaultHandlingForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>&) override {
        answer = "default";
    }
    void rejectProtectionSpaceAndContinueWithChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>&) override {
        answer = "reject";
    }
};
}  // namespace

// A wrong password must not be sent again and again: the credential goes once.
TEST_F(WIWebImageDownloaderOperationTest, AnswersPasswordChallengesWithItsCredentialOnce) {
    const auto credential = NSURLCredential::credentialWithUser(
        "reader", "secret", NSURLCredentialPersistenceForSession);
    const struct {
        const char* name;
        bool withCredential;
        // How often the server has already turned down an answer. Anything above 0 means that the
        // credential was tried.
        int64_t previousFailures;
        const char* answer;
    } cases[] = {
        {"first attempt uses the credential", true, 0, "use"},
        {"after a failure goes on without", true, 1, "without"},
        {"no credential goes on without", false, 0, "without"},
    };
    auto space = std::make_shared<const NSURLProtectionSpace>("127.0.0.1", server_.port(),
                                                              NSURLProtectionSpaceHTTP, "images",
                                                              NSURLAuthenticationMethodHTTPBasic);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The operation is never queued. The challenge is handed to it directly, so no request is
        // made and the outcome depends only on the credential and the failure count.
        auto operation = make(server_.url("/locked.jpg"));
        if (c.withCredential) operation->setCredential(credential);
        auto sender = std::make_shared<RecordingSender>();
        auto challenge = std::make_shared<NSURLAuthenticationChallenge>(
            space, nullptr, c.previousFailures, nullptr, std::nullopt, sender);
        operation->connectionWillSendRequestForAuthenticationChallenge(nullptr, challenge);
        EXPECT_EQ(sender->answer, c.answer);
        if (sender->answer == "use") {
            // Compares the pointers: the very credential given to the operation must be passed on.
            EXPECT_EQ(sender->credential, credential);
        }
    }
}

// Only a download that asked for background time is stopped when that time runs out;
// the others are left to their own time-out.
TEST_F(WIWebImageDownloaderOperationTest, StopsWhenItsBackgroundTimeRunsOut) {
    Reply held = imageReply(jpeg(4, 4, 0x0000FF));
    // With the header held back, the download is still waiting when the background time ends.
    held.holdHead = true;
    server_.setReply("/held.jpg", held);
    auto application = UIApplication::sharedApplication();
    const struct {
        const char* name;
        WIWebImageDownloadOptions options;
        bool stopped;
    } cases[] = {
        {"asked for background time", WIWebImageDownloadContinueInBackground, true},
        {"did not ask", 0, false},
    };
    // The server counts requests over both cases, so the second one has to wait for a total of 2.
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record_ = std::make_shared<Record>();
        NotificationCounter notifications;
        // The time-out of 1000 seconds has to be longer than the time skipped below. With the
        // default of 15 the download might end through its own time-out, and the two cases could
        // not be told apart.
        auto operation = make(server_.url("/held.jpg"), c.options, 1000);
        queue_->addOperation(operation);
        // Going to the background only makes sense for a transfer that is under way, so the
        // request must have arrived first.
        ASSERT_TRUE(server_.waitForRequestCount(++requests));
        application->sendToBackground();
        // One second past the allowance makes sure that the background time has run out.
        clock_.advanceBy(UIApplication::kBackgroundTimeAllowance + 1);
        if (c.stopped) {
            ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
            clock_.settle();
            std::lock_guard lock(record_->mutex);
            EXPECT_EQ(record_->cancels, 1);
            EXPECT_TRUE(record_->completions.empty()) << "a stopped download completes nobody";
            EXPECT_EQ(notifications.stopsWithObject(), 1);
        } else {
            clock_.settle();
            EXPECT_FALSE(operation->isFinished());
            // Sending the reply now shows that the download was still alive: it ends with its
            // image as if nothing had happened.
            server_.releaseHeldReplies();
            ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
            std::lock_guard lock(record_->mutex);
            EXPECT_EQ(record_->cancels, 0);
            ASSERT_EQ(record_->completions.size(), 1u);
            EXPECT_TRUE(record_->completions[0].image);
        }
        // The application object is shared, so its state is put back before the next case starts.
        application->bringToForeground();
    }
}

TEST(WIWebImageDownloaderOperation, MapsEXIFOrientations) {
    // EXIF values run from 1 to 8. 6 and 8 are the two quarter turns, which are easily swapped,
    // and 0 lies outside the range and falls back to upright.
    EXPECT_EQ(WIWebImageDownloaderOperation::orientationFromPropertyValue(6),
              UIImageOrientationRight);
    EXPECT_EQ(WIWebImageDownloaderOperation::orientationFromPropertyValue(8),
              UIImageOrientationLeft);
    EXPECT_EQ(WIWebImageDownloaderOperation::orientationFromPropertyValue(0), UIImageOrientationUp);
}
