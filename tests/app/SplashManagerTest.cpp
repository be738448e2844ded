// Groups: the pull from a loopback server (parameters, appending, saving); downloads
// (MD5 file names, the Wi-Fi rule with the simulated network, failed and refused addresses);
// the choice of the picture and its show counts; "splash.plist" (round trip across runs,
// damaged files, saves from several threads landing in order); removal of expired entries.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "app/AppSettings.h"
#include "app/QVFileSystem.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/QVJsonKit.h"
#include "app/SplashManager.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/CCDigest.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

constexpr SCNetworkReachabilityFlags kWiFi = kSCNetworkReachabilityFlagsReachable;
const SCNetworkReachabilityFlags kCellular =
    kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN;

// A real PNG picture of the size, in one colour.
Data splashPicture(CGFloat width, CGFloat height) {
    UIGraphics::beginImageContext(CGSize{width, height});
    auto context = UIGraphics::getCurrentContext();
    context->setFillColorWithColor(UIColor::colorWithRed(0.8, 0.2, 0.1, 1)->CGColor());
    context->fillRect(CGRect{{0, 0}, {width, height}});
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return image->PNGRepresentation().value_or(Data());
}

class SplashManagerTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        SCNetworkReachability::setSimulatedFlags(kWiFi);
        previousServer_ =
            AppSettings::setString(AppSettings::kServerBaseURL, server_.url("/vesk/"));
        device_.restart();  // a run whose server client is made for the loopback server
        for (int i = 1; i <= 4; ++i)
            server_.setReply("/pic/" + std::to_string(i) + ".png",
                             pictureReply(splashPicture(10 * i, 20).toString()));
        server_.setReply("/pic/empty.png", pictureReply(""));
    }
    void TearDown() override {
        clock_.settle();
        manager_.reset();
        AppSettings::setString(AppSettings::kServerBaseURL, previousServer_);
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }

    static TestHTTPServer::Reply pictureReply(std::string bytes) {
        TestHTTPServer::Reply reply;
        reply.contentType = "image/png";
        reply.body = std::move(bytes);
        return reply;
    }
    // An entry as the server sends it, shown from `from` to `until` seconds from now.
    Value entry(const std::string& id, const std::string& path, int showTimes = 3,
                double from = -3600, double until = 86400) const {
        Value dictionary = Value::dictionary({
            {"splashid", id},
            {"starttime", clock_.wallTime() + from},
            {"endtime", clock_.wallTime() + until},
            {"showtimes", std::to_string(showTimes)},
        });
        if (!path.empty())
            dictionary.set("imageurl",
                           path.find(':') == std::string::npos ? server_.url(path) : path);
        return dictionary;
    }
    void announce(std::vector<Value> entries) {
        Value list = Value::emptyArray();
        for (Value& e : entries) list.push_back(std::move(e));
        Value reply = Value::dictionary({{"splashlist", list}});
        server_.setReply("/vesk/getsplashscreen", TestHTTPServer::Reply::json(json(reply)));
    }
    static std::string json(const Value& value) {
        return QVJsonKit::dictionaryToJsonString(value).value_or("{}");
    }

    std::shared_ptr<SplashManager> manager() {
        if (!manager_) manager_ = SplashManager::sharedInstance();
        return manager_;
    }
    // Pulls and waits for the reply to have been taken in.
    void pull() {
        const size_t before = pullRequests().size();
        manager()->tryToPullSplashInfo();
        ASSERT_TRUE(clock_.runUntil([&] { return pullRequests().size() > before; }));
        ASSERT_TRUE(clock_.runUntil([&] { return manager()->hasStartDownload(); }));
    }
    // Waits until every entry a download may change (one with an address, not expired) is
    // marked attempted, or the downloads were stopped.
    void waitForDownloads() {
        ASSERT_TRUE(clock_.runUntil([&] {
            if (!manager()->hasStartDownload()) return true;
            for (const SplashItem& item : manager()->splashItems())
                if (!item.finishDownload && !item.imageUrl.empty() && !item.isExpirated())
                    return false;
            return true;
        }));
        clock_.settle();  // the saves
    }
    std::vector<TestHTTPServer::Request> pullRequests() const {
        std::vector<TestHTTPServer::Request> out;
        for (auto& r : server_.requests())
            if (r.path == "/vesk/getsplashscreen") out.push_back(r);
        return out;
    }
    size_t pictureRequests() const {
        size_t n = 0;
        for (auto& r : server_.requests()) n += r.path.rfind("/pic/", 0) == 0;
        return n;
    }
    static std::vector<std::string> ids(const std::vector<SplashItem>& items) {
        std::vector<std::string> out;
        for (const SplashItem& item : items) out.push_back(item.splashId);
        return out;
    }
    static std::string md5Name(const std::string& url) {
        return CCDigest::md5(std::string_view(url)).hexString();
    }
    // The saved list as the file holds it.
    static Value savedList() {
        return arrayWithContentsOfFile(SplashManager::listFilePath()).value_or(Value());
    }

    TestHTTPServer server_;
    std::optional<std::string> previousServer_;
    TemporaryDevice device_;
    std::shared_ptr<SplashManager> manager_;
};

}  // namespace

