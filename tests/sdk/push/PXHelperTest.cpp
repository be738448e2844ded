// Groups: gzip both ways (empty, tiny, damaged, over the output cap); JSON both ways;
// digests, time texts, versions and language; the keychain domain; Wi-Fi and MAC
// address from the simulated interfaces; simulator detection; the environment record.
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/push/PXHelper.h"
#include "sdk/push/PXSetting.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Inflates a gzip stream with zlib alone; nullopt when zlib refuses it.
std::optional<std::string> zlibGunzip(const Data& gzip) {
    // Value initialization leaves zalloc, zfree and opaque null, which tells zlib to use its own
    // allocator.
    z_stream stream{};
    // 31 is 15 for the largest window plus 16 for the gzip wrapper alone, so a stream with zlib's
    // own header is refused as damaged.
    if (inflateInit2(&stream, 31) != Z_OK) return std::nullopt;
    // One fixed buffer of 65,536 bytes is enough because the longest text passed in is 20,000
    // bytes. A longer result would not fit, and inflate would end without Z_STREAM_END, giving
    // nullopt.
    std::string out(1 << 16, '\0');
    stream.next_in = const_cast<Bytef*>(gzip.bytes());
    stream.avail_in = static_cast<uInt>(gzip.length());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH the whole stream is read in one call. Z_STREAM_END comes back only when the
    // checksum and length in the gzip trailer match too, so it vouches for the content as well as
    // the format.
    const int status = inflate(&stream, Z_FINISH);
    // Cuts the buffer to the bytes really written; otherwise the padding zeros would make a
    // comparison with the source text fail.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

// Base of the helper tests. Each test gets its own simulated device, and state set through static
// calls is put back in TearDown.
class PXHelperTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        PXSetting::getInstance()->enableDebug(true);
    }
    void TearDown() override {
        // The simulation is set through a static call and so outlives the fixture object. An empty
        // one here keeps a removed en0 or a failing step from reaching the next test.
        NetworkInterfaces::simulate({});
        VirtualTimeTest::TearDown();
    }
    PXHelper& helper() { return *PXHelper::getInstance(); }

    // As a member it exists before SetUp runs and is destroyed after TearDown, so both work
    // against the simulated device.
    TemporaryDevice device_;
};

}  // namespace

TEST_F(PXHelperTest, GzipRefusesNothingAndIsReadBackByZlib) {
    // A marker value: if a refused call cleared or partly wrote its output, the comparison below
    // would show it.
    Data out = Data::fromString("untouched");
    EXPECT_EQ(PXHelper::GZip(Data(), &out), -1);
    EXPECT_EQ(out, Data::fromString("untouched"));
    EXPECT_EQ(PXHelper::GZip(Data::fromString("x"), nullptr), -1);

    // The two ends of the range: a single byte, where the gzip wrapper outweighs the content, and
    // 20,000 equal bytes, which unpack to far more than the compressed input and so need a growing
    // output.
    for (const std::string& text : {std::string("x"), std::string(20000, 'q')}) {
        SCOPED_TRACE(text.size());
        ASSERT_EQ(PXHelper::GZip(Data::fromString(text), &out), 0);
        EXPECT_EQ(out.bytes()[0], 0x1f);  // a gzip wrapper, not zlib's
        // Checked with zlib before GUnzip, because an error shared by GZip and GUnzip would cancel
        // out in a plain round trip.
        EXPECT_EQ(zlibGunzip(out), text);
        Data back;
        ASSERT_EQ(PXHelper::GUnzip(out, &back), 0);
        EXPECT_EQ(back.toString(), text);
    }
}

