// The library's small utilities.
// Groups: the system and screen checks (from the simulated device, looked at once per
// running app); the Lumechat and app URLs; install checks and the Lumechat app's
// interface version; Base64 (RFC 4648 vectors and the texts refused).
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/SpringBoard.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSURL.h"
#include "sdk/lumechat/LumechatApiUtil.h"
#include "shell/peers/LumechatPeerApp.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

// Covers the library's helpers for device checks, URLs, installed apps, property lists and Base64.
// The fixture gives each test a simulated device, which matters because the system and screen
// answers are kept for as long as the app runs. Install, launch and version checks follow a peer
// app object: while it exists, Lumechat counts as installed. The remaining tests compare inputs
// with expected outputs and include input that must be refused.
class LumechatApiUtilTest : public VirtualTimeTest {
protected:
    TemporaryDevice device_;
};

TEST_F(LumechatApiUtilTest, SystemSevenFromTheLeadingNumberOfTheDevicesVersion) {
    const struct {
        const char* version;
        // The version is judged as a number, not as text: "10.3" sorts before "7.0" as a string
        // yet must count as seven or later. "6.1.3" is read as 6.1, and the cut lies above 6.9 but
        // no higher than 6.95.
        bool seven;
    } cases[] = {{"6.1.3", false}, {"6.9", false}, {"7.0", true}, {"7.0.4", true},
                 {"8.1", true},    {"10.3", true}, {"6.95", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Each row needs its own device, because the answer is kept per running app. Sharing one,
        // the false from "6.1.3" would still be returned for "7.0".
        TemporaryDevice phone;
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.systemVersion = c.version; }));
        EXPECT_EQ(LumechatApiUtil::isiOS7plus(), c.seven);
    }
}

TEST_F(LumechatApiUtilTest, SystemAndScreenAreLookedAtOncePerRunningApp) {
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.systemVersion = "6.1"; }));
    // These first calls fix both answers, so they must come before the update below. Otherwise the
    // new version and scale would be the ones remembered.
    EXPECT_FALSE(LumechatApiUtil::isiOS7plus());
    EXPECT_TRUE(LumechatApiUtil::is2xScreen());
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) {
        f.systemVersion = "7.1";
        f.screenScale = 3;
    }));
    EXPECT_FALSE(LumechatApiUtil::isiOS7plus());
    EXPECT_TRUE(LumechatApiUtil::is2xScreen());
    // Restarting drops the remembered answers, so the next calls see version 7.1 and scale 3.
    device_.restart();
    EXPECT_TRUE(LumechatApiUtil::isiOS7plus());
    EXPECT_FALSE(LumechatApiUtil::is2xScreen());
}

TEST_F(LumechatApiUtilTest, TwoTimesScreenOnlyAtScaleTwo) {
    for (const double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        TemporaryDevice phone;
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.screenScale = scale; }));
        // Scale 3 must give false: the check is for exactly two, not for two or more.
        EXPECT_EQ(LumechatApiUtil::is2xScreen(), scale == 2.0);
    }
}

