// Groups: the report cipher; gzip both ways; hardware address and Wi-Fi details; JSON
// writing; the enable flag and the mid slot; the environment record; the user's day and
// version bookkeeping on the virtual clock.
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/VirtualClock.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatServiceSettings.h"
#include "sdk/lumechat/stats/LMStatSharedUDID.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Reads two digits for each byte. A single digit left at the end is ignored, so "abc" gives just
// the byte 0xab.
Data hex(std::string_view text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(
            static_cast<uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return Data(std::move(bytes));
}

// The tests run on the ordinary clock apart from the one on user days, which brings its own
// virtual clock. Each has a new device, so the flag, the mid and the environment start from their
// defaults.
class LMStatHelperTest : public ::testing::Test {
protected:
    // Several tests check log lines, so debug output is switched on. The JSON test turns it off to
    // show that its message does not depend on the switch.
    void SetUp() override { LMStatConfig::getInstance()->setDebugEnable(true); }
    // Simulated interfaces outlive a test, so the defaults are put back for the next one.
    void TearDown() override { NetworkInterfaces::simulate({}); }
    LMStatHelper& helper() { return *LMStatHelper::getInstance(); }
    TemporaryDevice device_;
};

}  // namespace

TEST_F(LMStatHelperTest, RC4MatchesThePublishedVectorAndUndoesItself) {
    // The published test vector: key "Key", plaintext "Plaintext".
    const auto previous =
        LMStatServiceSettings::setOverride(LMStatServiceSettings::kReportCipherKey, "Key");
    Data data = Data::fromString("Plaintext");
    // The data is changed in place, and nine bytes in give nine bytes out.
    LMStatHelper::ChiperRC4(data);
    EXPECT_EQ(data, hex("bbf316e8d940af0ad3"));
    // The earlier key returns before the round trip below, which therefore runs with the
    // configured key.
    LMStatServiceSettings::setOverride(LMStatServiceSettings::kReportCipherKey, previous);

    const Data body = Data::fromString(R"([{"et":2,"ky":"app"}])");
    Data ciphered = body;
    LMStatHelper::ChiperRC4(ciphered);
    EXPECT_NE(ciphered, body);
    // RC4 combines the data with a key stream by exclusive or, so the same call also deciphers.
    // This works only because each call starts the stream afresh from the key.
    LMStatHelper::ChiperRC4(ciphered);
    EXPECT_EQ(ciphered, body);
    Data empty;
    LMStatHelper::ChiperRC4(empty);
    EXPECT_TRUE(empty.empty());
}

TEST_F(LMStatHelperTest, GzipBothWays) {
    // The marker text shows whether a failed call wrote to the output.
    Data out = Data::fromString("untouched");
    // Empty input is refused with -1, and the caller's buffer keeps its content.
    EXPECT_EQ(LMStatHelper::GZip(Data(), &out), -1);
    EXPECT_EQ(out, Data::fromString("untouched"));
    ASSERT_EQ(LMStatHelper::GZip(Data{0x7a}, &out), 0);
    // zlib alone reads the stream back.
    uint8_t byte = 0;
    z_stream stream{};
    // A window setting of 31 is 15 for the largest window plus 16 for the gzip format alone, so a
    // bare zlib stream would be refused.
    ASSERT_EQ(inflateInit2(&stream, 31), Z_OK);
    // The zlib interface takes a non-const pointer by default, though inflating only reads the
    // input.
    stream.next_in = const_cast<Bytef*>(out.bytes());
    stream.avail_in = static_cast<uInt>(out.length());
    stream.next_out = &byte;
    stream.avail_out = 1;
    // There is room for exactly one byte. Reaching the stream's end therefore proves that nothing
    // follows it, and that zlib accepted the checksum and length in the trailer.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    inflateEnd(&stream);
    EXPECT_EQ(byte, 0x7a);

    Data gzip;
    ASSERT_EQ(LMStatHelper::GZip(Data::fromString(std::string(3000, 'x') + "end"), &gzip), 0);
    // Inflated, this stream is one byte over the limit, the smallest input that must be refused
    // for its size. Zeros keep the compressed form small.
    Data bomb;
    ASSERT_EQ(
        LMStatHelper::GZip(Data(std::vector<uint8_t>(LMStatHelper::kMaxGunzipBytes + 1, 0)), &bomb),
        0);
    struct Case {
        const char* name;
        Data input;
        const char* log;
    };
    // In each row inflating fails for another reason: no gzip header, a stream that stops halfway,
    // and too large a result. The first two also log a status, while the last is matched by its
    // shorter text alone.
    const Case cases[] = {
        {.name = "plain",
         .input = Data::fromString("plain text"),
         .log = "Gunzip failed with status == "},
        {.name = "truncated",
         .input = gzip.subdataWithRange(NSRange{0, gzip.length() / 2}),
         .log = "Gunzip failed with status == "},
        {.name = "bomb", .input = bomb, .log = "Gunzip failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row keeps an earlier row's message from satisfying this one.
        LogCapture log;
        Data inflated = Data::fromString("untouched");
        EXPECT_EQ(LMStatHelper::GUnzip(c.input, &inflated), -1);
        EXPECT_EQ(inflated, Data::fromString("untouched"));
        EXPECT_TRUE(log.contains(c.log));
    }
    Data inflated;
    ASSERT_EQ(LMStatHelper::GUnzip(gzip, &inflated), 0);
    EXPECT_EQ(inflated.toString(), std::string(3000, 'x') + "end");
}

TEST_F(LMStatHelperTest, HardwareAddressAndWiFiDetails) {
    EXPECT_EQ(LMStatHelper::getMacAddress(), "02:00:00:00:00:00");
    EXPECT_TRUE(LMStatHelper::isWiFiAvailable());
    EXPECT_EQ(helper().fetchSSIDInfo(), R"({"ss":"Vesk","bs":"a4:2b:b0:5c:1d:e7"})");

    // The helper reads the device's facts at each call, so leaving the network shows at once, with
    // no restart.
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.wifi.reset(); }));
    EXPECT_FALSE(LMStatHelper::isWiFiAvailable());
    // The members stay in place with fixed words, so the text keeps the same shape with or without
    // a network.
    EXPECT_EQ(helper().fetchSSIDInfo(), R"({"ss":"Not Found","bs":"Not Found"})");

    NetworkInterfaces::Simulation noWiFi;
    noWiFi.removedInterfaces = {"en0"};
    NetworkInterfaces::simulate(noWiFi);
    LogCapture log;
    // When the interface is missing, the error text itself is returned in place of an address.
    // Callers get no separate sign of failure.
    EXPECT_EQ(LMStatHelper::getMacAddress(), "if_nametoindex failure");
    EXPECT_TRUE(log.contains("Error: if_nametoindex failure"));
}

