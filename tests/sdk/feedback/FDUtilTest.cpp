// Groups: fixed texts and device values read from the simulated phone (screen, time zone,
// network, carrier, MAC); digests, escaping, query strings and JSON text; resizing and
// turning images upright, checked by pixel probes.
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSLog.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "sdk/feedback/FDFeedbackLog.h"
#include "sdk/feedback/FDUtil.h"
#include "tests/support/TemporaryDevice.h"

namespace {

class FDUtilTest : public ::testing::Test {
protected:
    // The simulation is static and outlives the fixture; the MAC test ends with a failing step
    // still set, which the next test would otherwise inherit.
    void TearDown() override { NetworkInterfaces::simulate({}); }
    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    void setFacts(const std::function<void(DeviceFacts&)>& change) {
        ASSERT_TRUE(DeviceFacts::update(change));
        DeviceFolder::resetSharedInstances();  // the main screen is made again from the facts
    }
    TemporaryDevice device_;
};

}  // namespace

TEST_F(FDUtilTest, FixedTextsAndDeviceValues) {
    EXPECT_EQ(FDUtil::sdkVersionString(), "2.3.1");
    EXPECT_EQ(FDUtil::protocolVersionString(), "2.0");
    EXPECT_EQ(FDUtil::sdkTypeString(), "iphone");
    EXPECT_EQ(FDUtil::osString(), "iOS");
    EXPECT_EQ(FDUtil::osVersionString(), "8.1");
    EXPECT_EQ(FDUtil::deviceModelString(), "iPhone7,2");
    EXPECT_EQ(FDUtil::languageString(), "zh-Hans");
    EXPECT_EQ(FDUtil::countryString(), "CN");
    EXPECT_EQ(FDUtil::deviceIDString(), FDUtil::sharedUDIDString());
    EXPECT_EQ(FDUtil::deviceIDString().size(), 40u);
    EXPECT_EQ(FDUtil::uuidString().size(), 36u);
    // Both sides call the function, so a value kept between calls would fail.
    EXPECT_NE(FDUtil::uuidString(), FDUtil::uuidString());
    EXPECT_EQ(FDUtil::orientationString(), "0");
    EXPECT_FALSE(FDUtil::isPad());
    EXPECT_EQ(FDUtil::returnCheck(std::nullopt), "");
    // Orientation 5 comes out as "1" where the starting device gave "0", so the text is not the
    // raw number.
    setFacts([](DeviceFacts& f) {
        f.deviceOrientation = 5;  // face up
        f.model = "iPad";
        f.preferredLanguages.clear();
    });
    EXPECT_EQ(FDUtil::orientationString(), "1");
    EXPECT_TRUE(FDUtil::isPad());
    EXPECT_EQ(FDUtil::languageString(), "");
}

TEST_F(FDUtilTest, ResolutionIsHeightFirstInPixels) {
    EXPECT_EQ(FDUtil::resolutionString(), "1334 x 750");
    // Only the size in points changes; the scale of 2 stays: 568 x 2 = 1136 and 320 x 2 = 640.
    setFacts([](DeviceFacts& f) {
        f.screenWidth = 320;
        f.screenHeight = 568;
    });
    EXPECT_EQ(FDUtil::resolutionString(), "1136 x 640");
}

TEST_F(FDUtilTest, TimeZoneHoursAreTruncatedTowardZero) {
    // The half-hour zones tell truncation from other rounding: 5.5 gives 5 where rounding would
    // give 6, and -3.5 gives -3 where flooring would give -4. Newfoundland is at -2:30 in summer,
    // so its row holds for a winter date.
    const struct {
        const char* zone;
        const char* hours;
    } cases[] = {
        {"Asia/Kolkata", "5"},       // +5:30
        {"America/St_Johns", "-3"},  // -3:30 in January
        {"Asia/Shanghai", "8"},
        {"UTC", "0"},
    };
    for (const auto& c : cases) {
        setFacts([&](DeviceFacts& f) { f.timeZone = c.zone; });
        EXPECT_EQ(FDUtil::timezoneString(), c.hours) << c.zone;
    }
}

