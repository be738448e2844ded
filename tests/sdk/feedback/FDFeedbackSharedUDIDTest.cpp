// Groups: a fresh device and a second app; the majority and discrepancy rules; an own
// slot's opt-out; the statistics copy's dictionary; damaged and full slots. Every case runs
// on real pasteboard files with simulated apps: switching the main bundle and starting
// fresh shared instances is another app's process on the same phone.
#include <gtest/gtest.h>

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/feedback/FDFeedbackSharedUDID.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Each has forty characters from the hexadecimal digits, so all three pass isUdid. They differ
// from each other so that a test can tell which slot or store an answer came from.
const std::string kUdidA(40, 'a'), kUdidB(40, 'b'), kUdidC(40, 'c');

// udidSlot(0) is "org.SharedUDID.slot.0", the name the first test spells out in full.
std::string udidSlot(int n) { return FDFeedbackSharedUDID::kSlotPrefix + std::to_string(n); }

// Writes a slot as another app would: a keyed archive of the dictionary.
void writeUdidSlot(int n, const Value& dictionary) {
    auto pasteboard = UIPasteboard::pasteboardWithName(udidSlot(n), true);
    pasteboard->setPersistent(true);
    pasteboard->setData(*NSKeyedArchiver::archivedDataWithRootObject(dictionary), "org.SharedUDID");
}

// The least a slot needs here: an identifier, its owner's bundle id and a creation date. The
// opt-out date is left out, and the test that needs it adds it.
Value udidSlotDictionary(const std::string& id, const std::string& bundleId) {
    return Value::dictionary({{"SharedUDID", id},
                              {"SharedUDID_bundleid", bundleId},
                              {"SharedUDID_createdTS", Value::date(1.4e9)}});
}

// Lower-case hexadecimal only. Forty zeros would pass too, so the opt-out test compares with the
// exact string instead.
bool isUdid(const std::string& text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class FDFeedbackSharedUDIDTest : public ::testing::Test {
protected:
    // The order of the ids fixes the numbers runApp takes: 0 is com.vesk.app, 1 is com.vesk.other.
    // Both Info.plist files have to exist before runApp makes one of the folders the main bundle.
    FDFeedbackSharedUDIDTest() {
        for (const char* id : {"com.vesk.app", "com.vesk.other"}) {
            auto& bundle = bundles_.emplace_back(std::make_unique<TemporaryDirectory>());
            EXPECT_TRUE(writeToFile(Value::dictionary({{"CFBundleIdentifier", id}}),
                                    bundle->file("Info.plist"), true));
        }
        runApp(0);
    }
    // The main bundle path outlives a test, so it is put back while the temporary folders still
    // exist. The constructor's runApp(0) has filled previousBundle_ by then.
    ~FDFeedbackSharedUDIDTest() override { NSBundle::setMainBundlePath(*previousBundle_); }

    // Starts app 0 or 1 in a new process on the same device.
    void runApp(int app) {
        std::string previous = NSBundle::setMainBundlePath(bundles_[app]->path());
        // Only the first switch meets the path from before the test. Later ones return one of the
        // test's own folders, which must not replace it.
        if (!previousBundle_) previousBundle_ = std::move(previous);
        // Dropped after the bundle is switched, so that the instances made next belong to the new
        // app. What lies in files stays, as it does between processes.
        DeviceFolder::resetSharedInstances();
    }
    Value localDictionary() {
        const auto local = NSUserDefaults::standardUserDefaults()->objectForKey("SharedUDID");
        return local ? *local : Value();
    }

    TemporaryDevice device_;
    std::vector<std::unique_ptr<TemporaryDirectory>> bundles_;
    std::optional<std::string> previousBundle_;  // the bundle before the first app
};

}  // namespace

TEST_F(FDFeedbackSharedUDIDTest, FreshDeviceMakesAnIdentifierInSlotZeroThatASecondAppAdopts) {
    NSError error;
    // Neither the defaults nor the slots hold anything yet, so an identifier has to be made. The
    // error is filled in on success too, and code 0 is what marks it.
    const std::string id = FDFeedbackSharedUDID::valueWithError(&error);
    EXPECT_TRUE(isUdid(id)) << id;
    EXPECT_EQ(error.domain, "org.SharedUDID");
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.stringForKey("description"), "SharedUDID succesfully retrieved");

    const Value local = localDictionary();
    EXPECT_EQ(local["SharedUDID"], Value(id));
    EXPECT_EQ(local["SharedUDID_bundleid"], Value("com.vesk.app"));
    EXPECT_EQ(local["SharedUDID_slot"], Value("org.SharedUDID.slot.0"));
    EXPECT_TRUE(local["SharedUDID_createdTS"].isDate());
    auto slot = UIPasteboard::pasteboardWithName(udidSlot(0), false);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->persistent());
    // The slot and the app's defaults hold the same dictionary, down to the slot's own name.
    EXPECT_EQ(FDFeedbackSharedUDID::getDictFromPasteboard(slot), local);

    // The same process asks again: the identifier is unchanged, and only the description shows
    // that it came from the cache.
    EXPECT_EQ(FDFeedbackSharedUDID::valueWithError(&error), id);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.stringForKey("description"), "SharedUDID in cache from first call");

    // App 1 has no dictionary of its own but sees slot 0. It adopts that identifier and records
    // itself in the next free slot, 1, under its own bundle id.
    runApp(1);
    EXPECT_EQ(FDFeedbackSharedUDID::valueWithError(&error), id);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(localDictionary()["SharedUDID_slot"], Value(udidSlot(1)));
    EXPECT_EQ(localDictionary()["SharedUDID_bundleid"], Value("com.vesk.other"));
}