TEST_F(LMStatHelperTest, JsonRefusesWhatIsNotAnObjectAndLogsWhateverTheSwitch) {
    EXPECT_EQ(helper().getJson(Value::dictionary({{"a", 1}})), R"({"a":1})");
    LMStatConfig::getInstance()->setDebugEnable(false);
    LogCapture log;
    EXPECT_EQ(helper().getJson(Value("text")), "");
    // The whole list is compared, so this must be the only line logged; the valid dictionary above
    // was written before the capture began.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error json format"});
}

TEST_F(LMStatHelperTest, EnableFlagAndMid) {
    {
        LogCapture log;
        // A new device starts disabled, and asking logs the reason. The flag has to be set before
        // the check passes.
        EXPECT_FALSE(helper().checkLMStatEnable());
        EXPECT_TRUE(log.contains("LMStat is not enabled , because of the online config"));
    }
    helper().setLMStatEnableFlag(true);
    EXPECT_TRUE(helper().checkLMStatEnable());

    EXPECT_EQ(helper().getMid(), "0");
    helper().saveMid("");
    // An empty mid reads back as "0", just as when none was saved.
    EXPECT_EQ(helper().getMid(), "0");
    helper().saveMid("m-42");
    EXPECT_EQ(helper().getMid(), "m-42");
}

TEST_F(LMStatHelperTest, EnvironmentDescribesTheConfiguredDevice) {
    TemporaryDirectory bundle;
    // The property list is written before a device is made on this folder, so the bundle is
    // complete when the device uses it.
    ASSERT_TRUE(writeToFile(
        Value::dictionary({{"CFBundleIdentifier", "com.vesk.app"}, {"CFBundleVersion", "77"}}),
        bundle.file("Info.plist"), true));
    TemporaryDevice device(bundle.path());
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) {
        f.machine = "iPhone8,1";
        f.model = "iPhone";
        f.systemVersion = "10.3";
        f.screenWidth = 414;
        f.screenHeight = 736;
        f.screenScale = 3;
        f.timeZone = "Europe/Paris";
        f.preferredLanguages = {"fr", "en"};
    }));
    // The environment record is kept for the length of a launch, so the changed facts are sure to
    // be in it only after a restart.
    device.restart();
    const LMStatEnv& env = helper().getEnv();
    EXPECT_EQ(env.platform, "iPhone OS");
    EXPECT_EQ(env.os_version, "10.3");
    // The size is in pixels, points times scale: 414 * 3 = 1242 and 736 * 3 = 2208.
    EXPECT_EQ(env.resolution, "1242x2208");
    EXPECT_EQ(env.devicename, "iPhone8,1");
    EXPECT_EQ(env.modulename, "iPhone");
    EXPECT_EQ(env.timezone, "Europe/Paris");
    // The first of the preferred languages is taken.
    EXPECT_EQ(env.language, "fr");
    EXPECT_EQ(env.app_version, "77");
    EXPECT_EQ(env.sdk_version, "1.4.1");
    EXPECT_EQ(env.mccmnc, "");
    EXPECT_EQ(env.deviceid, LMStatSharedUDID::value());
    EXPECT_EQ(env.ifv, UIDevice::currentDevice()->identifierForVendor());
    EXPECT_EQ(env.ifa, std::nullopt);

    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.systemVersion = "5.1"; }));
    // The vendor identifier came with iOS 6, so version 5.1 has none. makeEnv() builds a new
    // record each time, which is why no restart is needed here.
    EXPECT_EQ(LMStatHelper::makeEnv().ifv, std::nullopt);

    TemporaryDirectory bare;
    ASSERT_TRUE(writeToFile(Value::dictionary({{"CFBundleIdentifier", "com.vesk.app"}}),
                            bare.file("Info.plist"), true));
    TemporaryDevice bareDevice(bare.path());
    // This bundle has an identifier but no version, and the record then holds a fixed word rather
    // than an empty text.
    EXPECT_EQ(LMStatHelper::makeEnv().app_version, "unknown");
}

