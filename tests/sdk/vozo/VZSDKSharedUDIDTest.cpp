// Groups: a fresh device and a second app on it; the majority and discrepancy rules;
// opting out and back in; unreadable slots; the keychain copy in front. Real pasteboard
// files with simulated apps: switching the main bundle and starting fresh shared
// instances is another app's process on the same phone.
#include <gtest/gtest.h>

#include "platform/device/UIDevice.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/vozo/UIDevice+VZSDKHelpers.h"
#include "sdk/vozo/VZSDKKeychainUtils.h"
#include "sdk/vozo/VZSDKSharedUDID.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Forty characters drawn from the lower-case hex digits, so these have the shape that isUdid()
// accepts, while being easy to tell apart in a failure message.
const std::string kUdidA(40, 'a'), kUdidB(40, 'b'), kUdidC(40, 'c');

std::string udidSlot(int n) { return VZSDKSharedUDID::kSlotPrefix + std::to_string(n); }

// Fills slot n the way another app would leave it: a persistent pasteboard, created if it is
// missing, with the record archived under the shared domain type.
void writeUdidSlot(int n, const Value& record) {
    auto pasteboard = UIPasteboard::pasteboardWithName(udidSlot(n), true);
    pasteboard->setPersistent(true);
    pasteboard->setData(*NSKeyedArchiver::archivedDataWithRootObject(record),
                        VZSDKSharedUDID::kDomain);
}

// Holds just the identifier and the app's own ID, without the slot and creation time that a local
// record carries.
Value udidRecord(const std::string& id, const std::string& appUID) {
    return Value::dictionary({{"VZSDKSharedUDID", id}, {"VZSDKSharedUDID_appUID", appUID}});
}

bool isUdid(const std::string& text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class VZSDKSharedUDIDTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        for (const char* id : {"com.vesk.app", "com.vesk.other"}) {
            auto& bundle = bundles_.emplace_back(std::make_unique<TemporaryDirectory>());
            ASSERT_TRUE(writeToFile(Value::dictionary({{"CFBundleIdentifier", id}}),
                                    bundle->file("Info.plist"), true));
        }
        // The bundles must exist first, since runApp() indexes into bundles_.
        runApp(0);
    }
    void TearDown() override {
        // The main bundle path is process-wide, so it is put back for the tests that follow. It is
        // empty only when SetUp failed before the first switch.
        if (previousBundle_) NSBundle::setMainBundlePath(*previousBundle_);
        VirtualTimeTest::TearDown();
    }
    // App 0 or 1 in a new process on the same device.
    void runApp(int app) {
        std::string previous = NSBundle::setMainBundlePath(bundles_[app]->path());
        // Only the first switch returns the path from before the test. Later ones return one of
        // the temporary bundles, so storing those would make TearDown restore a directory that is
        // about to be deleted.
        if (!previousBundle_) previousBundle_ = std::move(previous);
        // Without this the new app would go on using the defaults and caches that the previous one
        // had loaded.
        DeviceFolder::resetSharedInstances();
    }
    static Value localRecord() {
        auto local = NSUserDefaults::standardUserDefaults()->objectForKey("VZSDKSharedUDID");
        // A missing record becomes a null value, so a comparison against it fails normally instead
        // of dereferencing an empty optional.
        return local ? *local : Value();
    }

    TemporaryDevice device_;
    std::vector<std::unique_ptr<TemporaryDirectory>> bundles_;
    std::optional<std::string> previousBundle_;
};

}  // namespace

TEST_F(VZSDKSharedUDIDTest, FreshDeviceThenASecondAppAdoptingIt) {
    // With nothing stored anywhere, this call creates the identifier and leaves it in three places
    // checked below: the app's defaults, pasteboard slot 0 and the keychain.
    const std::string id = vozovava_openUniqueIdentifier(*UIDevice::currentDevice());
    EXPECT_TRUE(isUdid(id)) << id;
    EXPECT_EQ(localRecord()["VZSDKSharedUDID"], Value(id));
    EXPECT_EQ(localRecord()["VZSDKSharedUDID_slot"], Value(udidSlot(0)));
    EXPECT_TRUE(localRecord()["VZSDKSharedUDID_createdTS"].isDate());
    auto slot = UIPasteboard::pasteboardWithName(udidSlot(0), false);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->persistent());
    EXPECT_EQ(VZSDKSharedUDID::getDictFromPasteboard(slot)["VZSDKSharedUDID"], Value(id));
    EXPECT_EQ(VZSDKKeychainUtils::getPasswordForUsername("kVZSDKKeyChainUDID",
                                                         "kVZSDKKeyChainAuthService"),
              id);
    NSError error;
    // A second call in the same process is answered from the cache, which the description
    // confirms.
    EXPECT_EQ(VZSDKSharedUDID::valueWithError(&error), id);
    EXPECT_EQ(error.stringForKey("description"), "SharedUDID in cache from first call");

    // The second app has no record of its own. It finds the identifier in slot 0, adopts it and
    // puts its own copy in the next free slot, number 1.
    runApp(1);
    EXPECT_EQ(VZSDKSharedUDID::valueWithError(&error), id);
    EXPECT_EQ(error.code, VZSDKSharedUDID::Retrieved);
    EXPECT_EQ(error.stringForKey("description"), "SharedUDID succesfully retrieved");
    EXPECT_EQ(localRecord()["VZSDKSharedUDID_slot"], Value(udidSlot(1)));
}