TEST_F(FDUtilTest, AccessTypeAndCarrierFollowTheNetwork) {
    // Wi-Fi wins when both networks are there, and having neither gives empty text. The last row
    // has no Wi-Fi either, yet the machine name x86_64 alone makes the answer "WiFi".
    const struct {
        const char* name;
        bool wifi, sim;
        const char* machine;
        const char* access;
        const char* carrier;
    } cases[] = {
        {"Wi-Fi and SIM", true, true, "iPhone7,2", "WiFi", "中国移动"},
        {"cellular only", false, true, "iPhone7,2", "CellNetwork", "中国移动"},
        {"nothing", false, false, "iPhone7,2", "", ""},
        {"a simulator", false, false, "x86_64", "WiFi", ""},
    };
    for (const auto& c : cases) {
        setFacts([&](DeviceFacts& f) {
            f.wifi = c.wifi ? std::optional(DeviceFacts::WiFiNetwork{"Vesk", "a4:2b:b0:5c:1d:e7"})
                            : std::nullopt;
            // No row puts a carrier back, so the rows with a SIM come before those without.
            if (!c.sim) f.carrier.reset();
            f.machine = c.machine;
        });
        EXPECT_EQ(FDUtil::accessString(), c.access) << c.name;
        EXPECT_EQ(FDUtil::carrierString(), c.carrier) << c.name;
    }
}

TEST_F(FDUtilTest, MacAddressAndItsFailures) {
    // iOS gives apps this constant in place of the real address.
    EXPECT_EQ(FDUtil::deviceMacAddressString(), "02:00:00:00:00:00");
    setFacts([](DeviceFacts& f) { f.macAddress = "a4:2b:b0:5c:1d:e7"; });
    EXPECT_EQ(FDUtil::deviceMacAddressString(), "A4:2B:B0:5C:1D:E7");

    using Step = NetworkInterfaces::RecordStep;
    // Each row makes one step of the lookup fail: finding the interface index, asking for the
    // size, allocating the buffer, reading the data. Each failure gives no address and exactly one
    // printed line.
    const struct {
        NetworkInterfaces::Simulation simulation;
        const char* printed;
    } failures[] = {
        {{{"en0"}, false, std::nullopt}, "Error: if_nametoindex error\n"},
        {{{}, false, Step::SizeQuery}, "Error: sysctl, take 1\n"},
        {{{}, false, Step::Allocation}, "Could not allocate memory. error!\n"},
        {{{}, false, Step::DataQuery}, "Error: sysctl, take 2\n"},
    };
    for (const auto& f : failures) {
        NetworkInterfaces::simulate(f.simulation);
        // GoogleTest allows one capture of stdout at a time, so each row starts its own and ends
        // it with GetCapturedStdout below.
        testing::internal::CaptureStdout();
        EXPECT_EQ(FDUtil::deviceMacAddressString(), std::nullopt) << f.printed;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), f.printed);
    }
}