TEST_F(PXHelperTest, GunzipFailsOnDamageWithItsLog) {
    Data gzip;
    ASSERT_EQ(PXHelper::GZip(Data::fromString(std::string(5000, 'a') + "tail"), &gzip), 0);
    struct Case {
        const char* name;
        Data input;
        const char* log;
    };
    // Plain text already fails at the header, so its status is fixed: -3 is zlib's Z_DATA_ERROR.
    // Cutting 6 bytes from the 8-byte gzip trailer leaves half of the checksum, so the data is
    // whole but the stream never ends. A null log means that the log is not checked.
    const Case cases[] = {
        {.name = "plain text",
         .input = Data::fromString("not compressed at all"),
         .log = "Gunzip failed with status == -3"},
        {.name = "truncated",
         .input = gzip.subdataWithRange(NSRange{0, gzip.length() - 6}),
         .log = "Gunzip failed with status"},
        // Half of one byte is nothing: growth must still move on.
        {.name = "one byte", .input = Data{0x1f}, .log = "Gunzip failed with status"},
        {.name = "empty", .input = Data(), .log = nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a message logged by an earlier case cannot satisfy this
        // one.
        LogCapture log;
        Data out = Data::fromString("untouched");
        EXPECT_EQ(PXHelper::GUnzip(c.input, &out), -1);
        EXPECT_EQ(out, Data::fromString("untouched"));
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
    }
}

TEST_F(PXHelperTest, GunzipStopsAtTheOutputCap) {
    // 17 MiB of zeros compress to a few kilobytes.
    Data bomb;
    ASSERT_EQ(PXHelper::GZip(Data(std::vector<uint8_t>(17u << 20, 0)), &bomb), 0);
    // Shows that the packed input is small, so the refusal below is due to the size of the output
    // and not of the input.
    ASSERT_LT(bomb.length(), 64u * 1024);
    LogCapture log;
    Data out;
    EXPECT_EQ(PXHelper::GUnzip(bomb, &out), -1);
    // Output unpacked before the cap was hit must not be handed to the caller.
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.contains("Gunzip failed"));

    // Exactly the cap is still allowed.
    Data full;
    // The limit itself is included: this pins the comparison at the boundary, where being off by
    // one would refuse a valid message.
    ASSERT_EQ(PXHelper::GZip(Data(std::vector<uint8_t>(PXHelper::kMaxGunzipBytes, 7)), &full), 0);
    ASSERT_EQ(PXHelper::GUnzip(full, &out), 0);
    EXPECT_EQ(out.length(), PXHelper::kMaxGunzipBytes);
}

