// Groups: the file (first reads store their defaults; merges survive a restart; an unreadable
// file starts from defaults; nulls from the server never stop the writes); readers by kind;
// "getcmd" replies (merge and one notification, empty replies, failures); refreshing on
// activation (more than an hour after the previous one).
#include <gtest/gtest.h>

#include <fstream>

#include "app/AppSettings.h"
#include "app/CMDManager.h"
#include "app/QVHttpJsonOperationManager.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "tests/app/AppLogOn.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

// Drives the shared CMDManager against a loopback HTTP server and a temporary device. A test fills
// the store through a reader, updateWithDic or a "getcmd" reply, then checks three places: what
// the readers give, what the plist on disk holds, and how many new-value notifications were
// posted. Restarting the device between steps shows which values came from the file rather than
// from memory.
class CMDManagerTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
        // setString hands back the value it replaces; it is kept so that TearDown can restore it
        // for later tests.
        previousServer_ =
            AppSettings::setString(AppSettings::kServerBaseURL, server_.url("/vesk/"));
        // A counter rather than a flag, so that a test can tell one notification from two.
        NSNotificationCenter::defaultCenter()->addObserver(
            this, [this](const NSNotification&) { ++newValues_; },
            CMDManager::kCMDHasGotNewValueNotification);
    }
    void TearDown() override {
        AppSettings::setString(AppSettings::kServerBaseURL, previousServer_);
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }

    // Asked for anew at each call, so that after device_.restart() a test reads through the
    // manager of the new run and not through an old pointer.
    static std::shared_ptr<CMDManager> store() { return CMDManager::sharedManager(); }
    // Reads the plist past the manager's memory; nullopt when the file gives no dictionary.
    static std::optional<Value> savedFile() {
        return dictionaryWithContentsOfFile(CMDManager::filePath());
    }
    // Asks the server and waits until its reply (or failure) has been handled.
    void refresh() {
        // Taken before asking: the server runs on its own, and a count taken afterwards could
        // already include this request.
        const size_t before = server_.requestCount();
        store()->refreshFromServer();
        ASSERT_TRUE(server_.waitForRequestCount(before + 1));
        auto client = QVHttpJsonOperationManager::sharedManager();
        // The request's arrival says nothing about its reply, so the client's queue must empty
        // too; settle() then runs what the finished operation left to do.
        ASSERT_TRUE(
            clock_.runUntil([&] { return client->operationQueue()->operationCount() == 0; }));
        clock_.settle();
    }
    // Needs at least one received request, since it reads the last one. Values are not
    // percent-decoded.
    std::map<std::string, std::string> lastQuery() const {
        std::map<std::string, std::string> pairs;
        for (const std::string& pair :
             NSString::componentsSeparatedByString(server_.requests().back().query, "&")) {
            // "cmdversion=3" splits at 10 into "cmdversion" and "3". A pair without "=" gives
            // npos, whose successor wraps to 0, so the whole text becomes both key and value.
            const size_t equals = pair.find('=');
            pairs[pair.substr(0, equals)] = pair.substr(equals + 1);
        }
        return pairs;
    }

    // Declared before server_, so it is made first and destroyed last.
    TemporaryDevice device_;
    TestHTTPServer server_;
    std::optional<std::string> previousServer_;
    int newValues_ = 0;
};

}  // namespace

TEST_F(CMDManagerTest, FirstReadsStoreTheirDefaultsInTheFile) {
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(CMDManager::filePath()));
    EXPECT_TRUE(CMDManager::filePath().ends_with("/Documents/.vesk/CMD.plist"));
    EXPECT_EQ(store()->integerValueForCMD(CMDManager::kShowLikeButton, 1), 1);
    // One read writes the file at once, and the version entry goes in beside the key that was
    // asked for.
    EXPECT_EQ(savedFile(), Value::dictionary({{"CMD_CMDVersion", 0}, {"CMD_ShowLikeButton", 1}}));
    EXPECT_EQ(store()->stringValueForCMD(CMDManager::kSplashText, CMDManager::kDefaultSplashText),
              "「记录字句，发现Brindel」");
    EXPECT_EQ((*savedFile())["CMD_SplashText"], Value("「记录字句，发现Brindel」"));

    // A stored value wins over a later reader's default, also after a restart.
    EXPECT_EQ(store()->integerValueForCMD(CMDManager::kShowLikeButton, 7), 1);
    device_.restart();
    EXPECT_EQ(store()->integerValueForCMD(CMDManager::kShowLikeButton, 7), 1);
    EXPECT_EQ(store()->cmdVersion(), 0);
}

