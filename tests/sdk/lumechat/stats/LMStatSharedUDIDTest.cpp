// Groups: a fresh device and a second app; opting out and back in; the majority and
// discrepancy rules; dictionaries written by the feedback copy or by no app at all; full
// slots. Every case runs on real pasteboard files with simulated apps: switching the main
// bundle and starting fresh shared instances is another app's process on the same phone.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/lumechat/stats/LMStatSharedUDID.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Follows one shared identifier between the apps of a phone: each app keeps its own dictionary in
// its user defaults and a copy in a numbered pasteboard slot. The fixture holds one device and two
// app bundles, and runApp switches between them while the device's files stay. Tests prepare slots
// or the local dictionary, ask for the identifier, then check the value, the error code and the
// slot taken. Since the first answer is cached, a change made behind the code's back shows only
// after another runApp.
const std::string kA(40, 'a'), kB(40, 'b'), kC(40, 'c');

std::string slotName(int n) { return LMStatSharedUDID::kSlotPrefix + std::to_string(n); }

// Writes a slot as another app would: a keyed archive of the dictionary.
void writeSlot(int n, const Value& dictionary) {
    auto pasteboard = UIPasteboard::pasteboardWithName(slotName(n), true);
    // A persistent pasteboard outlives the app that made it, which is what lets another app find
    // the slot later.
    pasteboard->setPersistent(true);
    pasteboard->setData(*NSKeyedArchiver::archivedDataWithRootObject(dictionary), "org.SharedUDID");
}

Value slotDictionary(const std::string& id, const std::string& appUID) {
    return Value::dictionary({{"SharedUDID", id},
                              {"SharedUDID_appUID", appUID},
                              {"SharedUDID_createdTS", Value::date(1.4e9)}});
}

class LMStatSharedUDIDTest : public ::testing::Test {
protected:
    LMStatSharedUDIDTest() {
        for (const char* id : {"com.vesk.app", "com.vesk.other"}) {
            auto& bundle = bundles_.emplace_back(std::make_unique<TemporaryDirectory>());
            EXPECT_TRUE(writeToFile(Value::dictionary({{"CFBundleIdentifier", id}}),
                                    bundle->file("Info.plist"), true));
        }
        // The device already exists here, since members are built before the constructor's body
        // runs, so the path recorded as previous is the one in force after its creation.
        runApp(0);
    }
    // The body runs before the members are destroyed, so the main bundle is switched away while
    // the temporary bundle directories still exist.
    ~LMStatSharedUDIDTest() override { NSBundle::setMainBundlePath(previousBundle_.value_or("")); }

    // Starts app 0 or 1 in a new process on the same device.
    void runApp(int app) {
        const std::string previous = NSBundle::setMainBundlePath(bundles_[app]->path());
        if (!previousBundle_) previousBundle_ = previous;  // the one before the test's own
        // Only what the process holds in memory goes; slots and user defaults stay on the device,
        // as they do when a real app is started again.
        DeviceFolder::resetSharedInstances();
    }
    Value localDictionary() {
        const auto local = NSUserDefaults::standardUserDefaults()->objectForKey("SharedUDID");
        // A missing dictionary becomes an empty Value, so tests can look up keys without checking
        // first.
        return local ? *local : Value();
    }

    TemporaryDevice device_;
    std::vector<std::unique_ptr<TemporaryDirectory>> bundles_;
    std::optional<std::string> previousBundle_;
};

// Lower-case hexadecimal only: a digit such as "A" fails.
bool isIdentifier(const std::string& text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST_F(LMStatSharedUDIDTest, FreshDeviceMakesAnIdentifierInSlotZero) {
    NSError error;
    // The error is filled in on success too, with code 0, and its description tells which way the
    // answer was found.
    const std::string id = LMStatSharedUDID::valueWithError(&error);
    EXPECT_TRUE(isIdentifier(id)) << id;
    EXPECT_EQ(error.domain, "org.SharedUDID");
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.stringForKey("description"), "SharedUDID succesfully retrieved");

    const Value local = localDictionary();
    EXPECT_EQ(local["SharedUDID"], Value(id));
    EXPECT_EQ(local["SharedUDID_slot"], Value(slotName(0)));
    EXPECT_TRUE(local["SharedUDID_appUID"].isString());
    EXPECT_FALSE(local["SharedUDID_appUID"].asString().empty());
    EXPECT_TRUE(local["SharedUDID_createdTS"].isDate());
    auto slot = UIPasteboard::pasteboardWithName(slotName(0), false);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->persistent());
    // The slot holds the same dictionary as the user defaults, not just the identifier.
    EXPECT_EQ(LMStatSharedUDID::getDictFromPasteboard(slot), local);

    // A second call in the same process repeats the value from memory; only the description
    // differs.
    EXPECT_EQ(LMStatSharedUDID::valueWithError(&error), id);
    EXPECT_EQ(error.stringForKey("description"), "SharedUDID in cache from first call");

    // Another app of the phone adopts it and takes the next slot.
    runApp(1);
    // The second app has no dictionary of its own, so the identifier comes from slot 0. That slot
    // is occupied, hence slot 1 for its own copy.
    EXPECT_EQ(LMStatSharedUDID::valueWithError(&error), id);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(localDictionary()["SharedUDID_slot"], Value(slotName(1)));
    EXPECT_EQ(LMStatSharedUDID::getDictFromPasteboard(
                  UIPasteboard::pasteboardWithName(slotName(1), false))["SharedUDID"],
              Value(id));
}