TEST_F(FDFeedbackSharedUDIDTest, MajorityOfTheSlotsAndAStoredIdentifierAgainstIt) {
    writeUdidSlot(0, udidSlotDictionary(kUdidA, "one"));
    writeUdidSlot(1, udidSlotDictionary(kUdidA, "two"));
    writeUdidSlot(2, udidSlotDictionary(kUdidB, "three"));
    NSError error;
    // Two slots name A and one names B, so A wins. Slots 0 to 2 are taken, which leaves 3 for this
    // app.
    EXPECT_EQ(FDFeedbackSharedUDID::valueWithError(&error), kUdidA);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(localDictionary()["SharedUDID_slot"], Value(udidSlot(3)));

    NSUserDefaults::standardUserDefaults()->setObject(
        Value::dictionary({{"SharedUDID", kUdidC}, {"SharedUDID_slot", udidSlot(3)}}),
        "SharedUDID");
    // The restart drops the cached answer, so the changed defaults are read. The stored C is
    // returned although slots 0 and 1 still say A, and code 2 reports the disagreement.
    runApp(0);
    EXPECT_EQ(FDFeedbackSharedUDID::valueWithError(&error), kUdidC);
    EXPECT_EQ(error.code, 2);
    EXPECT_TRUE(
        error.stringForKey("description").starts_with("Found a discrepancy between stored"));
}

TEST_F(FDFeedbackSharedUDIDTest, OwnSlotsOptOutAnswersZerosFromThenOn) {
    Value own = udidSlotDictionary(kUdidA, "com.vesk.app");
    own.set("SharedUDID_optOutTS", Value::date(1.41e9));
    // The bundle id is the running app's, which makes the slot its own. It is found at 4 although
    // slots 0 to 3 are empty.
    writeUdidSlot(4, own);
    NSError error;
    EXPECT_EQ(FDFeedbackSharedUDID::valueWithError(&error), std::string(40, '0'));
    EXPECT_EQ(error.code, 1);
    EXPECT_TRUE(error.stringForKey("description")
                    .starts_with("Application com.vesk.app is opted-out from SharedUDID as of "))
        << error.stringForKey("description");
    EXPECT_TRUE(localDictionary()["SharedUDID_optOutTS"].isDate());

    EXPECT_EQ(FDFeedbackSharedUDID::valueWithError(&error), std::string(40, '0'));
    // The opt-out code 1 comes with the first answer only. From the cache the zeros arrive with
    // code 0.
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.stringForKey("description"), "SharedUDID in cache from first call");
}

TEST_F(FDFeedbackSharedUDIDTest, StatisticsCopysDictionaryIsAdopted) {
    // This dictionary names no slot and no bundle id. It is still kept with its appUID, gets slot
    // 0, and its identifier is written there.
    NSUserDefaults::standardUserDefaults()->setObject(
        Value::dictionary({{"SharedUDID", kUdidB},
                           {"SharedUDID_appUID", "E1D4E5B2-0000-4000-8000-000000000001"},
                           {"SharedUDID_createdTS", Value::date(1.4e9)}}),
        "SharedUDID");
    NSError error;
    EXPECT_EQ(FDFeedbackSharedUDID::valueWithError(&error), kUdidB);
    EXPECT_EQ(error.code, 0);
    const Value local = localDictionary();
    EXPECT_EQ(local["SharedUDID_appUID"], Value("E1D4E5B2-0000-4000-8000-000000000001"));
    EXPECT_EQ(local["SharedUDID_slot"], Value(udidSlot(0)));
    EXPECT_EQ(FDFeedbackSharedUDID::getDictFromPasteboard(
                  UIPasteboard::pasteboardWithName(udidSlot(0), false))["SharedUDID"],
              Value(kUdidB));
}

TEST_F(FDFeedbackSharedUDIDTest, UnreadableSlotsAreFreeAndFullSlotsAreLeftAlone) {
    // Not an archive, and an archive of something other than a dictionary.
    UIPasteboard::pasteboardWithName(udidSlot(0), true)
        ->setData(Data::fromString("junk"), "org.SharedUDID");
    UIPasteboard::pasteboardWithName(udidSlot(1), true)
        ->setData(*NSKeyedArchiver::archivedDataWithRootObject(Value::array({kUdidA})),
                  "org.SharedUDID");
    const std::string id = FDFeedbackSharedUDID::value();
    EXPECT_TRUE(isUdid(id));
    EXPECT_EQ(localDictionary()["SharedUDID_slot"], Value(udidSlot(0)));

    runApp(1);
    for (int n = 0; n < FDFeedbackSharedUDID::kSlotCount; ++n)
        writeUdidSlot(n, udidSlotDictionary(kUdidA, "x"));
    // Read after the slots are filled and before the library runs, so a write to slot 99 in
    // between would show as a higher count.
    const int64_t before = UIPasteboard::pasteboardWithName(udidSlot(99), false)->changeCount();
    EXPECT_EQ(FDFeedbackSharedUDID::value(), kUdidA);
    EXPECT_TRUE(localDictionary()["SharedUDID"] == Value(kUdidA));  // created and saved
    EXPECT_EQ(localDictionary()["SharedUDID_slot"], Value());       // no slot taken
    EXPECT_EQ(UIPasteboard::pasteboardWithName(udidSlot(99), false)->changeCount(), before);
}

// getSharedUDID makes a new identifier at each call and keeps none, so no simulated app is needed.
TEST(FDFeedbackSharedUDIDFreshTest, NewIdentifiersAreFortyDigitsAndDiffer) {
    const std::string a = FDFeedbackSharedUDID::getSharedUDID();
    const std::string b = FDFeedbackSharedUDID::getSharedUDID();
    EXPECT_TRUE(isUdid(a)) << a;
    EXPECT_NE(a, b);
}
