// The registered-application records in keyed archives: a full round trip, the keys as the
// archive's property list holds them, archives lacking keys, and the description.
#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "sdk/lumechat/AppRegisterInfo.h"
#include "sdk/lumechat/AppSettingItem.h"

namespace {

// An archive of the class holding only one text key, as an older writer might leave.
class PartialRecord final : public NSCoding {
public:
    explicit PartialRecord(std::string className) : className_(std::move(className)) {}
    // The archive records this name in place of PartialRecord, so the unarchiver builds a real
    // AppRegisterInfo or AppSettingItem from an object that had only "appID" written.
    std::string classForKeyedArchiver() const override { return className_; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override {
        coder.encodeString("lm1", "appID");
    }
    // Reading never comes back to this class, because the archive names another one; the override
    // is there to complete the NSCoding interface.
    bool initWithCoder(NSKeyedUnarchiver&) override { return false; }

private:
    std::string className_;
};

// Each value set here is non-empty, non-zero or true, so a field that the encoder or the decoder
// drops comes back different. Give a new field such a value too, or its loss would go unnoticed.
AppRegisterInfo filledInfo() {
    AppRegisterInfo info;
    info.appAddedByUser = true;
    info.appID = "lm3a9d1c";
    info.appIdentifier = "com.vesk.app";
    info.appName = "字句";
    info.appName4ZhTw = "字句tw";
    info.appName4EnUs = "Vesk";
    info.appDescription = "写字";
    info.appDescription4EnUs = "Write";
    info.appDescription4ZhTw = "寫字";
    info.appInstallUrl = "https://example.com/install";
    info.needUpdateInfo = true;
    info.needUpdateIcon = true;
    info.needUpdateWatermark = true;
    // Needs 37 bits: cut to 32 bits it would read back as 0x34567890, so the round trip shows that
    // the full width is stored.
    info.appInfoVer = 0x1234567890ULL;
    info.appIconUrl = "https://example.com/icon.png";
    info.appWatermarkUrl = "https://example.com/mark.png";
    // Above 2147483647, the largest signed 32-bit value, so the upper half of the unsigned range
    // has to survive the archive. nextUpdateInfoTime, one higher, also shows that the two times
    // are not swapped.
    info.lastUpdateInfoTime = 4000000000u;
    info.lastUpdateWatermarkTime = 2;
    info.lastUpdateIconTime = 3;
    info.appTypeList = "1,2";
    info.appDevInfo = "dev";
    info.appInfoFlag = 0xFFFFFFF0u;
    info.appUpdateVersion = 7;
    info.appCanShowNew = true;
    info.isNewApp = true;
    info.appDownloadUrl = "https://example.com/app.ipa";
    info.appDownloadUrlMD5 = "d41d8cd98f00b204e9800998ecf8427e";
    info.nextUpdateInfoTime = 4000000001u;
    // Non-zero on purpose: only then can the round trip show that the weight is left out, since it
    // must read back as 0.
    info.rankWeight = 99;
    return info;
}

// The keys of the archived object (the archive's second object), "$class" left out.
std::set<std::string> archivedKeys(const Data& archive) {
    // A keyed archive is itself a property list: its "$objects" array holds a null marker at index
    // 0 and the root object at index 1. Reading it this way shows the stored key names without
    // going through the decoder under test.
    const auto plist = NSPropertyListSerialization::propertyListWithData(
        archive, NSPropertyListSerialization::NSPropertyListImmutable);
    std::set<std::string> keys;
    if (!plist) return keys;
    const Value* objects = plist->find("$objects");
    // Anything that is not an archive with a root object gives the empty set, so the caller's
    // comparison fails with a readable difference and the index 1 below stays within the array.
    if (!objects || !objects->isArray() || objects->asArray().size() < 2) return keys;
    for (const auto& [key, value] : objects->asArray()[1].asDictionary())
        if (key != "$class") keys.insert(key);
    return keys;
}

}  // namespace

// The round trip goes through the real archiver and unarchiver. The record has 29 fields set, and
// 28 of them must come back.
TEST(AppRegisterInfoTest, ArchiveKeepsEveryFieldButTheRankWeight) {
    const auto original = std::make_shared<AppRegisterInfo>(filledInfo());
    const auto archive = NSKeyedArchiver::archivedDataWithRootObject(original);
    ASSERT_TRUE(archive);
    const auto read = NSKeyedUnarchiver::unarchivedObjectOfClass<AppRegisterInfo>(*archive);
    ASSERT_TRUE(read);
    AppRegisterInfo expected = filledInfo();
    // The one field that the archive does not carry, so the expected record has to hold the value
    // of a freshly read one.
    expected.rankWeight = 0;
    // The tricky fields by name; every field through a second archive of what was read.
    EXPECT_EQ(read->rankWeight, 0u);
    EXPECT_EQ(read->appInfoVer, expected.appInfoVer);
    EXPECT_EQ(read->lastUpdateInfoTime, expected.lastUpdateInfoTime);
    EXPECT_EQ(read->appInfoFlag, expected.appInfoFlag);
    EXPECT_EQ(read->nextUpdateInfoTime, expected.nextUpdateInfoTime);
    EXPECT_EQ(read->needUpdateWatermark, true);
    EXPECT_EQ(read->appDescription4ZhTw, expected.appDescription4ZhTw);
    EXPECT_EQ(read->appDownloadUrlMD5, expected.appDownloadUrlMD5);
    // Both sides pass through the same encoder, so equal bytes mean that the encoded fields are
    // equal. A field the encoder skips would look the same on both sides; the key list in the next
    // test covers that.
    EXPECT_EQ(
        *NSKeyedArchiver::archivedDataWithRootObject(read),
        *NSKeyedArchiver::archivedDataWithRootObject(std::make_shared<AppRegisterInfo>(expected)));
}

TEST(AppRegisterInfoTest, ArchiveUsesTheRecordsOwnKeys) {
    const auto archive = NSKeyedArchiver::archivedDataWithRootObject(
        std::make_shared<AppRegisterInfo>(filledInfo()));
    ASSERT_TRUE(archive);
    // Comparing whole sets catches a missing key as well as an extra one, such as one for
    // rankWeight. The keys are not simply the field names: needUpdateWatermark, for example, is
    // stored as "needUpdateWaterMark", and most of the later ones are all lower case. Renaming one
    // would make existing archives read as if the value were absent.
    const std::set<std::string> expected = {"added",
                                            "appID",
                                            "appIdentifier",
                                            "appName",
                                            "appName4ZhTw",
                                            "appName4EnUs",
                                            "description",
                                            "description4EnUs",
                                            "description4ZhTw",
                                            "appurl",
                                            "needUpdateInfo",
                                            "needUpdateIcon",
                                            "needUpdateWaterMark",
                                            "appInfoVer",
                                            "appiconurl",
                                            "appwatermarkurl",
                                            "lastUpdateInfoTime",
                                            "lastUpdateWatermarkTime",
                                            "lastUpdateIconTime",
                                            "apptypelist",
                                            "appdevinfo",
                                            "appinfoflag",
                                            "appupdateversion",
                                            "appcanshownew",
                                            "isnewapp",
                                            "appdownloadurl",
                                            "appdownloadurlmd5",
                                            "nextupdateinfotime"};
    EXPECT_EQ(archivedKeys(*archive), expected);

    AppSettingItem item;
    item.appID = "lm1";
    item.openID = "o1";
    // The highest and the lowest bit are set, so both a sign problem and a lost top bit would
    // change the value.
    item.flag = 0x80000001u;
    item.appAddedByUser = true;
    const auto itemArchive =
        NSKeyedArchiver::archivedDataWithRootObject(std::make_shared<AppSettingItem>(item));
    ASSERT_TRUE(itemArchive);
    // The setting item keeps its flag under "appAddedByUser", while the list above has "added";
    // the two classes do not share their key names.
    EXPECT_EQ(archivedKeys(*itemArchive),
              (std::set<std::string>{"appID", "openID", "flag", "appAddedByUser"}));
    const auto readItem = NSKeyedUnarchiver::unarchivedObjectOfClass<AppSettingItem>(*itemArchive);
    ASSERT_TRUE(readItem);
    EXPECT_EQ(readItem->appID, "lm1");
    EXPECT_EQ(readItem->openID, "o1");
    EXPECT_EQ(readItem->flag, 0x80000001u);
    EXPECT_TRUE(readItem->appAddedByUser);
}

// An absent key must not make decoding fail: the object is still built, the one key present is
// read, and the others keep an empty, zero or false value. This is checked for both record
// classes.
TEST(AppRegisterInfoTest, MissingKeysReadAsEmptyZeroOrNo) {
    const auto infoArchive = NSKeyedArchiver::archivedDataWithRootObject(
        std::make_shared<PartialRecord>("AppRegisterInfo"));
    ASSERT_TRUE(infoArchive);
    const auto info = NSKeyedUnarchiver::unarchivedObjectOfClass<AppRegisterInfo>(*infoArchive);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->appID, "lm1");
    EXPECT_EQ(info->appName, "");
    EXPECT_EQ(info->appInfoVer, 0u);
    EXPECT_EQ(info->nextUpdateInfoTime, 0u);
    EXPECT_FALSE(info->needUpdateWatermark);
    EXPECT_FALSE(info->appAddedByUser);

    // The same partial object under the other class name; only the name in the archive decides
    // which class is built.
    const auto itemArchive = NSKeyedArchiver::archivedDataWithRootObject(
        std::make_shared<PartialRecord>("AppSettingItem"));
    ASSERT_TRUE(itemArchive);
    const auto item = NSKeyedUnarchiver::unarchivedObjectOfClass<AppSettingItem>(*itemArchive);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->appID, "lm1");
    EXPECT_EQ(item->openID, "");
    EXPECT_EQ(item->flag, 0u);
    EXPECT_FALSE(item->appAddedByUser);
}

TEST(AppRegisterInfoTest, DescriptionNamesTheApplication) {
    AppRegisterInfo info;
    info.appName = "字句";
    info.appID = "lm3a9d1c";
    // The text is compared exactly, with a space after the opening brace and none before the
    // closing one.
    EXPECT_EQ(info.description(), "{ name:字句 appid:lm3a9d1c}");
}
