// Messages crossing to and from the Lumechat app on real pasteboard files, read back
// through pasteboard handles of another app (LumechatPeerApp), before system 7 and after.
// Groups: storing (where and in what form, what happens to other messages and to the
// file slot); reading (once, then nothing; other app ids' messages; content that is not
// a message); the file slot on its own; the property-list forms on either pasteboard.
#include <gtest/gtest.h>

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "sdk/lumechat/AppCommunicate.h"
#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LMRecords.h"
#include "shell/peers/LumechatPeerApp.h"
#include "tests/sdk/lumechat/LumechatTestSupport.h"
#include "tests/support/SystemVersionTest.h"

namespace {

// Messages are filed under these ids, so two of them are needed to see whether storing or reading
// for one app disturbs the other.
constexpr const char* kAppID = "lm3a9d1c";
constexpr const char* kOtherAppID = "lm77f002";

// A picture share written for the system in use: bytes inside or beside the dictionary.
AppCommunicateData pictureShare(const Data& jpeg) {
    // The helpers check with EXPECT_TRUE because they return a value, and gtest's ASSERT macros
    // can be used only in functions returning void. After a failure the message is still returned.
    AppCommunicateData message;
    message.conversationAccount = "lm_8801";
    EXPECT_TRUE(message.ReqToData(pictureShareRequest(jpeg, "一张图")));
    return message;
}

AppCommunicateData textShare(const char* text) {
    auto share = std::make_shared<SendMessageToLMReq>();
    share->bText = true;
    share->text = text;
    AppCommunicateData message;
    EXPECT_TRUE(message.ReqToData(share));
    return message;
}

// An answer as the Lumechat app leaves it, with numbers held as text. Command 2010 is read back as
// a SendMessageToLMResp, whereas writing that same record gives 2020.
Value shareAnswer(const char* result) {
    return Value::dictionary({{"command", "2010"},
                              {"returnFromApp", "1"},
                              {"result", result},
                              {"sdkver", "1.5"},
                              {"language", "en"},
                              {"country", "US"}});
}

// Names the pasteboard that holds messages on the system in use. The empty name stands for the
// general pasteboard in the LumechatPeerApp calls.
const char* messageBoard(bool beforeSystem7) { return beforeSystem7 ? "lumechat_data" : ""; }

}  // namespace

class AppCommunicateTest : public SystemVersionTest {};
INSTANTIATE_TEST_SUITE_P(Systems, AppCommunicateTest, kSystemsAroundSeven, systemVersionName);

// What differs on one side of system 7 only.
class AppCommunicateSystem6Test : public SystemVersionTest {};
INSTANTIATE_TEST_SUITE_P(Systems, AppCommunicateSystem6Test, ::testing::Values("6.1"),
                         systemVersionName);
class AppCommunicateSystem8Test : public SystemVersionTest {};
INSTANTIATE_TEST_SUITE_P(Systems, AppCommunicateSystem8Test, ::testing::Values("8.1"),
                         systemVersionName);

// The stored item is a binary property list: a dictionary from app id to message, here with one
// entry. Before system 7 the picture bytes go to a second pasteboard and the general one stays
// untouched; from 7 on the message with its bytes is on the general one and the named one isn't
// created.
TEST_P(AppCommunicateTest, StoresTheMessageWhereTheLumechatAppReadsIt) {
    const Data jpeg = *lumechatPicture()->JPEGRepresentation(0.9);
    const AppCommunicateData message = pictureShare(jpeg);
    ASSERT_TRUE(AppCommunicate::setAppCommunicateData(message, kAppID));

    const auto raw = LumechatPeerApp::content(messageBoard(beforeSystem7()));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->view().substr(0, 8), "bplist00");
    const auto all = LumechatPeerApp::decodedContent(messageBoard(beforeSystem7()));
    ASSERT_TRUE(all && all->isDictionary());
    EXPECT_EQ(all->size(), 1u);

    const auto seen = LumechatPeerApp::peekMessage(kAppID);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->dictionary["command"], Value("1010"));
    EXPECT_EQ(seen->dictionary["account"], Value("lm_8801"));
    EXPECT_EQ(seen->dictionary["objectType"], Value("2"));
    if (beforeSystem7()) {
        EXPECT_FALSE(seen->dictionary.find("fileData"));
        EXPECT_EQ(seen->fileBytes, jpeg);
        // The named pasteboards outlive the app.
        EXPECT_TRUE(UIPasteboard::pasteboardWithName("lumechat_data", false)->persistent());
        EXPECT_TRUE(UIPasteboard::pasteboardWithName("lumechat_file", false)->persistent());
        EXPECT_FALSE(LumechatPeerApp::content(""));
    } else {
        EXPECT_EQ(seen->dictionary["fileData"], Value(jpeg));
        // Passing false asks for an existing pasteboard without creating one. With true the check
        // would itself bring the pasteboard into being.
        EXPECT_FALSE(UIPasteboard::pasteboardWithName("lumechat_data", false));
    }
}