TEST_F(LumechatApiUtilTest, BuildsTheLumechatAndAppUrls) {
    // Turns a refused URL into a printable marker, so good and refused results compare as strings
    // and a mismatch shows both.
    const auto text = [](const std::optional<NSURL>& url) {
        return url ? url->absoluteString() : std::string("(none)");
    };
    EXPECT_EQ(text(LumechatApiUtil::getLumechatUrl("lm3a9d1c")), "lumechat://app/lm3a9d1c/");
    // The second argument is appended unchanged after the slash that follows the app id, so any
    // escaping is up to the caller.
    EXPECT_EQ(text(LumechatApiUtil::getLumechatUrl("lm3a9d1c", "sendreq/?")),
              "lumechat://app/lm3a9d1c/sendreq/?");
    EXPECT_EQ(text(LumechatApiUtil::getLumechatUrl("lm3a9d1c", "")), "lumechat://app/lm3a9d1c/");
    EXPECT_EQ(text(LumechatApiUtil::getLumechatUrl("")), "(none)");
    EXPECT_EQ(text(LumechatApiUtil::getAppUrl("lm3a9d1c")), "lm3a9d1c://");
    EXPECT_EQ(text(LumechatApiUtil::getAppUrl("")), "(none)");
    // A slash separates the platform part from the extra text. With empty or omitted text the
    // slash is dropped too.
    EXPECT_EQ(text(LumechatApiUtil::getAppUrlWithPlatformId("lm3a9d1c", "a=1")),
              "lm3a9d1c://platformId=lumechat/a=1");
    EXPECT_EQ(text(LumechatApiUtil::getAppUrlWithPlatformId("lm3a9d1c", "")),
              "lm3a9d1c://platformId=lumechat");
    EXPECT_EQ(text(LumechatApiUtil::getAppUrlWithPlatformId("lm3a9d1c")),
              "lm3a9d1c://platformId=lumechat");
    EXPECT_EQ(text(LumechatApiUtil::getAppUrlWithPlatformId("")), "(none)");

    const NSURL answer = *NSURL::URLWithString("lm3a9d1c://oauth?code=0a1&state=s");
    EXPECT_TRUE(LumechatApiUtil::isAppOpenUrl(answer, "lm3a9d1c"));
    // The id must equal the whole scheme. A shorter id that is only a prefix fails, and so does a
    // scheme that merely begins with the id, as in the next check.
    EXPECT_FALSE(LumechatApiUtil::isAppOpenUrl(answer, "lm3a9d"));
    EXPECT_FALSE(
        LumechatApiUtil::isAppOpenUrl(*NSURL::URLWithString("lm3a9d1cx://oauth"), "lm3a9d1c"));
    EXPECT_FALSE(LumechatApiUtil::isAppOpenUrl(answer, ""));
}

TEST_F(LumechatApiUtilTest, InstallChecksAndLaunchFollowTheInstalledApps) {
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "Lumechat installed" : "no Lumechat app");
        // The peer app lives only within one pass of the loop, and is created only in the second,
        // so the first pass really runs without it.
        std::optional<LumechatPeerApp> lumechat;
        if (installed) lumechat.emplace();
        EXPECT_EQ(LumechatApiUtil::isLMAppSupportApi(), installed);
        EXPECT_EQ(LumechatApiUtil::isAppInstalledWithCatchException("lumechat"), installed);
        EXPECT_EQ(LumechatApiUtil::isAppInstalledWithoutCatchException("lumechat"), installed);
        EXPECT_EQ(LumechatApiUtil::launchApp("lumechat"), installed);
        // An empty scheme is refused in both passes, even with Lumechat installed.
        EXPECT_FALSE(LumechatApiUtil::isAppInstalledWithCatchException(""));
        EXPECT_FALSE(LumechatApiUtil::launchApp(""));
    }
}

TEST_F(LumechatApiUtilTest, InterfaceVersionFromTheLumechatAppsPasteboard) {
    EXPECT_EQ(LumechatApiUtil::getSDKVersion(), "");
    // Must follow the version call above: it shows that asking for the version did not create the
    // pasteboard as a side effect.
    EXPECT_FALSE(UIPasteboard::pasteboardWithName("lumechat_sdk_infomation", false));  // not made
    LumechatPeerApp lumechat;
    EXPECT_EQ(LumechatApiUtil::getSDKVersion(), "1.0");
    // Unreadable content gives "1.0" while the app is installed. The empty version was the answer
    // before the app existed.
    LumechatPeerApp::setContent("lumechat_sdk_infomation", Data::fromString("garbage"));
    EXPECT_EQ(LumechatApiUtil::getSDKVersion(), "1.0");
    LumechatPeerApp::publishSDKVersion("1.6.2");
    EXPECT_EQ(LumechatApiUtil::getSDKVersion(), "1.6.2");
    EXPECT_EQ(LumechatApiUtil::_internal_getSDKVersion(), "1.6.2");
}