TEST_F(SplashManagerTest, PullsTheListAndDownloadsEachPictureUnderItsMD5) {
    EXPECT_TRUE(manager()->splashItems().empty());
    EXPECT_EQ(SplashManager::folderPath(), QVFileSystem::filePathInDoc("Splash"));
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(SplashManager::folderPath()))
        << "made with the manager";

    announce({entry("1", "/pic/1.png"), entry("2", "/pic/2.png")});
    pull();
    waitForDownloads();
    ASSERT_EQ(pullRequests().size(), 1u);
    EXPECT_NE(pullRequests()[0].query.find("screenwidth=750"), std::string::npos)
        << pullRequests()[0].query;
    EXPECT_EQ(pullRequests()[0].query.find("splashid"), std::string::npos);

    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const std::string url = server_.url("/pic/" + std::to_string(i) + ".png");
        const std::string file =
            stringByAppendingPathComponent(SplashManager::folderPath(), md5Name(url));
        EXPECT_EQ(SplashManager::imagePathForUrl(url), file);
        const auto bytes = dataWithContentsOfFile(file);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, splashPicture(10 * i, 20));
    }
    const Value saved = savedList();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]["splashid"], Value("1"));
    EXPECT_EQ(saved[1]["finishdownload"], Value(true));

    // The next pull names the last entry; an entry sent again is appended again.
    announce({entry("2", "/pic/2.png"), entry("3", "/pic/3.png")});
    manager()->tryToPullSplashInfo();
    ASSERT_TRUE(clock_.runUntil([&] { return manager()->splashItems().size() == 4; }));
    EXPECT_NE(pullRequests()[1].query.find("splashid=2"), std::string::npos);
    EXPECT_EQ(ids(manager()->splashItems()), (std::vector<std::string>{"1", "2", "2", "3"}));
}

TEST_F(SplashManagerTest, APullThatFailsOrBringsNothingChangesNothing) {
    server_.setReply("/vesk/getsplashscreen", TestHTTPServer::Reply::json("{}", 500));
    manager()->tryToPullSplashInfo();
    ASSERT_TRUE(clock_.runUntil([&] { return pullRequests().size() == 1; }));
    clock_.advanceBy(1);
    EXPECT_FALSE(manager()->hasStartDownload());
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(SplashManager::listFilePath()));

    server_.setReply("/vesk/getsplashscreen", TestHTTPServer::Reply::json(R"({"splashlist":[]})"));
    pull();
    EXPECT_TRUE(manager()->splashItems().empty());
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(SplashManager::listFilePath()))
        << "an empty list is not saved";
}

// Off Wi-Fi the first picture comes over any network and the rest wait; they are queued again
// by the next start of the downloads and fetched once on Wi-Fi.
TEST_F(SplashManagerTest, OffWiFiOnlyTheFirstPictureIsFetched) {
    SCNetworkReachability::setSimulatedFlags(kCellular);
    announce({entry("1", "/pic/1.png"), entry("2", "/pic/2.png"), entry("3", "/pic/3.png")});
    pull();
    waitForDownloads();
    EXPECT_EQ(pictureRequests(), 1u);
    EXPECT_FALSE(manager()->hasStartDownload());
    auto items = manager()->splashItems();
    EXPECT_TRUE(items[0].finishDownload);
    EXPECT_FALSE(items[1].finishDownload);
    EXPECT_FALSE(items[2].finishDownload);

    SCNetworkReachability::setSimulatedFlags(kWiFi);
    manager()->startImageDownload();
    waitForDownloads();
    EXPECT_EQ(pictureRequests(), 3u);
    for (const SplashItem& item : manager()->splashItems()) EXPECT_TRUE(item.finishDownload);
}

