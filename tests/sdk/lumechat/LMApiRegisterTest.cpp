// Registration on the kit's pasteboards, with a bundle folder each test makes (information
// dictionary, icon files). Groups: the record (keys and values, registering again, the
// description's bounds, the icon table, the name fallback); the shared pasteboard (other
// apps' records, an unreadable item, no app id); the statistics bridge (the prefixed key,
// the background event, its log lines) against a loopback statistics service.
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "sdk/lumechat/LMApiRegister.h"
#include "sdk/lumechat/LMStatBridge.h"
#include "sdk/lumechat/LumechatApiUtil.h"
#include "sdk/lumechat/stats/LMStat.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDispatcher.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatSession.h"
#include "sdk/lumechat/stats/LMStatStore.h"
#include "shell/peers/LumechatPeerApp.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Used as the record's key on the pasteboard and, behind the prefix "ILMOP", as the statistics
// key.
constexpr const char* kRegisterAppID = "lm3a9d1c";

// Both names are present and differ, so a test can tell that the display name was chosen over the
// bundle name. The icon list holds one name for each screen scale.
Value standardInfo() {
    return Value::dictionary(
        {{"CFBundleIdentifier", "com.vesk.test"},
         {"CFBundleDisplayName", "字句"},
         {"CFBundleName", "Vesk"},
         {"CFBundleIconFiles", Value::array({Value("Icon.png"), Value("Icon@2x.png")})}});
}

// A simulated phone whose main bundle is a folder of the test's: the information
// dictionary and the named files (name → bytes), at the screen scale given.
class RegisterPhone {
public:
    // The initializer list does the work in order: the folder exists first, writeBundle fills it
    // and answers its path, and only then is the device built on that path. The device therefore
    // never sees a bundle without its Info.plist.
    RegisterPhone(const Value& info, const std::vector<std::pair<std::string, std::string>>& files,
                  double scale = 2)
        : bundle_(writeBundle(folder_, info, files)), device_(bundle_) {
        // Runs in the body, when the temporary device is already in place, so the scale is set on
        // that device's facts.
        EXPECT_TRUE(DeviceFacts::update([scale](DeviceFacts& f) { f.screenScale = scale; }));
    }

private:
    // Static because it runs while the object is still under construction; it gets the folder as
    // an argument and touches no member.
    static std::string writeBundle(const TemporaryDirectory& folder, const Value& info,
                                   const std::vector<std::pair<std::string, std::string>>& files) {
        const auto plist = NSPropertyListSerialization::dataWithPropertyList(
            info, NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0);
        // The function returns a value, so gtest's ASSERT macros cannot be used here; a failed
        // write is recorded as a failure and the test runs on.
        EXPECT_TRUE(plist && writeToFile(*plist, folder.file("Info.plist"), true));
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(writeToFile(Data::fromString(bytes), folder.file(name), true));
        return folder.path();
    }
    // The declaration order is the construction order and must stay as it is: bundle_ is computed
    // from folder_, and device_ takes bundle_. Destruction goes the other way, so the device is
    // gone before its folder is.
    TemporaryDirectory folder_;
    std::string bundle_;
    TemporaryDevice device_;
};

// The bytes are no images, only two different texts, so the icon stored in a record tells which
// file was read.
const std::vector<std::pair<std::string, std::string>> kIcons = {{"Icon.png", "icon-1x"},
                                                                 {"Icon@2x.png", "icon-2x"}};