TEST_F(CMDManagerTest, ReadersFallBackToTheirDefaultsByKind) {
    const Value tags = Value::array({Value::dictionary({{"tagid", 0.0}})});
    store()->updateWithDic(Value::dictionary({
        {"text null", "null"},
        {"text empty", ""},
        {"text", "你好"},
        {"number text", "7"},
        {"real", 2.9},
        {"array", Value::array({1})},
        {"dictionary", Value::dictionary({{"a", 1}})},
    }));
    // One pointer serves the whole test because nothing restarts the device here.
    auto s = store();
    // Texts: "null" and empty give the default and stay stored as they are.
    EXPECT_EQ(s->stringValueForCMD("text null", "d"), "d");
    EXPECT_EQ(s->stringValueForCMD("text empty", "d"), "d");
    EXPECT_EQ(s->stringValueForCMD("text", "d"), "你好");
    // The text reader must leave the array in place: the array reader below still expects to find
    // [1].
    EXPECT_EQ(s->stringValueForCMD("array", "d"), "d");
    EXPECT_EQ(s->dic()["text null"], Value("null"));
    EXPECT_EQ(s->dic()["text empty"], Value(""));
    // Integers: numbers and numeric texts; anything else gives the default, left alone.
    EXPECT_EQ(s->integerValueForCMD("number text", 0), 7);
    // Cut toward zero, not rounded: 2.9 gives 2.
    EXPECT_EQ(s->integerValueForCMD("real", 0), 2);
    EXPECT_EQ(s->integerValueForCMD("dictionary", 5), 5);
    EXPECT_EQ(s->dic()["dictionary"], Value::dictionary({{"a", 1}}));
    // Arrays and dictionaries: a value of another kind is replaced by the default.
    EXPECT_EQ(s->arrayValueForCMD("array", tags), Value::array({1}));
    // This overwrites "text" with the tags, so it has to come after the text reader's check of the
    // same key.
    EXPECT_EQ(s->arrayValueForCMD("text", tags), tags);
    EXPECT_EQ(s->dicValueForCMD("dictionary", Value::emptyDictionary()),
              Value::dictionary({{"a", 1}}));
    // Likewise "array" is lost here, after its own reader has seen it.
    EXPECT_EQ(s->dicValueForCMD("array", Value::dictionary({{"b", 2}})),
              Value::dictionary({{"b", 2}}));
    // The replacements reach the file, not just the values returned.
    EXPECT_EQ((*savedFile())["text"], tags);
    EXPECT_EQ((*savedFile())["array"], Value::dictionary({{"b", 2}}));
}

TEST_F(CMDManagerTest, ServerRepliesAreMergedAndAnnouncedOnce) {
    // Stores a key that the reply below leaves out, to show that the reply is merged and does not
    // replace the store.
    store()->stringValueForCMD(CMDManager::kSplashText, CMDManager::kDefaultSplashText);
    server_.setReply("/vesk/getcmd",
                     Reply::json(R"({"veskcmd":{"CMD_ShowLikeButton":0,"CMD_CMDVersion":3}})"));
    refresh();
    // The whole map is compared, so an additional query parameter fails here. The version is the
    // stored one, still 0.
    EXPECT_EQ(lastQuery(), (std::map<std::string, std::string>{{"cmdversion", "0"}, {"v", "2"}}));
    // Two keys changed, yet one notification was posted.
    EXPECT_EQ(newValues_, 1);
    // A 0 from the server is a value like any other and beats the default of 1.
    EXPECT_EQ(store()->integerValueForCMD(CMDManager::kShowLikeButton, 1), 0);
    EXPECT_EQ(store()->cmdVersion(), 3);
    EXPECT_EQ(store()->stringValueForCMD(CMDManager::kSplashText, "other"),
              CMDManager::kDefaultSplashText)
        << "keys the server does not send stay";

    device_.restart();
    EXPECT_EQ(store()->integerValueForCMD(CMDManager::kShowLikeButton, 1), 0);
    refresh();
    // The 3 can come only from the file, as the restart ended the run that received it.
    EXPECT_EQ(lastQuery()["cmdversion"], "3");
}