// Downloads that fail and addresses that are not http or https are tried once (the latter
// never loaded), leave no file, and are not queued again.
TEST_F(SplashManagerTest, FailedAndRefusedAddressesAreAttemptedOnceAndLeaveNoFile) {
    const std::string refused = "file://" + SplashManager::listFilePath();
    announce({entry("404", "/pic/missing.png"), entry("empty", "/pic/empty.png"),
              entry("file", refused), entry("ftp", "ftp://127.0.0.1/pic/1.png"), entry("none", ""),
              entry("ok", "/pic/4.png")});
    pull();
    waitForDownloads();
    EXPECT_EQ(pictureRequests(), 3u) << "only the http addresses were asked for";
    auto files = NSFileManager::defaultManager();
    for (const SplashItem& item : manager()->splashItems()) {
        SCOPED_TRACE(item.splashId);
        EXPECT_EQ(item.finishDownload, item.splashId != "none") << "no address: left alone";
        if (!item.imageUrl.empty()) {
            EXPECT_EQ(files->fileExistsAtPath(SplashManager::imagePathForUrl(item.imageUrl)),
                      item.splashId == "ok");
        }
    }
}

// A picture is bounded as every reply of the app is: one longer than kMaxResponseLength is
// refused (the entry attempted, no file kept), one of exactly that length kept.
TEST_F(SplashManagerTest, APictureLongerThanTheReplyCapIsNotKept) {
    const size_t cap = QVHttpJsonOperationManager::kMaxResponseLength;
    server_.setReply("/pic/cap.png", pictureReply(std::string(cap, 'p')));
    server_.setReply("/pic/over.png", pictureReply(std::string(cap + 1, 'p')));
    announce({entry("over", "/pic/over.png"), entry("cap", "/pic/cap.png")});
    pull();
    waitForDownloads();
    auto files = NSFileManager::defaultManager();
    for (const SplashItem& item : manager()->splashItems()) {
        SCOPED_TRACE(item.splashId);
        EXPECT_TRUE(item.finishDownload);
        const std::string file = SplashManager::imagePathForUrl(item.imageUrl);
        EXPECT_EQ(files->fileExistsAtPath(file), item.splashId == "cap");
    }
    const auto kept =
        dataWithContentsOfFile(SplashManager::imagePathForUrl(server_.url("/pic/cap.png")));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->length(), cap);
}

// A picture that trickles in, a byte every few milliseconds, never leaves its connection idle
// for the request's time-out: its download gives up kResourceTimeoutInterval after it
// started, on the kit's clock, keeps no file, and the next picture comes in after it.
TEST_F(SplashManagerTest, APictureTricklingInIsGivenUpAtTheTotalTimeOut) {
    TestHTTPServer::Reply trickle = pictureReply(std::string(100000, 'p'));
    trickle.writeSize = 1;
    trickle.pauseBetweenWrites = std::chrono::milliseconds(2);
    server_.setReply("/pic/trickle.png", trickle);
    announce({entry("trickle", "/pic/trickle.png"), entry("next", "/pic/1.png")});
    pull();
    const NSTimeInterval start = clock_.now();
    auto attempted = [&] { return manager()->splashItems().at(0).finishDownload; };
    // A second of the clock at a time, with bytes coming in between.
    for (int second = 0; second < 75 && !attempted(); ++second) {
        clock_.runUntil([] { return false; }, 0.02);
        clock_.advanceBy(1);
    }
    ASSERT_TRUE(attempted()) << "still waiting for the picture";
    EXPECT_GE(clock_.now() - start, QVHttpJsonOperationManager::kResourceTimeoutInterval);
    EXPECT_LE(clock_.now() - start, QVHttpJsonOperationManager::kResourceTimeoutInterval + 1);
    waitForDownloads();
    auto files = NSFileManager::defaultManager();
    EXPECT_FALSE(
        files->fileExistsAtPath(SplashManager::imagePathForUrl(server_.url("/pic/trickle.png"))));
    EXPECT_TRUE(files->fileExistsAtPath(SplashManager::imagePathForUrl(server_.url("/pic/1.png"))));
}