TEST_F(FDUtilTest, DigestsEscapesAndQueries) {
    EXPECT_EQ(FDUtil::md5Value("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(FDUtil::deviceIDMD5String(), FDUtil::md5Value(FDUtil::deviceIDString()));
    // A space becomes %20, not a plus sign, and / ? = & are escaped as well, so the result can
    // stand as one query value. 中 becomes its three UTF-8 bytes, E4 B8 AD.
    EXPECT_EQ(FDUtil::urlEncode("a b\"c/d?e=&中"), "a%20b%22c%2Fd%3Fe%3D%26%E4%B8%AD");
    EXPECT_EQ(FDUtil::urlDecode("a%20b%E4%B8%AD"), "a b中");
    // Two of the three bytes of 中 are not valid UTF-8, so there is no text at all instead of a
    // damaged one.
    EXPECT_EQ(FDUtil::urlDecode("%E4%B8"), std::nullopt);

    EXPECT_EQ(FDUtil::getAsQueryParams(Value::emptyDictionary()), "");
    // Fields keep the dictionary's order. The & and = inside "a&b=c d" are escaped, so they cannot
    // be taken for separators.
    EXPECT_EQ(
        FDUtil::getAsQueryParams(Value::dictionary({{"os", "iOS"}, {"n", 12}, {"q", "a&b=c d"}})),
        "os=iOS&n=12&q=a%26b%3Dc%20d");

    // The later a=4 replaces a=1, b is dropped because it has no "=", and c=2=3 keeps only the "2"
    // between its two equals signs. Values are percent-decoded.
    const Value params =
        FDUtil::URLQueryParameters(*NSURL::URLWithString("http://h/p?a=1&b&c=2=3&d=%E4%B8%AD&a=4"));
    EXPECT_EQ(params, Value::dictionary({{"a", "4"}, {"c", "2"}, {"d", "中"}}));
    EXPECT_EQ(FDUtil::URLQueryParameters(*NSURL::URLWithString("http://h/p")),
              Value::emptyDictionary());
}

TEST_F(FDUtilTest, JsonTextBothWays) {
    EXPECT_EQ(FDUtil::JSONValue("\"fragment\""), Value("fragment"));
    EXPECT_EQ(FDUtil::JSONValue("12"), Value(12));
    EXPECT_EQ(FDUtil::JSONValue("{\"data\":{\"uid\":7}}"),
              Value::dictionary({{"data", Value::dictionary({{"uid", 7}})}}));

    // The switch goes on before the bad text is parsed, so that the failure is logged, and off
    // again afterwards because it is static and would carry over into other tests.
    FDFeedbackLog::setEnabled(true);
    LogCapture log;
    EXPECT_EQ(FDUtil::JSONValue("{bad"), std::nullopt);
    FDFeedbackLog::setEnabled(false);
    EXPECT_TRUE(log.contains("FedoFeedback: json value exception -> "));

    EXPECT_EQ(FDUtil::JSONFragment(Value::dictionary({{"a", 1}})), "{\n  \"a\" : 1\n}");
    EXPECT_EQ(FDUtil::JSONRepresentation(Value("x")), "\"x\"");
}

namespace {

// A raw image of 6 x 4 pixels in four 3 x 2 blocks: red, green over blue, white.
constexpr uint32_t kQuadRed = 0xFFFF0000, kQuadGreen = 0xFF00FF00, kQuadBlue = 0xFF0000FF,
                   kQuadWhite = 0xFFFFFFFF;

std::shared_ptr<UIImage> quadrantImage(UIImageOrientation orientation) {
    std::vector<uint8_t> pixels(6 * 4 * 4);
    for (size_t y = 0; y < 4; ++y) {
        for (size_t x = 0; x < 6; ++x) {
            const uint32_t c =
                y < 2 ? (x < 3 ? kQuadRed : kQuadGreen) : (x < 3 ? kQuadBlue : kQuadWhite);
            // Pixels are packed row by row from the top, 4 bytes each without padding, blue byte
            // first. Red, 0xFFFF0000, is stored as 00 00 FF FF. Pixel (4, 1) is green and starts
            // at byte (1 * 6 + 4) * 4 = 40.
            uint8_t* p = &pixels[(y * 6 + x) * 4];
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16),
            p[3] = uint8_t(c >> 24);
        }
    }
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(6, 4, pixels, kCGImageAlphaNoneSkipFirst), 1, orientation);
}

}  // namespace