// The general pasteboard is overwritten as a whole, not merged by app id. The copied text goes
// with the first store, and the message for the other app goes with the second.
TEST_P(AppCommunicateSystem8Test, StoringReplacesTheGeneralPasteboard) {
    ASSERT_TRUE(UIPasteboard::generalPasteboard()->setString("the user's copied text"));
    ASSERT_TRUE(AppCommunicate::setAppCommunicateData(textShare("a"), kOtherAppID));
    ASSERT_TRUE(AppCommunicate::setAppCommunicateData(textShare("b"), kAppID));
    EXPECT_FALSE(UIPasteboard::generalPasteboard()->string());
    EXPECT_FALSE(LumechatPeerApp::peekMessage(kOtherAppID));
    ASSERT_TRUE(LumechatPeerApp::peekMessage(kAppID));
    EXPECT_EQ(LumechatPeerApp::peekMessage(kAppID)->dictionary["title"], Value("b"));
}

// On the named pasteboard a store merges into the dictionary and replaces just the entry of its
// own id. Three stores for two ids therefore leave two entries, "second" having taken the place of
// "first". A read removes its own entry and keeps the other.
TEST_P(AppCommunicateSystem6Test, MessagesForOtherAppsSurviveAStoreAndARead) {
    ASSERT_TRUE(AppCommunicate::setAppCommunicateData(textShare("for the other app"), kOtherAppID));
    ASSERT_TRUE(AppCommunicate::setAppCommunicateData(textShare("first"), kAppID));
    ASSERT_TRUE(AppCommunicate::setAppCommunicateData(textShare("second"), kAppID));
    EXPECT_EQ(LumechatPeerApp::decodedContent("lumechat_data")->size(), 2u);
    EXPECT_EQ(LumechatPeerApp::peekMessage(kAppID)->dictionary["title"], Value("second"));

    const auto mine = AppCommunicate::appCommunicateDataForAppID(kAppID);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->textMessage(), "second");
    EXPECT_FALSE(LumechatPeerApp::peekMessage(kAppID));
    const auto other = AppCommunicate::appCommunicateDataForAppID(kOtherAppID);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->textMessage(), "for the other app");
    // The last read empties the item.
    EXPECT_EQ(LumechatPeerApp::content("lumechat_data"), Data());
}

// The file slot isn't divided by app id, so storing a text for one app drops the picture bytes
// stored for another. The slot then holds an empty item, which is compared with Data() and not
// with "no content".
TEST_P(AppCommunicateSystem6Test, AMessageWithoutBytesEmptiesTheFileSlot) {
    ASSERT_TRUE(AppCommunicate::setAppCommunicateData(pictureShare(Data{1, 2, 3}), kOtherAppID));
    EXPECT_EQ(LumechatPeerApp::content("lumechat_file"), (Data{1, 2, 3}));
    ASSERT_TRUE(AppCommunicate::setAppCommunicateData(textShare("no bytes"), kAppID));
    EXPECT_EQ(LumechatPeerApp::content("lumechat_file"), Data());
}

// The first read gives the message and its bytes on either system, and the text "-2" becomes the
// number -2 in the record. Reading also consumes: a second read finds nothing and the pasteboards
// hold empty items.
TEST_P(AppCommunicateTest, ReadsTheAnswerOnceThenNothing) {
    const Data bytes{7, 7, 7};
    LumechatPeerApp::leaveMessage(kAppID, shareAnswer("-2"), bytes);
    const auto answer = AppCommunicate::appCommunicateDataForAppID(kAppID);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command(), 2010u);
    EXPECT_EQ(answer->fileData, bytes);
    const auto resp = std::dynamic_pointer_cast<SendMessageToLMResp>(answer->DataToResp());
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->errCode, -2);
    EXPECT_EQ(resp->lang, "en");

    EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppID));
    EXPECT_EQ(LumechatPeerApp::content(messageBoard(beforeSystem7())), Data());
    if (beforeSystem7()) {
        EXPECT_EQ(LumechatPeerApp::content("lumechat_file"), Data());
    }
}

TEST_P(AppCommunicateTest, NoMessageForTheAppIDLeavesTheOthersAlone) {
    LumechatPeerApp::leaveMessage(kOtherAppID, shareAnswer("0"));
    // An empty app id is refused for reading and storing, and so is a message nothing was written
    // into. These calls come before the read below, which empties the general pasteboard even
    // though its one message is for another app.
    EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(""));
    EXPECT_FALSE(AppCommunicate::setAppCommunicateData(textShare("x"), ""));
    EXPECT_FALSE(AppCommunicate::setAppCommunicateData(AppCommunicateData(), kAppID));
    if (beforeSystem7()) {
        // Only the entry read leaves the pasteboard.
        EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppID));
        EXPECT_TRUE(LumechatPeerApp::peekMessage(kOtherAppID));
    } else {
        // The general pasteboard's item is consumed by any read that decodes it.
        EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppID));
        EXPECT_EQ(LumechatPeerApp::content(""), Data());
    }
}