TEST_F(LumechatApiUtilTest, PropertyListsAreBinaryOnTheWayOutAndAnyFormOnTheWayIn) {
    const Value plist = Value::dictionary({{"a", "1"}, {"b", Data{1, 2}}});
    const auto bytes = LumechatApiUtil::dataFromPropertyList(plist);
    ASSERT_TRUE(bytes);
    // A binary property list starts with these eight bytes, so this tells it from the XML form,
    // which the reader accepts as well.
    EXPECT_EQ(bytes->view().substr(0, 8), "bplist00");
    EXPECT_EQ(LumechatApiUtil::propertyListFromData(*bytes), plist);
    const auto xml = NSPropertyListSerialization::dataWithPropertyList(
        plist, NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0);
    EXPECT_EQ(LumechatApiUtil::propertyListFromData(*xml), plist);
    // The header alone is not a complete list, so recognising the first bytes is not enough to
    // accept the data.
    EXPECT_FALSE(LumechatApiUtil::propertyListFromData(Data::fromString("bplist00")));
    EXPECT_FALSE(LumechatApiUtil::dataFromPropertyList(Value()));
}

TEST_F(LumechatApiUtilTest, Base64OfTheRFCVectors) {
    const struct {
        const char* text;
        const char* base64;
    } vectors[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
                   {"字", "5a2X"}};
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(LumechatApiUtil::EncodeBase64(v.text), v.base64);
        EXPECT_EQ(LumechatApiUtil::NsDataEncodeBase64(Data::fromString(v.text)), v.base64);
        EXPECT_EQ(LumechatApiUtil::DecodeWithBase64(v.base64), Data::fromString(v.text));
        EXPECT_EQ(LumechatApiUtil::DecodeBase64(v.base64), v.text);
    }
    // These bytes split into the six-bit values 63, 48, 3 and 62, giving / w D +. That covers the
    // last two letters of the alphabet and a zero byte in the middle.
    EXPECT_EQ(LumechatApiUtil::NsDataEncodeBase64(Data{0xFF, 0x00, 0xFE}), "/wD+");
    EXPECT_EQ(LumechatApiUtil::DecodeWithBase64("/wD+"), (Data{0xFF, 0x00, 0xFE}));
}

TEST_F(LumechatApiUtilTest, Base64RefusesWhatIsNotWholeGroupsOfTheAlphabet) {
    // Empty input gives no value, not an empty string, and the empty text is likewise refused when
    // decoding.
    EXPECT_FALSE(LumechatApiUtil::EncodeBase64(""));
    EXPECT_FALSE(LumechatApiUtil::NsDataEncodeBase64(Data()));
    // The texts fail for different reasons: a length that is not a multiple of four, characters
    // outside the alphabet (including the URL variant's - and _), or misplaced padding. "Z===" has
    // whole length but carries only six bits, too few for one byte.
    for (const char* text : {"", "Zm9", "Zm9vY", "Zm9v!A==", "Zm 9v", "Zm9v\n", "====", "Zg===",
                             "Z===", "Zm=v", "=Zm9", "Zg==Zg==", "Zm9v-_==", "\xE5\xAD\x97="}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LumechatApiUtil::DecodeWithBase64(text));
        EXPECT_FALSE(LumechatApiUtil::DecodeBase64(text));
    }
    // Bytes that are no UTF-8 decode as bytes, but give no text.
    EXPECT_TRUE(LumechatApiUtil::DecodeWithBase64("/w=="));
    // The text decodes to the single byte FF, which can't occur in UTF-8, so only the call that
    // returns text refuses it.
    EXPECT_FALSE(LumechatApiUtil::DecodeBase64("/w=="));
}
