// The records of the exchange and the media message, as the application makes them.
// Groups: defaults (every record and media object starts empty, shares go to a chat with a
// media message); the thumbnail (JPEG at quality 0.6, nothing for no image).
#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics/UIImage.h"
#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LMMediaMessage.h"
#include "sdk/lumechat/LMRecords.h"
#include "tests/sdk/lumechat/LumechatTestSupport.h"
#include "tests/support/TemporaryDevice.h"

// Checks what the exchange records hold before anyone fills them in, and how a media message makes
// its thumbnail. The defaults are table driven: each row pairs a name with a predicate that builds
// its own records and answers with a single bool, so one loop can cover unrelated types. Two
// further tests cover the payment time stamp's range and the thumbnail's encoding, size and
// handling of a null image.
struct RecordDefaultsCase {
    const char* name;
    std::function<bool()> startsEmpty;
};

TEST(LMRecordsTest, EveryRecordStartsWithZeroNoAndNothing) {
    const RecordDefaultsCase cases[] = {
        {.name = "share request: a chat, media, no text",
         .startsEmpty =
             [] {
                 // Declared without an initialiser on purpose to the check: the zeros have to come
                 // from the record itself. A plain number member that lost its default would be
                 // indeterminate here.
                 SendMessageToLMReq r;
                 return r.type == 0 && !r.openID && !r.text && !r.message && !r.bText &&
                        r.scene == 0;
             }},
        {.name = "login request",
         .startsEmpty =
             [] {
                 SendAuthReq r;
                 return !r.scope && !r.state && !r.openID;
             }},
        {.name = "payment: every text none, time stamp 0",
         .startsEmpty =
             [] {
                 PayReq r;
                 // The time stamp is a plain number with no "not set" state, so 0 stands for that,
                 // while the texts can be truly absent.
                 return !r.partnerId && !r.prepayId && !r.nonceStr && r.timeStamp == 0 &&
                        !r.package && !r.sign;
             }},
        {.name = "content requests",
         .startsEmpty =
             [] {
                 GetMessageFromLMReq g;
                 ShowMessageFromLMReq s;
                 LaunchFromLMReq l;
                 return !g.lang && !g.country && !s.message && !s.lang && !s.country &&
                        !l.message && !l.lang && !l.country;
             }},
        {.name = "official-account requests",
         .startsEmpty =
             [] {
                 JumpToBizProfileReq p;
                 JumpToBizWebviewReq w;
                 AddCardToLMCardPackageReq c;
                 // The card list is a container, so its default is an empty list and not an absent
                 // value.
                 return !p.username && !p.extMsg && p.profileType == 0 && w.webType == 0 &&
                        !w.tousrname && !w.extMsg && c.cardAry.empty();
             }},
        {.name = "login answer: success without a code",
         .startsEmpty =
             [] {
                 SendAuthResp r;
                 // A fresh answer already carries errCode 0, the same value as success, so the
                 // error code alone doesn't show that a login code arrived. The code has to be
                 // tested separately.
                 return r.errCode == 0 && !r.errStr && r.type == 0 && !r.code && !r.state &&
                        !r.lang && !r.country;
             }},
        {.name = "other answers",
         .startsEmpty =
             [] {
                 SendMessageToLMResp s;
                 PayResp p;
                 GetMessageFromLMResp g;
                 AddCardToLMCardPackageResp c;
                 LMCardItem item;
                 return s.errCode == 0 && !s.lang && !s.country && !p.returnKey && !g.text &&
                        !g.message && !g.bText && c.cardAry.empty() && !item.cardId &&
                        !item.extMsg && item.cardState == 0;
             }},
        {.name = "media message",
         .startsEmpty =
             [] {
                 // Messages and media objects come from factory functions and are reached through
                 // pointers, unlike the request and answer records, which are plain locals.
                 auto m = LMMediaMessage::message();
                 return !m->title && !m->description && !m->thumbData && !m->mediaTagName &&
                        !m->messageExt && !m->messageAction && !m->mediaObject;
             }},
        {.name = "media objects",
         .startsEmpty =
             [] {
                 auto image = LMImageObject::object();
                 auto music = LMMusicObject::object();
                 auto video = LMVideoObject::object();
                 auto page = LMWebpageObject::object();
                 auto extend = LMAppExtendObject::object();
                 auto emoticon = LMEmoticonObject::object();
                 auto file = LMFileObject::object();
                 return !image->imageData && !image->imageUrl && !music->musicUrl &&
                        !music->musicLowBandUrl && !music->musicDataUrl &&
                        !music->musicLowBandDataUrl && !video->videoUrl &&
                        !video->videoLowBandUrl && !page->webpageUrl && !extend->url &&
                        !extend->extInfo && !extend->fileData && !emoticon->emoticonData &&
                        !file->fileExtension && !file->fileData;
             }},
        {.name = "message in memory: command 0, result 1",
         .startsEmpty =
             [] {
                 AppCommunicateData d;
                 auto flat = LMMediaInternalMessage::message();
                 LMAuthInternal auth;
                 // result is the one number here that starts at 1 and not 0, so clearing this
                 // record to all zeros would not give its initial state.
                 return d.command() == 0 && !d.propertList && !d.fileData && !d.returnFromApp &&
                        d.result == 1 && d.scene == 0 && !d.conversationAccount && !d.openID &&
                        !d.sdkVer && !d.lang && !d.country && flat->objectType == 0 &&
                        !flat->title && !flat->fileData && !auth.scope && !auth.state;
             }},
    };
    for (const RecordDefaultsCase& c : cases) {
        // A predicate joins many checks into one bool, so a failure names the row through this
        // trace but not the member that was wrong.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.startsEmpty());
    }
}

TEST(LMRecordsTest, PaymentTimeStampHoldsTheWholeUnsignedRange) {
    PayReq r;
    // This is 2 to the power 32, minus 1, the largest unsigned 32-bit value. Held in a signed
    // 32-bit member it would print as -1, which the comparison as text would expose.
    r.timeStamp = 4'294'967'295u;
    EXPECT_EQ(std::to_string(r.timeStamp), "4294967295");
}

TEST(LMRecordsTest, ThumbImageIsTheJPEGAtQualitySixTenthsAndNoImageKeepsTheOld) {
    TemporaryDevice device;
    const auto picture = lumechatPicture(200, 120);
    auto message = LMMediaMessage::message();
    message->setThumbImage(picture);
    // Stops the test here if no thumbnail was made, because the lines below dereference it.
    ASSERT_TRUE(message->thumbData);
    // The expected bytes come from encoding the same picture again, so this relies on the encoder
    // giving identical output for identical input.
    EXPECT_EQ(*message->thumbData, *picture->JPEGRepresentation(0.6));
    // Shows that quality really changes the bytes. If the encoder ignored it, the comparison above
    // would pass at any setting.
    EXPECT_NE(*message->thumbData, *picture->JPEGRepresentation(0.9));
    // Not scaled: the thumbnail decodes at the picture's own size.
    const auto decoded = UIImage::imageWithData(*message->thumbData);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size().width, 200);
    EXPECT_EQ(decoded->size().height, 120);

    // A copy, not a reference, so that the check after the null call compares with the earlier
    // bytes and not with the member itself.
    const Data before = *message->thumbData;
    message->setThumbImage(nullptr);
    // Fails if the null image cleared the thumbnail as well as if it replaced it.
    EXPECT_EQ(message->thumbData, before);
}