// The first downloaded entry that may still be shown within its window is chosen, each
// choice counted and saved; a chosen entry without its file yields no picture but counts.
TEST_F(SplashManagerTest, ChoosesTheFirstShowablePictureAndCountsEachShowing) {
    announce({
        entry("never", "/pic/1.png", 0),
        entry("later", "/pic/1.png", 3, 3600, 7200),
        entry("over", "/pic/1.png", 3, -7200, -3600),
        entry("twice", "/pic/2.png", 2),
        entry("failed", "/pic/missing.png", 1),
        entry("next", "/pic/3.png", 5),
    });
    pull();
    waitForDownloads();

    auto widthOf = [](const std::shared_ptr<UIImage>& image) {
        return image ? image->size().width : -1.0;
    };
    EXPECT_EQ(widthOf(manager()->getSplashImage()), 20);
    EXPECT_EQ(widthOf(manager()->getSplashImage()), 20);
    EXPECT_EQ(manager()->getSplashImage(), nullptr) << "the failed one's turn";
    EXPECT_EQ(widthOf(manager()->getSplashImage()), 30);

    std::map<std::string, int64_t> shown;
    for (const SplashItem& item : manager()->splashItems())
        shown[item.splashId] = item.hasShowTimes;
    EXPECT_EQ(
        shown,
        (std::map<std::string, int64_t>{
            {"never", 0}, {"later", 0}, {"over", 0}, {"twice", 2}, {"failed", 1}, {"next", 1}}));

    // A new run reads the counts back from "splash.plist".
    clock_.settle();
    manager_.reset();
    device_.restart();
    const auto items = manager()->splashItems();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[3].hasShowTimes, 2);
    EXPECT_TRUE(items[3].finishDownload);
    EXPECT_EQ(items[5].hasShowTimes, 1);
    EXPECT_EQ(widthOf(manager()->getSplashImage()), 30);

    clock_.advanceBy(86400 + 1);
    EXPECT_EQ(manager()->getSplashImage(), nullptr) << "every window has closed";
}

TEST_F(SplashManagerTest, AMissingOrDamagedListFileGivesAnEmptyList) {
    struct Case {
        const char* name;
        std::optional<std::string> contents;
        size_t entries;
    };
    const Case cases[] = {
        {.name = "missing", .contents = std::nullopt, .entries = 0},
        {.name = "empty file", .contents = "", .entries = 0},
        {.name = "not a list", .contents = "<plist><dict/></plist", .entries = 0},
        {.name = "one good entry among others",
         .contents = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><string>x</string><dict><key>splashid</key><string>9</string></dict></array></plist>)",
         .entries = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_.reset();
        device_.restart();
        NSFileManager::defaultManager()->createDirectoryAtPath(SplashManager::folderPath(), true);
        if (c.contents) {
            ASSERT_TRUE(
                writeToFile(Data::fromString(*c.contents), SplashManager::listFilePath(), true));
        }
        EXPECT_EQ(manager()->splashItems().size(), c.entries);
    }
}

// Choices counted on the main thread and saves asked for on other threads: the file ends with
// the newest list, never an older snapshot that finished writing last.
TEST_F(SplashManagerTest, SavesFromSeveralThreadsEndWithTheNewestList) {
    announce({entry("1", "/pic/1.png", 1000)});
    pull();
    waitForDownloads();

    constexpr int kShows = 60;
    std::atomic<bool> stop{false};
    std::vector<std::thread> savers;
    for (int t = 0; t < 3; ++t)
        savers.emplace_back([&, m = manager()] {
            for (int i = 0; i < 100 && !stop.load(); ++i) {
                m->saveToFile();
                std::this_thread::yield();
            }
        });
    for (int i = 0; i < kShows; ++i) ASSERT_NE(manager()->getSplashImage(), nullptr);
    stop = true;
    for (auto& t : savers) t.join();
    // Up to 360 writes may be queued; a slow build (thread sanitizer) needs longer than the
    // usual settling limit to drain them.
    const NSTimeInterval limit = VirtualClock::settleLimit();
    VirtualClock::setSettleLimit(60);
    clock_.settle();
    VirtualClock::setSettleLimit(limit);
    EXPECT_EQ(savedList()[0]["hasshowtimes"], Value(int64_t(kShows)));
}

TEST_F(SplashManagerTest, ClearingRemovesExpiredEntriesAndTheirPictures) {
    announce({entry("old", "/pic/1.png", 3, -3600, 60), entry("new", "/pic/2.png")});
    pull();
    waitForDownloads();
    const std::string oldFile = SplashManager::imagePathForUrl(server_.url("/pic/1.png"));
    ASSERT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(oldFile));

    clock_.advanceBy(61);
    manager()->clearExpiratedImage();
    ASSERT_TRUE(clock_.runUntil([&] { return manager()->splashItems().size() == 1; }));
    clock_.settle();
    EXPECT_EQ(ids(manager()->splashItems()), std::vector<std::string>{"new"});
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(oldFile));
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(
        SplashManager::imagePathForUrl(server_.url("/pic/2.png"))));
    EXPECT_EQ(savedList().size(), 1u);
}