// Runs registration on virtual time and a simulated cellular connection. The static helpers read
// back what registration left on the pasteboard, and drainStatistics waits for the statistics work
// that registration starts in the background.
class LMApiRegisterTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // Reachable over the cellular network, whatever the machine running the tests has;
        // TearDown removes the simulated flags again.
        SCNetworkReachability::setSimulatedFlags(static_cast<SCNetworkReachabilityFlags>(
            kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN));
    }
    void TearDown() override {
        // Comes first so that queued statistics work finishes while the simulated network and the
        // virtual clock are still there.
        drainStatistics();
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }
    // An empty block run with sync returns only after the blocks queued before it on a serial
    // queue. Work on one of the three queues can put new work on another, so one round is not
    // enough and the whole chain is waited for four times.
    static void drainStatistics() {
        for (int pass = 0; pass < 4; ++pass) {
            // The session's queue is asked for only once a session has started, so the drain also
            // works for a test that never starts one, such as the one without an app id.
            if (LMStatSession::isStarted()) LMStat::getInstance()->getTaskQueue()->sync([] {});
            LMStatStore::getInstance()->taskQueue()->sync([] {});
            LMStatDispatcher::getInstance()->taskQueue()->sync([] {});
        }
    }
    // The records on the registration pasteboard.
    static Value registered() {
        // A missing or undecodable pasteboard becomes a plain null Value, so callers can look up
        // keys without checking first.
        return LumechatPeerApp::decodedContent(LMApiRegister::kPasteboardName).value_or(Value());
    }
    // Answers a copy, because the found pointer leads into the local dictionary, which is gone on
    // return. An unknown id gives a null Value.
    static Value record(const char* appID = kRegisterAppID) {
        const Value all = registered();
        const Value* found = all.find(appID);
        return found ? *found : Value();
    }
    static std::string text(const Value& record, const char* key) {
        const Value* value = record.find(key);
        if (!value) return "<none>";
        return value->isData() ? value->asData().toString() : value->stringValue();
    }
    // Whole seconds of the virtual clock as decimal text, the form in which the record holds its
    // launch times. The clock moves only when told, so a value taken after a registration still
    // matches it.
    std::string now() const { return std::to_string(static_cast<uint32_t>(clock_.wallTime())); }
};

// The events a loopback statistics service received, deciphered.
class StatReports {
public:
    // Points the statistics at the loopback server, so it has to be created before the
    // registration whose reports are to be read.
    StatReports() { LMStatConfig::getInstance()->setStatReportURL(server_.url("/mstat/report")); }
    // Undoes the sender's steps in reverse: first the cipher, then the compression, then the JSON.
    // It goes through all requests received so far, so counts add up over a test.
    std::vector<Value> events() const {
        std::vector<Value> events;
        for (const auto& request : server_.requests()) {
            Data body = Data::fromString(request.body);
            // RC4 is symmetric, so the call that enciphers also deciphers; it works on the body in
            // place.
            LMStatHelper::ChiperRC4(body);
            if (request.header("Content-Encoding").find("gzip") != std::string::npos) {
                Data inflated;
                // The compressed stream begins after the first four bytes. The length is checked
                // first, because subtracting 4 from a shorter length would not give a valid size.
                // A body that does not inflate is skipped.
                if (body.length() < 4 ||
                    LMStatHelper::GUnzip(Data(body.bytes() + 4, body.length() - 4), &inflated) != 0)
                    continue;
                body = inflated;
            }
            // A body that is not a JSON array adds nothing and raises no failure here, so the
            // tests have to check how many events they got.
            const auto array = NSJSONSerialization::JSONObjectWithData(body, 0, nullptr);
            if (array && array->isArray())
                for (const Value& event : array->asArray()) events.push_back(event);
        }
        return events;
    }
    // Matches on the event's "ei" value; events without that key are passed over.
    std::vector<Value> eventsWithId(const char* id) const {
        std::vector<Value> found;
        for (const Value& event : events())
            if (const Value* ei = event.find("ei"); ei && ei->stringValue() == id)
                found.push_back(event);
        return found;
    }

private:
    RawHTTPServer server_;
};

}  // namespace

TEST_F(LMApiRegisterTest, RecordDescribesTheApplication) {
    RegisterPhone phone(standardInfo(), kIcons);
    ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID, "写字的地方"));
    const Value mine = record();
    ASSERT_TRUE(mine.isDictionary()) << registered().description();
    EXPECT_EQ(text(mine, "appID"), kRegisterAppID);
    EXPECT_EQ(text(mine, "appIdentifier"), "com.vesk.test");
    EXPECT_EQ(text(mine, "appName"), "字句");
    // The screen scale is 2 by default, so the @2x file is the one stored.
    EXPECT_EQ(text(mine, "appIcon"), "icon-2x");
    EXPECT_EQ(text(mine, "firstLaunchTime"), now());
    EXPECT_EQ(text(mine, "laststLaunchTime"), now());
    EXPECT_EQ(text(mine, "appDescriptionSDK"), "写字的地方");
    // Seven keys are checked above, so this count shows that the record holds nothing else.
    EXPECT_EQ(mine.asDictionary().size(), 7u);
    // The false asks for the pasteboard without creating it, so the check looks at the one
    // registration made. It has to be persistent for the record to outlast the application.
    EXPECT_TRUE(
        UIPasteboard::pasteboardWithName(LMApiRegister::kPasteboardName, false)->persistent());
}