TEST_F(FDUtilTest, FixOrientationTurnsEachOrientationUpright) {
    // The four corners as a person sees the oriented picture: top left, top right,
    // bottom left, bottom right.
    const struct {
        // Orientation right, for example, turns the raw picture a quarter clockwise: the raw
        // bottom left, blue, arrives at top left, and red moves to top right.
        UIImageOrientation o;
        const char* name;
        uint32_t tl, tr, bl, br;
    } cases[] = {
        {UIImageOrientationUp, "up", kQuadRed, kQuadGreen, kQuadBlue, kQuadWhite},
        {UIImageOrientationDown, "down", kQuadWhite, kQuadBlue, kQuadGreen, kQuadRed},
        {UIImageOrientationLeft, "left", kQuadGreen, kQuadWhite, kQuadRed, kQuadBlue},
        {UIImageOrientationRight, "right", kQuadBlue, kQuadRed, kQuadWhite, kQuadGreen},
        {UIImageOrientationUpMirrored, "up mirrored", kQuadGreen, kQuadRed, kQuadWhite, kQuadBlue},
        {UIImageOrientationDownMirrored, "down mirrored", kQuadBlue, kQuadWhite, kQuadRed,
         kQuadGreen},
        {UIImageOrientationLeftMirrored, "left mirrored", kQuadRed, kQuadBlue, kQuadGreen,
         kQuadWhite},
        {UIImageOrientationRightMirrored, "right mirrored", kQuadWhite, kQuadGreen, kQuadBlue,
         kQuadRed},
    };
    for (const auto& c : cases) {
        auto source = quadrantImage(c.o);
        auto fixed = FDUtil::fixOrientation(source);
        ASSERT_TRUE(fixed) << c.name;
        if (c.o == UIImageOrientationUp) {
            // An upright image comes back as the same object; the comparison is of pointers.
            EXPECT_EQ(fixed, source);
        }
        EXPECT_EQ(fixed->imageOrientation(), UIImageOrientationUp) << c.name;
        const auto& cg = *fixed->CGImage();
        const bool sideways = c.o == UIImageOrientationLeft || c.o == UIImageOrientationRight ||
                              c.o == UIImageOrientationLeftMirrored ||
                              c.o == UIImageOrientationRightMirrored;
        // The size is asserted before the probes, since w and h place the corners.
        ASSERT_EQ(cg.width(), sideways ? 4u : 6u) << c.name;
        ASSERT_EQ(cg.height(), sideways ? 6u : 4u) << c.name;
        const size_t w = cg.width(), h = cg.height();
        EXPECT_EQ(cg.pixelAt(0, 0), c.tl) << c.name;
        EXPECT_EQ(cg.pixelAt(w - 1, 0), c.tr) << c.name;
        EXPECT_EQ(cg.pixelAt(0, h - 1), c.bl) << c.name;
        EXPECT_EQ(cg.pixelAt(w - 1, h - 1), c.br) << c.name;
    }
}

TEST_F(FDUtilTest, ResizeKeepsProportionAndLeavesDegenerateSizesAlone) {
    std::vector<uint8_t> pixels(200 * 100 * 4, 0xFF);
    auto image = UIImage::imageWithCGImage(
        CGImage::createWithPixels(200, 100, pixels, kCGImageAlphaNoneSkipFirst));

    // The height leads: 50 of 100 is a factor of 0.5, so the width becomes 200 * 0.5 = 100 and the
    // 0 given for it does not matter.
    auto proportional = FDUtil::resizeImage(image, {0, 50}, true);
    EXPECT_EQ(proportional->size(), (CGSize{100, 50}));
    EXPECT_EQ(proportional->scale(), 1);
    EXPECT_EQ(FDUtil::resizeImage(image, {30, 40}, false)->size(), (CGSize{30, 40}));
    // Without a positive height a proportional resize has no factor to work with, so the same
    // object comes back, even when a width of 50 is given.
    EXPECT_EQ(FDUtil::resizeImage(image, {0, 0}, true), image);
    EXPECT_EQ(FDUtil::resizeImage(image, {50, 0}, true), image);
    EXPECT_EQ(FDUtil::resizeImage(image, {50, -4}, true), image);
}