struct ForeignContentCase {
    const char* name;
    Data bytes;
    // True when the bytes can't be decoded as a property list and must stay exactly as they were.
    // Content that does decode is emptied, even if no message can be taken from it.
    bool leftAsItIs;
};

// Being a valid property list isn't enough: an array, a text equal to the app id itself, and a
// dictionary whose entry is the text "2010" each give no message but are still consumed.
TEST_P(AppCommunicateTest, ContentThatIsNoMessageIsLeftOrEmptied) {
    const auto binary = [](const Value& v) {
        return *NSPropertyListSerialization::dataWithPropertyList(
            v, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    };
    const ForeignContentCase cases[] = {
        {"bytes that are no property list", Data::fromString("\x89PNG not a list"), true},
        {"a truncated binary list",
         [&] {
             Data d = binary(Value::dictionary({{kAppID, shareAnswer("0")}}));
             // A binary property list ends in a 32-byte trailer that locates its contents. Cutting
             // 9 bytes damages it while the "bplist00" header stays intact, so the list can't be
             // decoded.
             d.setLength(d.length() - 9);
             return d;
         }(),
         true},
        {"an array", binary(Value::array({Value::dictionary({{kAppID, shareAnswer("0")}})})),
         false},
        {"a text", binary(Value("lm3a9d1c")), false},
        {"a dictionary whose entry is no dictionary", binary(Value::dictionary({{kAppID, "2010"}})),
         false},
    };
    for (const ForeignContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        LumechatPeerApp::setContent(messageBoard(beforeSystem7()), c.bytes);
        EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppID));
        EXPECT_EQ(LumechatPeerApp::content(messageBoard(beforeSystem7())),
                  c.leftAsItIs ? c.bytes : Data());
    }
}

// The app id must not be empty, but it doesn't select anything: bytes stored under one id are read
// under the other. Reading empties the slot, so the second read gives nothing. Storing
// std::nullopt succeeds and leaves an empty item.
TEST_P(AppCommunicateTest, FileSlotIsOneForEveryAppIDAndEmptiedByReading) {
    EXPECT_FALSE(AppCommunicate::setFileData(Data{1}, ""));
    EXPECT_FALSE(AppCommunicate::fileDataForAppID(kAppID));  // no pasteboard yet
    ASSERT_TRUE(AppCommunicate::setFileData(Data{1, 2}, kOtherAppID));
    EXPECT_EQ(AppCommunicate::fileDataForAppID(kAppID), (Data{1, 2}));
    EXPECT_FALSE(AppCommunicate::fileDataForAppID(kAppID));
    ASSERT_TRUE(AppCommunicate::setFileData(std::nullopt, kAppID));
    EXPECT_EQ(LumechatPeerApp::content("lumechat_file"), Data());
}

// Both pairs of calls are used on each system, so the choice of pasteboard lies in the method
// called and not in the system version. The differing app ids show that neither store reaches the
// other pasteboard.
TEST_P(AppCommunicateTest, PropertyListFormsWorkOnTheirOwnPasteboardWhateverTheSystem) {
    const Value message = shareAnswer("0");
    ASSERT_TRUE(AppCommunicate::setPropertyList(message, kAppID));
    ASSERT_TRUE(AppCommunicate::setPropertyListForiOS7Plus(message, kOtherAppID));
    EXPECT_FALSE(AppCommunicate::setPropertyList(Value("no dictionary"), kAppID));
    EXPECT_EQ(AppCommunicate::getDataPasteboardName(), "lumechat_data");
    EXPECT_EQ(AppCommunicate::getFilePasteboardName(), "lumechat_file");
    EXPECT_EQ(AppCommunicate::getDataPasteboardForiOS7Plus()->name(),
              UIPasteboard::generalPasteboard()->name());

    // This id has no entry on the general pasteboard, yet the read still consumes the item. That
    // is why the message is stored again further down before the whole dictionary is read.
    EXPECT_EQ(AppCommunicate::propertyListForAppIDForiOS7Plus(kAppID), std::nullopt);
    // The named pasteboard still has its message after the read of the general one. It was the
    // last entry, so taking it leaves nothing for propertyListForAllApp() at the end.
    EXPECT_EQ(AppCommunicate::propertyListForAppID(kAppID), message);
    const auto all = AppCommunicate::propertyListForAllAppForiOS7Plus();
    EXPECT_EQ(all, std::nullopt);  // consumed by the read above
    ASSERT_TRUE(AppCommunicate::setPropertyListForiOS7Plus(message, kOtherAppID));
    EXPECT_EQ(AppCommunicate::propertyListForAllAppForiOS7Plus(),
              Value::dictionary({{kOtherAppID, message}}));
    EXPECT_EQ(AppCommunicate::propertyListForAllApp(), std::nullopt);  // emptied by the read
}