TEST_F(LMApiRegisterTest, RegisteringAgainKeepsTheFirstTimeAndRebuildsTheRest) {
    RegisterPhone phone(standardInfo(), kIcons);
    ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID, "first"));
    // Taken before the clock moves; afterwards now() no longer gives the first registration's
    // time.
    const std::string first = now();
    clock_.advanceBy(3600);
    // Registers without a description this time, so a description left over from the first record
    // would show below.
    ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID));
    EXPECT_EQ(text(record(), "firstLaunchTime"), first);
    EXPECT_EQ(text(record(), "laststLaunchTime"), now());
    // Guards the checks above: if the clock had not moved, both launch times would be equal and
    // prove nothing.
    EXPECT_NE(now(), first);
    EXPECT_EQ(text(record(), "appDescriptionSDK"), "<none>");  // the record was rebuilt
}

TEST_F(LMApiRegisterTest, DescriptionIsKeptFromOneTo1024Units) {
    struct Case {
        const char* name;
        std::string description;
        bool kept;
    };
    // The limit counts UTF-16 units, not bytes or characters. 512 emoji take two units each, so
    // 1024 units, and are kept although they fill 2048 bytes in UTF-8. At 1025 units the text is
    // left out whole instead of being cut, and registration still succeeds.
    const Case cases[] = {
        {"1024 units in surrogate pairs",
         [] {
             std::string s;
             for (int i = 0; i < 512; ++i) s += "😀";
             return s;
         }(),
         true},
        {"1024 units", std::string(1024, 'd'), true},
        {"1025 units", std::string(1025, 'd'), false},
        {"one unit", "d", true},
        {"empty", "", false},
    };
    RegisterPhone phone(standardInfo(), kIcons);
    // The cases share one pasteboard, so each registration meets the record of the case before. A
    // refused text after a kept one therefore also shows that the old description does not linger.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID, c.description));
        EXPECT_EQ(text(record(), "appDescriptionSDK"), c.kept ? c.description : "<none>");
    }
}

TEST_F(LMApiRegisterTest, IconFileFollowsTheScreenAndTheInformation) {
    struct Case {
        const char* name;
        // Unset leaves the key out of the information dictionary, which is a different case from
        // an empty list.
        std::optional<Value> iconFiles;
        std::optional<std::string> iconFile;
        double scale;
        std::vector<std::pair<std::string, std::string>> files;
        const char* icon;
    };
    const Value both = Value::array({Value("Icon.png"), Value("Icon@2x.png")});
    const Case cases[] = {
        {"list on 2x", both, std::nullopt, 2, kIcons, "icon-2x"},
        {"list on 1x", both, std::nullopt, 1, kIcons, "icon-1x"},
        {"only a 2x name on 1x: the last name", Value::array({Value("Icon@2x.png")}), std::nullopt,
         1, kIcons, "icon-2x"},
        {"single file", std::nullopt, "Single.png", 2, {{"Single.png", "single"}}, "single"},
        {"none at all on 2x", std::nullopt, std::nullopt, 2, kIcons, "icon-2x"},
        {"none at all on 1x", std::nullopt, std::nullopt, 1, kIcons, "icon-1x"},
        {"empty list on 2x", Value::array({}), std::nullopt, 2, kIcons, "icon-2x"},
        {"chosen file unreadable: Icon.png", Value::array({Value("Gone@2x.png")}), std::nullopt, 2,
         kIcons, "icon-1x"},
        {"nothing readable", Value::array({Value("Gone@2x.png")}), std::nullopt, 2, {}, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value info =
            Value::dictionary({{"CFBundleIdentifier", "com.vesk.test"}, {"CFBundleName", "Vesk"}});
        if (c.iconFiles) info.set("CFBundleIconFiles", *c.iconFiles);
        if (c.iconFile) info.set("CFBundleIconFile", *c.iconFile);
        // A new phone for each case, because the bundle's files and the scale belong to it.
        RegisterPhone phone(info, c.files, c.scale);
        ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID));
        EXPECT_EQ(text(record(), "appIcon"), c.icon);
        // The statistics started by this case must finish before the phone, its bundle folder and
        // its device are destroyed at the end of the round.
        drainStatistics();
    }
}

