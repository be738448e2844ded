// Groups: pasteboards by system version (named ones before 7, the general one after);
// registration (the registered-apps pasteboard, the callback prefix); process-wide
// state (starts afresh with the process).
#include <gtest/gtest.h>

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSLog.h"
#include "sdk/vozo/VozovAVA.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

// Calls VozovAVA's static functions and checks what they leave behind by reading the pasteboards
// directly through UIPasteboard. For the tests run on each system, namedPasteboards() gives the
// expected side, so one body covers both kinds. The app key, debug flag and request cache live in
// the process while pasteboards live on the device, and device_.restart() tells them apart.
class VozovAVATest : public VozoDeviceTest {};

INSTANTIATE_TEST_SUITE_P(Systems, VozovAVATest, kVozoSystems, vozoSystemName);

TEST_P(VozovAVATest, PasteboardsAreNamedOnlyBeforeSystem7) {
    EXPECT_EQ(VozovAVA::canAccessPrivatePasteboard(), namedPasteboards());
    UIPasteboard::generalPasteboard()->setString("copied by the user");

    // Asked not to create, a system with named pasteboards finds none yet and gives null. A later
    // system answers with the general pasteboard, which is there already.
    EXPECT_EQ(VozovAVA::pasteboardWithName("vozovava_request_X", false) == nullptr,
              namedPasteboards());
    auto board = VozovAVA::pasteboardWithName("vozovava_request_X", true);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->name(), namedPasteboards() ? "vozovava_request_X" : UIPasteboardNameGeneral);
    ASSERT_TRUE(board->setItems({Value::dictionary({{"sdkVersion", "003133000"}})}));

    // On later systems the board is the general one, so setItems above has replaced the user's
    // text and the removal leaves 0 items. With named pasteboards just the request board goes.
    VozovAVA::removePasteboardWithName("vozovava_request_X");
    EXPECT_FALSE(UIPasteboard::pasteboardWithName("vozovava_request_X", false));
    if (namedPasteboards())
        EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "copied by the user");
    else
        EXPECT_EQ(UIPasteboard::generalPasteboard()->numberOfItems(), 0u);
}

TEST(VozovAVAVersionTest, SystemVersionsCompareByTheirMajorNumber) {
    TemporaryDevice device;
    // As text "10.3" sorts before "7", so the major numbers 10 and 7 must be compared as numbers.
    // "5" has no dot and must still be read.
    for (const auto& [version, named] : std::vector<std::pair<std::string, bool>>{
             {"6.1.3", true}, {"7.0", false}, {"10.3", false}, {"5", true}}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(DeviceFacts::update(
            [&, version = version](DeviceFacts& facts) { facts.systemVersion = version; }));
        EXPECT_EQ(VozovAVA::canAccessPrivatePasteboard(), named);
    }
}

TEST_P(VozovAVATest, RegistrationRecordsTheAppOnTheRegisteredAppsPasteboard) {
    EXPECT_EQ(VozovAVA::callbackSchemePrefix(), "vz");
    VozovAVA::enableDebugMode(true);
    {
        LogCapture log;
        EXPECT_FALSE(VozovAVA::registerApp(std::nullopt));
        EXPECT_TRUE(log.contains("VozovAVA registerApp error : appKey不能为空"));
    }
    EXPECT_EQ(VozovAVA::registeredAppKey(), std::nullopt);

    // Entries of other apps, one of them under our key twice.
    auto board = UIPasteboard::pasteboardWithName("vozovava_registed_apps", true);
    ASSERT_TRUE(board);
    // The one-byte values tell the entries apart. Key 3718 stands at indexes 1 and 2, so finding
    // Data{2} untouched below shows which match was taken.
    ASSERT_TRUE(board->setItems({Value::dictionary({{"other", Data{1}}}),
                                 Value::dictionary({{"3718", Data{2}}}),
                                 Value::dictionary({{"3718", Data{3}}, {"x", Data{4}}}),
                                 Value::dictionary({{"last", Data{5}}})}));

    ASSERT_TRUE(VozovAVA::registerApp("3718"));
    EXPECT_EQ(VozovAVA::registeredAppKey(), "3718");
    EXPECT_EQ(VozovAVA::callbackSchemePrefix(), "vz3718://");
    EXPECT_TRUE(board->persistent());
    auto items = board->items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1], Value::dictionary({{"3718", Data{2}}}));  // only the last match is replaced
    const auto entry = unarchivedItem(items[2], "3718");
    ASSERT_TRUE(entry);
    EXPECT_EQ((*entry)["appKey"], Value("3718"));
    EXPECT_EQ((*entry)["bundleID"], Value("com.vesk.app"));
    EXPECT_EQ((*entry)["name"], Value("Vesk"));

    // A new key goes first; the named pasteboard is used whatever the system.
    ASSERT_TRUE(VozovAVA::registerApp("9000"));
    // The earlier copy does not follow the board, so it is read again: four items stay and the new
    // one makes five.
    items = board->items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].asDictionary().keys(), std::vector<std::string>{"9000"});
    EXPECT_EQ(VozovAVA::callbackSchemePrefix(), "vz9000://");
}

TEST_P(VozovAVATest, ProcessStateStartsAfreshWithTheProcess) {
    ASSERT_TRUE(VozovAVA::registerApp("3718"));
    VozovAVA::enableDebugMode(true);
    VozovAVA::requestUserInfoCache()->set("R", Value::dictionary({{"k", 1}}));
    // Without this check on a fresh call, the empty cache after the restart would prove nothing.
    EXPECT_EQ(VozovAVA::requestUserInfoCache()->size(), 1u);

    device_.restart();
    EXPECT_EQ(VozovAVA::registeredAppKey(), std::nullopt);
    EXPECT_FALSE(VozovAVA::isDebugModeEnabled());
    EXPECT_TRUE(VozovAVA::requestUserInfoCache()->empty());
    // The registration record outlives the process.
    EXPECT_EQ(UIPasteboard::pasteboardWithName("vozovava_registed_apps", false)->numberOfItems(),
              1u);
}