TEST_F(LMStatSharedUDIDTest, OptingOutAnswersZerosUntilOptingBackIn) {
    // Asked for before opting out, so there is an identifier to compare with after opting back in.
    const std::string id = LMStatSharedUDID::value();
    LMStatSharedUDID::setOptOut(true);
    NSError error;
    // Opting out hides the identifier behind 40 zeros and code 1 but does not discard it: the same
    // one returns below.
    EXPECT_EQ(LMStatSharedUDID::valueWithError(&error), std::string(40, '0'));
    EXPECT_EQ(error.code, 1);
    EXPECT_TRUE(error.stringForKey("description").starts_with("Application with unique id "));
    EXPECT_TRUE(localDictionary()["SharedUDID_optOutTS"].isDate());

    LMStatSharedUDID::setOptOut(false);
    EXPECT_EQ(LMStatSharedUDID::valueWithError(&error), id);
    EXPECT_EQ(error.code, 0);
}

TEST_F(LMStatSharedUDIDTest, MajorityOfTheSlotsAndDiscrepancies) {
    // kA stands in two slots and kB in one, so kA wins. Slots 0 to 2 are occupied, so the app's
    // own copy goes to slot 3.
    writeSlot(0, slotDictionary(kA, "one"));
    writeSlot(1, slotDictionary(kB, "two"));
    writeSlot(2, slotDictionary(kA, "three"));
    NSError error;
    EXPECT_EQ(LMStatSharedUDID::valueWithError(&error), kA);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(localDictionary()["SharedUDID_slot"], Value(slotName(3)));

    // A stored identifier is kept, and the disagreement reported.
    NSUserDefaults::standardUserDefaults()->setObject(
        Value::dictionary({{"SharedUDID", kC}, {"SharedUDID_slot", slotName(3)}}), "SharedUDID");
    // Without a new process the cached kA would be returned and the replaced dictionary never
    // read.
    runApp(0);
    EXPECT_EQ(LMStatSharedUDID::valueWithError(&error), kC);
    // Slots that disagree among themselves gave code 0 above. Code 2 appears once the stored
    // identifier, kC, differs from the slots' kA; it is a notice, and kC is still returned.
    EXPECT_EQ(error.code, 2);
    EXPECT_TRUE(error.stringForKey("description").starts_with("Found a discrepancy"));
}

TEST_F(LMStatSharedUDIDTest, FeedbackCopysDictionaryIsAdopted) {
    // This dictionary names neither a slot nor an app id. Its identifier is accepted all the same,
    // and a slot is added to it.
    NSUserDefaults::standardUserDefaults()->setObject(
        Value::dictionary({{"SharedUDID", kB},
                           {"SharedUDID_bundleid", "com.vesk.app"},
                           {"SharedUDID_createdTS", Value::date(1.4e9)}}),
        "SharedUDID");
    NSError error;
    EXPECT_EQ(LMStatSharedUDID::valueWithError(&error), kB);
    EXPECT_EQ(error.code, 0);
    const Value local = localDictionary();
    EXPECT_EQ(local["SharedUDID_bundleid"], Value("com.vesk.app"));  // kept as it was
    EXPECT_EQ(local["SharedUDID_slot"], Value(slotName(0)));
}

TEST_F(LMStatSharedUDIDTest, DamagedSlotsAreFreeAndFullSlotsAreLeftAlone) {
    // Not an archive, and an archive of something other than a dictionary.
    UIPasteboard::pasteboardWithName(slotName(0), true)
        ->setData(Data::fromString("junk"), "org.SharedUDID");
    UIPasteboard::pasteboardWithName(slotName(1), true)
        ->setData(*NSKeyedArchiver::archivedDataWithRootObject(Value::array({kA})),
                  "org.SharedUDID");
    // Neither slot yields an identifier and the app has none stored, so a new one is made. Slot 0
    // counts as free despite its contents and is overwritten.
    const std::string id = LMStatSharedUDID::value();
    EXPECT_TRUE(isIdentifier(id));
    EXPECT_EQ(localDictionary()["SharedUDID_slot"], Value(slotName(0)));

    runApp(1);
    // Fills every slot, including the one the first app just took, with the same identifier under
    // a foreign app id. The second app then has something to adopt but nowhere to put its copy.
    for (int n = 0; n < LMStatSharedUDID::kSlotCount; ++n) writeSlot(n, slotDictionary(kA, "x"));
    // The count rises with every change to a pasteboard, so an equal count afterwards shows that
    // this slot was not written, not even with the same content.
    const int64_t before = UIPasteboard::pasteboardWithName(slotName(99), false)->changeCount();
    EXPECT_EQ(LMStatSharedUDID::value(), kA);
    EXPECT_EQ(localDictionary()["SharedUDID_slot"], Value());  // no slot taken
    EXPECT_EQ(UIPasteboard::pasteboardWithName(slotName(99), false)->changeCount(), before);
}

// Needs no device or bundle, since it calls the generator directly and touches neither slots nor
// stored dictionaries.
TEST(LMStatSharedUDIDFreshTest, FreshIdentifiersAreFortyDigitsAndDiffer) {
    const std::string a = LMStatSharedUDID::generateFreshSharedUDID();
    const std::string b = LMStatSharedUDID::generateFreshSharedUDID();
    EXPECT_TRUE(isIdentifier(a)) << a;
    EXPECT_NE(a, b);
}