TEST_F(LMApiRegisterTest, NameFallsBackToTheBundleName) {
    struct Case {
        const char* name;
        Value info;
        const char* appName;
    };
    // An empty display name counts as none. With neither name the key is left out, and
    // registration still succeeds.
    const Case cases[] = {
        {"display name",
         Value::dictionary({{"CFBundleDisplayName", "字句"}, {"CFBundleName", "Vesk"}}), "字句"},
        {"empty display name",
         Value::dictionary({{"CFBundleDisplayName", ""}, {"CFBundleName", "Vesk"}}), "Vesk"},
        {"no display name", Value::dictionary({{"CFBundleName", "Vesk"}}), "Vesk"},
        {"neither", Value::dictionary({{"CFBundleVersion", "1"}}), "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterPhone phone(c.info, kIcons);
        ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID));
        EXPECT_EQ(text(record(), "appName"), c.appName);
        // None of these dictionaries has a bundle identifier, so its key must be absent and not an
        // empty text.
        EXPECT_EQ(text(record(), "appIdentifier"), "<none>");
        drainStatistics();
    }
}

TEST_F(LMApiRegisterTest, OtherAppsRecordsStayAndAnUnreadableItemIsReplaced) {
    RegisterPhone phone(standardInfo(), kIcons);
    // Carries a nested "extra" key that registration never writes itself, to show that foreign
    // records pass through unread and unchanged.
    const Value other = Value::dictionary({{"appID", "lm77f002"},
                                           {"appName", "别的"},
                                           {"firstLaunchTime", "12"},
                                           {"extra", Value::array({Value(1), Value(2)})}});
    LumechatPeerApp::setContent(
        LMApiRegister::kPasteboardName,
        *LumechatApiUtil::dataFromPropertyList(Value::dictionary({{"lm77f002", other}})));
    ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID));
    // The description covers the nested array too, so one comparison checks the whole foreign
    // record.
    EXPECT_EQ(registered().find("lm77f002")->description(), other.description());
    EXPECT_TRUE(record().isDictionary());

    struct Case {
        const char* name;
        Data content;
    };
    // The first content starts like a binary property list but cannot be parsed. The second parses
    // but is an array, where a dictionary of records is needed. Both are treated as if nothing
    // were there.
    const Case unreadable[] = {
        {"not a property list", Data::fromString("bplist00 garbage")},
        {"an array", *LumechatApiUtil::dataFromPropertyList(Value::array({Value("x")}))},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.name);
        LumechatPeerApp::setContent(LMApiRegister::kPasteboardName, c.content);
        ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID));
        // One entry: registration began with a fresh dictionary holding only its own record.
        EXPECT_EQ(registered().asDictionary().size(), 1u);
        EXPECT_EQ(text(record(), "appID"), kRegisterAppID);
    }
}

TEST_F(LMApiRegisterTest, NoAppIdAnswersNoAndTouchesNothing) {
    RegisterPhone phone(standardInfo(), kIcons);
    EXPECT_FALSE(LMApiRegister::registerApp(""));
    // Looked up without creating, or the check itself would make the pasteboard it wants to find
    // absent.
    EXPECT_EQ(UIPasteboard::pasteboardWithName(LMApiRegister::kPasteboardName, false), nullptr);
    EXPECT_FALSE(LMStatSession::isStarted());
    // No observer either: the empty id is turned away before the statistics bridge starts
    // listening for the background notification.
    EXPECT_EQ(NSNotificationCenter::defaultCenter()->observerCount(), 0u);
}