TEST_F(VZSDKSharedUDIDTest, MajorityIsAdoptedAndAStoredIdentifierStandsAgainstIt) {
    // Three slots name A and one names B, so A wins by 3 to 1. Slots 0 to 3 are taken, which puts
    // this app's copy in slot 4.
    writeUdidSlot(0, udidRecord(kUdidA, "one"));
    writeUdidSlot(1, udidRecord(kUdidB, "two"));
    writeUdidSlot(2, udidRecord(kUdidA, "three"));
    writeUdidSlot(3, udidRecord(kUdidA, "four"));
    EXPECT_EQ(VZSDKSharedUDID::value(), kUdidA);
    EXPECT_EQ(localRecord()["VZSDKSharedUDID_slot"], Value(udidSlot(4)));

    // The app's own record is swapped for one that names C, while the slots still hold A and B.
    NSUserDefaults::standardUserDefaults()->setObject(
        Value::dictionary({{"VZSDKSharedUDID", kUdidC}, {"VZSDKSharedUDID_slot", udidSlot(4)}}),
        "VZSDKSharedUDID");
    // The same app is started again, so that the value cached by the first call is dropped and the
    // changed record is read.
    runApp(0);
    NSError error;
    // The app's stored identifier is kept even though no slot agrees with it; the disagreement is
    // reported only through the error code and text.
    EXPECT_EQ(VZSDKSharedUDID::valueWithError(&error), kUdidC);
    EXPECT_EQ(error.code, VZSDKSharedUDID::Discrepancy);
    EXPECT_TRUE(error.stringForKey("description").starts_with("Found a discrepancy"));
}

TEST_F(VZSDKSharedUDIDTest, OptingOutGivesZerosUntilOptingBackIn) {
    const std::string id = VZSDKSharedUDID::value();
    VZSDKSharedUDID::setOptOut(true);
    NSError error;
    // The opted-out answer has the length of a real identifier, forty characters, so callers need
    // no special case for its size.
    EXPECT_EQ(VZSDKSharedUDID::valueWithError(&error), std::string(40, '0'));
    EXPECT_EQ(error.code, VZSDKSharedUDID::OptedOut);
    EXPECT_TRUE(error.stringForKey("description").starts_with("Application with unique id "));
    VZSDKSharedUDID::setOptOut(false);
    // Opting out does not discard the identifier: opting back in returns the very same one.
    EXPECT_EQ(VZSDKSharedUDID::valueWithError(&error), id);
    EXPECT_EQ(error.code, VZSDKSharedUDID::Retrieved);
}

// Slots are written by any app: junk, an archive of an array and an archive whose record
// holds no identifier all count as free.
TEST_F(VZSDKSharedUDIDTest, UnreadableSlotsAreFreeAndTheKeychainCopyWins) {
    UIPasteboard::pasteboardWithName(udidSlot(0), true)
        ->setData(Data::fromString("junk"), VZSDKSharedUDID::kDomain);
    UIPasteboard::pasteboardWithName(udidSlot(1), true)
        ->setData(*NSKeyedArchiver::archivedDataWithRootObject(Value::array({kUdidA})),
                  VZSDKSharedUDID::kDomain);
    writeUdidSlot(2, Value::dictionary({{"VZSDKSharedUDID_appUID", "x"}}));
    // The only readable record sits behind three unusable slots, so the search must not stop at
    // the first free one.
    writeUdidSlot(3, udidRecord(kUdidB, "four"));
    EXPECT_EQ(VZSDKSharedUDID::value(), kUdidB);
    // The app's own copy goes into the lowest free slot. Slot 0 held junk, so it is reused rather
    // than slot 4 being taken.
    EXPECT_EQ(localRecord()["VZSDKSharedUDID_slot"], Value(udidSlot(0)));

    runApp(1);
    ASSERT_TRUE(VZSDKKeychainUtils::storeUsername("kVZSDKKeyChainUDID", kUdidC,
                                                  "kVZSDKKeyChainAuthService", true));
    // Opting out would make the shared identifier all zeros. Getting C back shows that the device
    // helper consults the keychain copy before it asks VZSDKSharedUDID.
    VZSDKSharedUDID::setOptOut(true);
    EXPECT_EQ(vozovava_openUniqueIdentifier(*UIDevice::currentDevice()), kUdidC);
}