TEST_F(PXHelperTest, JsonBothWays) {
    EXPECT_EQ(helper().getJson(Value::dictionary({})), "{}");
    // The text is compared as a whole, so keys must come out in the order given, "st" before "a",
    // and without spaces.
    EXPECT_EQ(helper().getJson(Value::dictionary({{"st", 0}, {"a", Value::array({1, "b"})}})),
              R"({"st":0,"a":[1,"b"]})");
    {
        LogCapture log;
        // A bare string is not accepted at the top level. The failure is an empty text plus a log
        // line, not a null result.
        EXPECT_EQ(helper().getJson(Value("a string")), "");
        EXPECT_TRUE(log.contains("error json format"));
    }

    struct Case {
        const char* name;
        const char* text;
        std::optional<Value> object;
        const char* log;  // nullptr: nothing logged
    };
    // Three outcomes are told apart: a container is returned and logged by its kind, a bare value
    // such as 42 is refused with a log line, and text that does not parse is refused silently.
    const Case cases[] = {
        {.name = "object",
         .text = R"({"st":1})",
         .object = Value::dictionary({{"st", 1}}),
         .log = "Dersialized JSON Dictionary"},
        {.name = "array",
         .text = "[1,2]",
         .object = Value::array({1, 2}),
         .log = "Dersialized JSON Array"},
        {.name = "fragment",
         .text = "42",
         .object = std::nullopt,
         .log = "An error happened while deserializing the JSON data."},
        {.name = "not JSON", .text = "{st:", .object = std::nullopt, .log = nullptr},
        {.name = "empty", .text = "", .object = std::nullopt, .log = nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(helper().json2Obj(c.text), c.object);
        // Stricter than the gunzip cases: a null log here demands that nothing at all was logged.
        if (c.log)
            EXPECT_TRUE(log.contains(c.log));
        else
            EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(PXHelperTest, DigestsTimesVersionsAndLanguage) {
    EXPECT_EQ(helper().md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The view is 7 bytes long with a zero byte after "abc". The digest equals that of "abc", so
    // hashing stops at the first zero byte.
    EXPECT_EQ(helper().md5(std::string_view("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
    // These two bytes are not valid UTF-8, and such text has no digest.
    EXPECT_EQ(helper().md5("\xff\xfe"), std::nullopt);

    // The device's zone is Asia/Shanghai, 8 hours ahead of UTC; the clock starts at
    // 2015-01-01 00:00:00 UTC.
    EXPECT_EQ(helper().getCurrentTime(), "2015-01-01 08:00:00");
    // The text names no zone, so it has to be read in the same zone that getCurrentTime writes:
    // 08:00 in Shanghai is 00:00 UTC, the start of the clock.
    const auto parsed = helper().strToTime("2015-01-01 08:00:00");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->timeIntervalSince1970, VirtualClock::kStartWallTime);
    EXPECT_EQ(helper().strToTime("yesterday"), std::nullopt);

    const NSDate start = NSDate::date();
    // The fraction is dropped toward zero in both directions: 90.7 gives 90 and -90.7 gives -90,
    // where rounding down would give -91.
    EXPECT_EQ(helper().secondsBetweenTimes(start, start.dateByAddingTimeInterval(90.7)), 90);
    EXPECT_EQ(helper().secondsBetweenTimes(start.dateByAddingTimeInterval(90.7), start), -90);

    EXPECT_EQ(helper().getAppVersion(), "1.0.0");
    EXPECT_EQ(helper().getLanguage(), "zh-Hans");
    // The first entry of the preference list wins, and it is read at the time of the call, with no
    // restart in between.
    NSUserDefaults::standardUserDefaults()->setObject(Value::array({"fr", "en"}), "AppleLanguages");
    EXPECT_EQ(helper().getLanguage(), "fr");
}

TEST_F(PXHelperTest, VersionAndCompanyDomainComeFromTheBundle) {
    struct Case {
        const char* name;
        Value info;
        std::string version;
        std::optional<std::string> domain;
    };
    // The short version goes before the build version, and "unknown" stands in when both are
    // missing. The domain is the identifier without its last component. In "vesk.vesk" only the
    // last one may go, so removing it by text search instead of by position would give a wrong
    // result.
    const Case cases[] = {
        {.name = "three components",
         .info = Value::dictionary({{"CFBundleIdentifier", "com.example.app"},
                                    {"CFBundleShortVersionString", "2.1"},
                                    {"CFBundleVersion", "77"}}),
         .version = "2.1",
         .domain = "com.example"},
        {.name = "two equal components",
         .info =
             Value::dictionary({{"CFBundleIdentifier", "vesk.vesk"}, {"CFBundleVersion", "77"}}),
         .version = "77",
         .domain = "vesk"},
        {.name = "no dot",
         .info = Value::dictionary({{"CFBundleIdentifier", "vesk"}}),
         .version = "unknown",
         .domain = "vesk"},
        {.name = "no identifier",
         .info = Value::dictionary({}),
         .version = "unknown",
         .domain = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory bundle;
        ASSERT_TRUE(writeToFile(c.info, bundle.file("Info.plist"), true));
        // Built after the plist is on disk. It is declared after the directory, so it is destroyed
        // first and does not outlive the files it points to.
        TemporaryDevice device(bundle.path());
        EXPECT_EQ(helper().getAppVersion(), c.version);
        EXPECT_EQ(helper().getCompanyDomain(), c.domain);
    }
}

TEST_F(PXHelperTest, WiFiAndHardwareAddressFollowTheInterfaces) {
    EXPECT_TRUE(PXHelper::isWiFiAvailable());
    // iOS hands apps this fixed address in place of the real hardware address.
    EXPECT_EQ(PXHelper::getMacAddress(), "02:00:00:00:00:00");
    EXPECT_EQ(helper().fetchSSIDInfo(),
              Value::dictionary({{"SSID", "Vesk"}, {"BSSID", "a4:2b:b0:5c:1d:e7"}}));

    // Without Wi-Fi the dictionary keeps both keys and carries "Not Found" in each, so a reader of
    // either key still gets a text.
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.wifi.reset(); }));
    EXPECT_FALSE(PXHelper::isWiFiAvailable());
    EXPECT_EQ(helper().fetchSSIDInfo(),
              Value::dictionary({{"SSID", "Not Found"}, {"BSSID", "Not Found"}}));

    struct Case {
        const char* name;
        NetworkInterfaces::Simulation simulation;
        std::string text;
    };
    // Each simulation breaks one step of the address lookup: finding the index of en0, allocating
    // the buffer, or reading the record into it.
    NetworkInterfaces::Simulation noWiFi, allocation, message, unreadable;
    noWiFi.removedInterfaces = {"en0"};
    allocation.failingRecordStep = NetworkInterfaces::RecordStep::Allocation;
    message.failingRecordStep = NetworkInterfaces::RecordStep::DataQuery;
    unreadable.addressListUnreadable = true;
    const Case cases[] = {
        {.name = "no en0", .simulation = noWiFi, .text = "if_nametoindex failure"},
        {.name = "no buffer", .simulation = allocation, .text = "buffer allocation failure"},
        {.name = "no record", .simulation = message, .text = "sysctl msgBuffer failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkInterfaces::simulate(c.simulation);
        LogCapture log;
        // The error text is returned in the place of the address, so the result is a string on
        // these paths too.
        EXPECT_EQ(PXHelper::getMacAddress(), c.text);
        EXPECT_TRUE(log.contains("Error: " + c.text));
    }
    NetworkInterfaces::simulate(unreadable);
    EXPECT_FALSE(PXHelper::isWiFiAvailable());
}

TEST_F(PXHelperTest, SimulatorIsTheSimulatedMachinesName) {
    for (const char* machine : {"iPhone7,2", "x86_64", "i386", "i586", "arm64"}) {
        SCOPED_TRACE(machine);
        // The machine name is changed without a restart, so both calls below have to read it
        // afresh.
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.machine = machine; }));
        EXPECT_EQ(helper().DeviceTypeName(), machine);
        // Comparing the const char* directly would compare addresses; std::string makes == compare
        // the characters.
        const std::string name = machine;
        EXPECT_EQ(helper().IsSimulatorDevice(),
                  name == "x86_64" || name == "i386" || name == "i586");
    }
}

TEST_F(PXHelperTest, EnvironmentDescribesTheSimulatedDevice) {
    const PXEnv& env = helper().getEnv();
    EXPECT_EQ(env.platform, "iPhone OS");
    EXPECT_EQ(env.os_version, "8.1");
    EXPECT_EQ(env.language, "zh-Hans");
    // Pixels, not points: 375 by 667 points at scale 2. At scale 3, set further down, the same
    // screen gives 1125x2001.
    EXPECT_EQ(env.resolution, "750x1334");
    // The mobile country code 460 followed by the network code 00.
    EXPECT_EQ(env.mccmnc, "46000");
    EXPECT_EQ(env.timezone, "Asia/Shanghai");
    EXPECT_EQ(env.app_name, "com.vesk.app");
    EXPECT_EQ(env.app_version, "1.0.0");
    EXPECT_EQ(env.sdk_version, "2.4.6");
    EXPECT_EQ(env.devicename, "iPhone7,2");
    EXPECT_EQ(env.modulename, "iPhone");
    EXPECT_EQ(env.ifa, std::nullopt);
    EXPECT_EQ(env.ifv, UIDevice::currentDevice()->identifierForVendor());

    // Before system 6.0 there is no vendor identifier; 10.0 is above 6.0, numerically.
    for (const auto& [version, hasIfv] : {std::pair{"5.1.1", false}, std::pair{"10.0", true}}) {
        SCOPED_TRACE(version);
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by its bare name.
        ASSERT_TRUE(DeviceFacts::update([&, version = version](DeviceFacts& f) {
            f.systemVersion = version;
            f.carrier.reset();
            f.screenScale = 3;
        }));
        // The facts are changed first, then the device restarts, and only then is the record
        // fetched again. The env reference taken above is not used after this point.
        device_.restart();
        const PXEnv& fresh = helper().getEnv();
        // Compared as text, "10.0" would sort below "6.0" and lose its identifier.
        EXPECT_EQ(fresh.ifv.has_value(), hasIfv);
        // Without a carrier the field is an empty text.
        EXPECT_EQ(fresh.mccmnc, "");
        EXPECT_EQ(fresh.resolution, "1125x2001");
    }
}