TEST_F(LMApiRegisterTest, RegistrationStartsStatisticsUnderThePrefixedKey) {
    RegisterPhone phone(standardInfo(), kIcons);
    StatReports reports;
    ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID));
    EXPECT_TRUE(LMStatSession::isStarted());
    // The configuration and the bridge each keep the key, and both must hold the prefixed form,
    // not the bare id.
    EXPECT_EQ(LMStatConfig::getInstance()->appkey(), "ILMOPlm3a9d1c");
    EXPECT_EQ(LMStatBridge::getInstance()->appkey(), "ILMOPlm3a9d1c");

    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIApplicationDidEnterBackgroundNotification);
    // The event travels through the statistics queues before it reaches the server, so reading the
    // reports without this wait could find none.
    drainStatistics();
    const auto background = reports.eventsWithId("onBackground_LM");
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0].find("ky")->stringValue(), "ILMOPlm3a9d1c");
    EXPECT_EQ(background[0].find("et")->stringValue(), "1000");

    // A second registration starts again with the same key, and observes once more.
    ASSERT_TRUE(LMApiRegister::registerApp(kRegisterAppID));
    // The configuration appends the key with "|" and does not replace it, even when it is the same
    // one.
    EXPECT_EQ(LMStatConfig::getInstance()->appkey(), "ILMOPlm3a9d1c|ILMOPlm3a9d1c");
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIApplicationDidEnterBackgroundNotification);
    drainStatistics();
    // The count includes the event from the first notification. The second notification reaches
    // two observers, so the total is 1 + 2 = 3.
    EXPECT_EQ(reports.eventsWithId("onBackground_LM").size(), 3u);
}

// A folder stands where the registration pasteboard's file goes: nothing can be written
// there, yet the statistics start.
TEST_F(LMApiRegisterTest, StatisticsStartAlsoWhenThePasteboardCannotBeWritten) {
    RegisterPhone phone(standardInfo(), kIcons);
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(
        UIPasteboard::pathForName(LMApiRegister::kPasteboardName), true));
    // The answer reflects the pasteboard write. Unlike the empty id, which starts nothing, a no
    // here still leaves a running session, so callers cannot take it to mean that nothing
    // happened.
    EXPECT_FALSE(LMApiRegister::registerApp(kRegisterAppID));
    EXPECT_TRUE(LMStatSession::isStarted());
    EXPECT_EQ(LMStatConfig::getInstance()->appkey(), "ILMOPlm3a9d1c");
}

TEST_F(LMApiRegisterTest, BridgeLogsOnlyWhenDebuggingButAlwaysWarnsOfNoKey) {
    RegisterPhone phone(standardInfo(), kIcons);
    struct Case {
        bool debug;
        const char* line;
        bool written;
    };
    // The first two rows expect the same line with debugging off and on, so only the switch can
    // make the difference. The last row uses just the start of the line, so no key at all may be
    // logged after it.
    const Case cases[] = {
        {false, "LMappkey:ILMOPlm3a9d1c", false},
        {true, "LMappkey:ILMOPlm3a9d1c", true},
        {true, "LMStatBridge appkey :ILMOPlm3a9d1c", true},
        {true, "instance obj :<LMStatBridge: ", true},
        {true, "onBackground appkey :ILMOPlm3a9d1c", true},
        {false, "onBackground appkey :", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LMStatConfig::getInstance()->setDebugEnable(c.debug);
        // A new capture for each round, so a line written in an earlier round cannot satisfy this
        // one.
        LogCapture log;
        // Takes the bare id; the bridge adds the prefix itself, which is why the expected lines
        // show it.
        LMStatBridge::startWithAppkey(kRegisterAppID);
        LMStatBridge::onBackground();
        EXPECT_EQ(log.contains(c.line), c.written);
    }
    // Switched off before the last check, so the warning below cannot come from debug logging. It
    // also leaves the setting off for what runs next.
    LMStatConfig::getInstance()->setDebugEnable(false);
    LogCapture log;
    // An empty id is not turned into a bare prefix: the answer is no key at all, together with the
    // warning.
    EXPECT_EQ(LMStatBridge::ConvertLMappkey(""), std::nullopt);
    EXPECT_TRUE(log.contains("[WARN]appkey is nil"));
}