TEST_F(CMDManagerTest, RepliesWithoutNewsChangeNothing) {
    struct Case {
        const char* name;
        Reply reply;
        // The count follows the reply, not the change: a non-empty dictionary is announced even
        // when it holds nothing to merge, while "{}" and a failed request are not.
        int notifications;
    };
    const Case cases[] = {
        {.name = "empty reply", .reply = Reply::json("{}"), .notifications = 0},
        {.name = "no veskcmd", .reply = Reply::json(R"({"other":1})"), .notifications = 1},
        {.name = "veskcmd of another kind",
         .reply = Reply::json(R"({"veskcmd":[1]})"),
         .notifications = 1},
        {.name = "server error",
         .reply = Reply::json(R"({"errormsg":"x"})", 500),
         .notifications = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the counter must start again for each.
        newValues_ = 0;
        const Value before = store()->dic();
        server_.setReply("/vesk/getcmd", c.reply);
        AppLogOn appLog;
        LogCapture log;
        refresh();
        EXPECT_EQ(newValues_, c.notifications);
        EXPECT_EQ(store()->dic(), before);
        // The failed request logs exactly one line; the other replies, odd ones included, log
        // none.
        EXPECT_EQ(log.lines().size(), c.reply.status == 500 ? 1u : 0u);
    }
}

TEST_F(CMDManagerTest, NullsFromTheServerNeverStopTheFile) {
    // Gives the null below a stored text to meet.
    store()->stringValueForCMD(CMDManager::kSplashText, CMDManager::kDefaultSplashText);
    server_.setReply("/vesk/getcmd", Reply::json(R"({"veskcmd":{
        "CMD_SplashText": null,
        "CMD_VeskTag": [{"tagid": 1, "tagname": "语录", "tagtype": 0}, null],
        "CMD_ShowVozo": 0}})"));
    refresh();
    EXPECT_EQ(newValues_, 1);
    device_.restart();  // what the file holds
    auto s = store();
    // The last key of the reply reached the disk although nulls came before it; a property list
    // has no way to hold a null.
    EXPECT_EQ(s->integerValueForCMD(CMDManager::kShowVozo, 1), 0);
    // The null element was dropped and the tag beside it kept.
    EXPECT_EQ(s->arrayValueForCMD(CMDManager::kVeskTag, Value::emptyArray()).size(), 1u);
    // The null took the stored splash text away, so the reader falls back to the default given
    // here.
    EXPECT_EQ(s->stringValueForCMD(CMDManager::kSplashText, "default"), "default");
}

TEST_F(CMDManagerTest, AnUnreadableFileStartsFromDefaults) {
    store();  // makes the hidden folder
    // The temporary stream closes at the end of this statement, so the cut-off text is on disk
    // before the restart.
    std::ofstream(CMDManager::filePath()) << "<plist><dict><key>CMD_Show";
    device_.restart();
    AppLogOn appLog;
    // Must be in place before store(), since the message is logged while the manager loads its
    // file.
    LogCapture log;
    auto s = store();
    EXPECT_TRUE(log.contains("CMD.plist cannot be read"));
    EXPECT_EQ(s->cmdVersion(), 0);
    EXPECT_EQ(s->integerValueForCMD(CMDManager::kShowSponsor, 0), 0);
    // The file is readable again: the first read replaced the broken text with the defaults.
    EXPECT_EQ(savedFile(), Value::dictionary({{"CMD_CMDVersion", 0}, {"CMD_ShowSponsor", 0}}));
}

TEST_F(CMDManagerTest, AsksTheServerOnlyAfterMoreThanAnHour) {
    server_.setReply("/vesk/getcmd", Reply::json(R"({"veskcmd":{"CMD_ShowSponsor":1}})"));
    // Fetched before anything is posted, because a notification reaches only observers that are
    // already registered.
    auto s = store();
    auto queue = QVHttpJsonOperationManager::sharedManager()->operationQueue();
    queue->setSuspended(true);  // requests wait in the queue, so they can be counted
    // A null argument posts the notification without an object, as a sender that knows no duration
    // would.
    auto activate = [](Value seconds) {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            CMDManager::kAppActiveFromBackgroundNotification,
            seconds.isNull() ? NotificationObject() : NotificationObject::fromValue(seconds));
    };
    activate(Value(3599.0));
    activate(Value(3600.0));
    activate(Value());
    // One check covers all three: just under an hour, exactly an hour, and no duration at all.
    EXPECT_EQ(queue->operationCount(), 0u);
    // Half a second over the hour is enough, so the comparison is strictly greater than 3600.
    activate(Value(3600.5));
    EXPECT_EQ(queue->operationCount(), 1u);
    queue->setSuspended(false);
    ASSERT_TRUE(clock_.runUntil([&] { return newValues_ == 1; }));
    EXPECT_EQ(s->integerValueForCMD(CMDManager::kShowSponsor, 0), 1);
}