namespace {

// The store's user table in memory: made on first load, counting write-backs.
class FakeUserStore : public LMStatUserStore {
public:
    // Making the first row is not counted as a write, so a new user shows zero writes unless the
    // helper stores it again. The row is tagged with the current time and thus belongs to today.
    std::optional<LMStatUser> loadUser() override {
        if (!row)
            row =
                LMStatUser{.uid = "u1",
                           .userType = 0,
                           .appVer = "1.0.0",
                           .tagTime = static_cast<uint32_t>(NSDate::date().timeIntervalSince1970)};
        return row;
    }
    void storeUser(const LMStatUser& user) override {
        row = user;
        ++writes;
    }
    std::optional<LMStatUser> row;
    int writes = 0;
};

// 2015-01-02 01:00 in Shanghai (UTC+8), the device's zone.
constexpr double kOneInTheMorning = VirtualClock::kStartWallTime + 17 * 3600;

}  // namespace

TEST_F(LMStatHelperTest, UserBecomesKnownOnANewDayAndMarksNewVersions) {
    // At this moment it is 01:00 on 2 January in Shanghai but still 17:00 on 1 January in UTC. The
    // two calendars disagree, so the rows below can tell which one is used.
    VirtualClock clock(kOneInTheMorning);
    const auto now = static_cast<uint32_t>(kOneInTheMorning);
    struct Case {
        const char* name;
        std::optional<LMStatUser> row;  // nullopt: a new user
        int32_t type;
        int writes;
    };
    // Two hours back is yesterday in Shanghai but the same day in UTC, so type 1 proves that the
    // device's zone decides. The row 365 days back has the same day and month, so the year must
    // count too. A new version on the same day adds 2 to the type: 0 becomes 2 and 1 becomes 3.
    const Case cases[] = {
        {.name = "new user", .row = std::nullopt, .type = 0, .writes = 0},
        {.name = "23:00 yesterday",
         .row = LMStatUser{.uid = "u", .userType = 0, .appVer = "1.0.0", .tagTime = now - 2 * 3600},
         .type = 1,
         .writes = 1},
        {.name = "00:30 today",
         .row = LMStatUser{.uid = "u", .userType = 0, .appVer = "1.0.0", .tagTime = now - 1800},
         .type = 0,
         .writes = 0},
        {.name = "same day a year earlier",
         .row =
             LMStatUser{.uid = "u", .userType = 0, .appVer = "1.0.0", .tagTime = now - 365 * 86400},
         .type = 1,
         .writes = 1},
        {.name = "new version, type 0",
         .row = LMStatUser{.uid = "u", .userType = 0, .appVer = "0.9", .tagTime = now - 60},
         .type = 2,
         .writes = 1},
        {.name = "new version, type 1",
         .row = LMStatUser{.uid = "u", .userType = 1, .appVer = "0.9", .tagTime = now - 60},
         .type = 3,
         .writes = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A restart between rows keeps what the helper holds from one row out of the next.
        device_.restart();
        auto store = std::make_shared<FakeUserStore>();
        store->row = c.row;
        helper().setUserStore(store);
        auto user = helper().getUser();
        // This must be a fatal check, as the user is dereferenced right after it.
        ASSERT_TRUE(user);
        EXPECT_EQ(user->userType, c.type);
        EXPECT_EQ(user->appVer, "1.0.0");
        EXPECT_EQ(store->writes, c.writes);
        if (c.writes) {
            // A write also moves the tag to the current time, even when only the version changed.
            // That is why the second call below finds the same day and the same version.
            EXPECT_EQ(store->row->tagTime, now);
        }
        // The same day again changes nothing.
        EXPECT_EQ(helper().getUser()->userType, c.type);
        EXPECT_EQ(store->writes, c.writes);
    }
}

TEST_F(LMStatHelperTest, UserIsNoneWithoutAStoreRow) {
    // No store has been set yet, and the result is no user rather than a made-up one.
    EXPECT_EQ(helper().getUser(), std::nullopt);
    class EmptyStore : public LMStatUserStore {
    public:
        std::optional<LMStatUser> loadUser() override { return std::nullopt; }
        void storeUser(const LMStatUser&) override {}
    };
    // With a store that has no row the answer is the same, so callers need not tell the two cases
    // apart.
    helper().setUserStore(std::make_shared<EmptyStore>());
    EXPECT_EQ(helper().getUser(), std::nullopt);
}
