// Groups: checks of messages, images, multimedia objects and orders (each limit at and
// just past its edge, in the order the checks run); dictionary forms (round trips of
// every content kind, and the forms that read as nothing); the image of an image object.
#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "sdk/vozo/VZBaseMediaObject.h"
#include "sdk/vozo/VZImageObject.h"
#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZOrderObject.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

namespace {

// 255 UTF-16 units in 765 bytes, so a check that counts bytes fails it.
const std::string k255Units = repeatedText("中", 255);
// One unit past the limit of 255: 255 Chinese characters of one unit each, plus one letter.
const std::string k256Units = repeatedText("中", 255) + "a";

// The size is what the checks look at. The repeated byte is no image format, so such an object
// passes validation and still decodes to no image.
std::shared_ptr<VZImageObject> imageOfSize(size_t bytes) {
    auto image = VZImageObject::object();
    image->imageData = Data(std::vector<uint8_t>(bytes, 0x5a));
    return image;
}

// Passes every check as it stands. A case spoils one field, so the error it gets can come from
// that field alone.
std::shared_ptr<VZWebpageObject> validWebpage() {
    auto page = VZWebpageObject::object();
    page->objectID = "card-1";
    page->title = "一张字卡";
    page->webpageUrl = "https://vesk.example/card/1";
    return page;
}

// Fills in the id and title that every kind needs, so that validation gets past the shared checks
// and reaches those of the kind. It returns the same object under its own type, which lets the
// caller go on to set the kind's addresses.
template <class T>
std::shared_ptr<T> withBase(std::shared_ptr<T> object) {
    object->objectID = "m1";
    object->title = "title";
    return object;
}

}  // namespace

// validate() returns the message of the first check that fails, or nothing when all pass. Cases
// that break two rules at once therefore fix the order of the checks, and pairs such as 10,485,760
// and 10,485,761 bytes (10 x 1024 x 1024, and one more) fix the limits.
TEST(VZMessageObjectTest, MessageChecksRunInOrder) {
    struct Case {
        const char* name;
        std::function<void(VZMessageObject&)> fill;
        // Empty means the message must pass.
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {.name = "nothing in it",
         .fill = [](VZMessageObject&) {},
         .error = "消息中文本内容、图片内容和多媒体内容必须至少有一项不能为空"},
        {.name = "image and web page, even with a text too long",
         .fill =
             [](VZMessageObject& m) {
                 // On its own this text would be refused for its length. The error expected is the
                 // one about image and media together, so that check has to run before the one on
                 // length.
                 m.text = repeatedText("中", 141);
                 m.imageObject = imageOfSize(10);
                 m.mediaObject = validWebpage();
             },
         .error = "消息中图片内容和多媒体内容不能共存"},
        {.name = "141 Chinese characters",
         .fill = [](VZMessageObject& m) { m.text = repeatedText("中", 141); },
         .error = "消息文本内容长度必须小于140个汉字"},
        {.name = "140 Chinese characters and a web page",
         .fill =
             [](VZMessageObject& m) {
                 // Exactly at the limit. The next case passes with 280 letters, so a letter counts
                 // as half a Chinese character: 280 / 2 = 140.
                 m.text = repeatedText("中", 140);
                 m.mediaObject = validWebpage();
             },
         .error = std::nullopt},
        {.name = "280 letters",
         .fill = [](VZMessageObject& m) { m.text = repeatedText("a", 280); },
         .error = std::nullopt},
        {.name = "image of exactly 10 MB",
         .fill = [](VZMessageObject& m) { m.imageObject = imageOfSize(10'485'760); },
         .error = std::nullopt},
        {.name = "image one byte over 10 MB",
         .fill = [](VZMessageObject& m) { m.imageObject = imageOfSize(10'485'761); },
         .error = "消息的图片内容中，图片数据不能为空并且大小不能超过10M"},
        {.name = "image without data",
         .fill = [](VZMessageObject& m) { m.imageObject = VZImageObject::object(); },
         .error = "消息的图片内容中，图片数据不能为空并且大小不能超过10M"},
        {.name = "text and a web page without its address",
         .fill =
             [](VZMessageObject& m) {
                 m.text = "ok";
                 m.mediaObject = validWebpage();
                 // The cast holds because validWebpage() made the object just above. The message
                 // has a valid text, yet it must still fail with the error of its media object.
                 static_cast<VZWebpageObject&>(*m.mediaObject).webpageUrl.reset();
             },
         .error = "Webpage多媒体内容的webpageUrl不能为空并且长度不能超过255"},
        {.name = "empty text is a text",
         .fill = [](VZMessageObject& m) { m.text = ""; },
         .error = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh message for each case, so nothing filled in by one reaches the next.
        auto message = VZMessageObject::message();
        c.fill(*message);
        EXPECT_EQ(message->validate(), c.error);
    }
}

// Covers the checks shared by all media kinds first and then those of web pages, music and video.
// Lengths are counted in UTF-16 units, so the texts are chosen to give a different verdict if
// bytes or whole characters were counted instead.
TEST(VZMessageObjectTest, MediaChecksRunInOrderWithLimitsInUTF16Units) {
    struct Case {
        const char* name;
        // Builds the object when the loop reaches the case, and hands any kind back as a pointer
        // to the base, so validate() is called the way a message would meet it.
        std::function<std::shared_ptr<VZBaseMediaObject>()> make;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {.name = "the base kind itself",
         .make = [] { return withBase(VZBaseMediaObject::object()); },
         .error = "不能直接发送 VZBaseMediaObject 类型的多媒体对象"},
        {.name = "web page with id, title and address of 255 units each",
         .make =
             [] {
                 auto page = VZWebpageObject::object();
                 // All three sit at 255 units but take 765 bytes, so they pass only if units are
                 // counted.
                 page->objectID = page->title = page->webpageUrl = k255Units;
                 return page;
             },
         .error = std::nullopt},
        {.name = "no id",
         .make =
             [] {
                 auto page = validWebpage();
                 // Missing and too long share one message, so both are tried for the id: this case
                 // and the two that follow.
                 page->objectID.reset();
                 return page;
             },
         .error = "多媒体对象ID不能为空且长度不能超过255"},
        {.name = "id of 256 units",
         .make =
             [] {
                 auto page = validWebpage();
                 page->objectID = k256Units;
                 return page;
             },
         .error = "多媒体对象ID不能为空且长度不能超过255"},
        {.name = "id of 128 characters outside the basic plane (256 units)",
         .make =
             [] {
                 auto page = validWebpage();
                 // Each of these characters takes a surrogate pair, so 128 of them make 256 units
                 // and fail. Counted as characters they would be well under 255.
                 page->objectID = repeatedText("😀", 128);
                 return page;
             },
         .error = "多媒体对象ID不能为空且长度不能超过255"},
        {.name = "no title",
         .make =
             [] {
                 auto page = validWebpage();
                 page->title.reset();
                 return page;
             },
         .error = "多媒体内容中标题不能为空且长度不能大于1K"},
        {.name = "title of 1,025 units",
         .make =
             [] {
                 auto page = validWebpage();
                 // The limit called 1K is 1,024 units. This is one more.
                 page->title = repeatedText("中", 1025);
                 return page;
             },
         .error = "多媒体内容中标题不能为空且长度不能大于1K"},
        {.name = "title and description of 1,024 units",
         .make =
             [] {
                 auto page = validWebpage();
                 // 1,024 of these characters are 3,072 bytes, so a limit in bytes would refuse
                 // them. Title and description are put at their limits together.
                 page->title = page->description = repeatedText("中", 1024);
                 return page;
             },
         .error = std::nullopt},
        {.name = "description of 1,025 units",
         .make =
             [] {
                 auto page = validWebpage();
                 // The description is optional, as validWebpage() passes without one, but it has
                 // the same limit as the title when present.
                 page->description = repeatedText("中", 1025);
                 return page;
             },
         .error = "多媒体内容中描述长度不能大于1K"},
        {.name = "thumbnail of 32,768 bytes",
         .make =
             [] {
                 auto page = validWebpage();
                 // 32 x 1024 = 32,768 bytes is still allowed, and the next case adds one. The
                 // bytes are zeros, so the size is checked and not whether they form a picture.
                 page->thumbnailData = Data(std::vector<uint8_t>(32'768));
                 return page;
             },
         .error = std::nullopt},
        {.name = "thumbnail of 32,769 bytes",
         .make =
             [] {
                 auto page = validWebpage();
                 page->thumbnailData = Data(std::vector<uint8_t>(32'769));
                 return page;
             },
         .error = "多媒体内容中缩略图大小不能大于32K"},
        {.name = "scheme of 256 units",
         .make =
             [] {
                 auto page = validWebpage();
                 // Also optional: a web page without a scheme passes, and the limit applies once
                 // one is set.
                 page->scheme = k256Units;
                 return page;
             },
         .error = "多媒体点击打开第三方应用的scheme长度不能大于255"},
        {.name = "base checks before the kind's: no title and no address",
         .make =
             [] {
                 auto page = validWebpage();
                 // Two faults at once. The title belongs to the shared checks and the address to
                 // the web page's own, so the title must be the one reported.
                 page->title.reset();
                 page->webpageUrl.reset();
                 return page;
             },
         .error = "多媒体内容中标题不能为空且长度不能大于1K"},
        {.name = "web page address of 256 units",
         .make =
             [] {
                 auto page = validWebpage();
                 page->webpageUrl = k256Units;
                 return page;
             },
         .error = "Webpage多媒体内容的webpageUrl不能为空并且长度不能超过255"},
        {.name = "music without its address",
         .make = [] { return withBase(VZMusicObject::object()); },
         .error = "Music多媒体内容的musicUrl不能为空并且长度不能超过255"},
        {.name = "music with every address at 255 units",
         .make =
             [] {
                 auto music = withBase(VZMusicObject::object());
                 // The four addresses are checked separately, so all are set to the limit at once;
                 // the cases after this push one at a time past it.
                 music->musicUrl = music->musicLowBandUrl = music->musicStreamUrl =
                     music->musicLowBandStreamUrl = k255Units;
                 return music;
             },
         .error = std::nullopt},
        {.name = "music low-band address too long",
         .make =
             [] {
                 auto music = withBase(VZMusicObject::object());
                 // One letter is enough for the required address, since its form is not checked.
                 // Without it the first music check would fail and hide the one under test.
                 music->musicUrl = "m";
                 music->musicLowBandUrl = k256Units;
                 return music;
             },
         .error = "Music多媒体内容的musicLowBandUrl长度不能超过255"},
        {.name = "music stream address too long",
         .make =
             [] {
                 auto music = withBase(VZMusicObject::object());
                 music->musicUrl = "m";
                 music->musicStreamUrl = k256Units;
                 return music;
             },
         .error = "Music多媒体内容的musicStreamUrl长度不能超过255"},
        {.name = "music low-band stream address too long",
         .make =
             [] {
                 auto music = withBase(VZMusicObject::object());
                 // The last of the music checks: reaching it takes a valid required address, while
                 // the optional ones in between may stay unset.
                 music->musicUrl = "m";
                 music->musicLowBandStreamUrl = k256Units;
                 return music;
             },
         .error = "Music多媒体内容的musicLowBandStreamUrl长度不能超过255"},
        {.name = "video without its address",
         .make = [] { return withBase(VZVideoObject::object()); },
         .error = "Video多媒体内容的videoUrl不能为空并且长度不能超过255"},
        {.name = "video with every address at 255 units",
         .make =
             [] {
                 auto video = withBase(VZVideoObject::object());
                 // The same limits as for music, repeated because the video kind has fields and
                 // messages of its own.
                 video->videoUrl = video->videoLowBandUrl = video->videoStreamUrl =
                     video->videoLowBandStreamUrl = k255Units;
                 return video;
             },
         .error = std::nullopt},
        {.name = "video low-band address too long",
         .make =
             [] {
                 auto video = withBase(VZVideoObject::object());
                 // As with music, the required address is filled with the least that passes, so
                 // the error comes from the optional one.
                 video->videoUrl = "v";
                 video->videoLowBandUrl = k256Units;
                 return video;
             },
         .error = "Video多媒体内容的videoLowBandUrl长度不能超过255"},
        {.name = "video stream address too long",
         .make =
             [] {
                 auto video = withBase(VZVideoObject::object());
                 video->videoUrl = "v";
                 video->videoStreamUrl = k256Units;
                 return video;
             },
         .error = "Video多媒体内容的videoStreamUrl长度不能超过255"},
        {.name = "video low-band stream address too long",
         .make =
             [] {
                 auto video = withBase(VZVideoObject::object());
                 video->videoUrl = "v";
                 video->videoLowBandStreamUrl = k256Units;
                 return video;
             },
         .error = "Video多媒体内容的videoLowBandStreamUrl长度不能超过255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole message, so a case fails as well when the object is refused for
        // another reason than the one meant.
        EXPECT_EQ(c.make()->validate(), c.error);
    }
}

TEST(VZMessageObjectTest, OrderNeedsItsParameterString) {
    auto order = VZOrderObject::order();
    // A new order has no string at all and is refused. An empty string counts as given and passes,
    // just as empty text does in a message.
    EXPECT_EQ(order->validate(), "必须传递订单参数串");
    order->orderString = "";
    EXPECT_EQ(order->validate(), std::nullopt);
}

// Turns objects into dictionaries and back. The __class entry is what lets the reader choose the
// kind of media object to build, so it is checked in the message and in the nested object before
// anything is read back.
TEST(VZMessageObjectTest, DictionaryFormsRoundTripEveryContentKind) {
    // Music carries the optional shared fields too (description, thumbnail and scheme), so they
    // are taken through the round trip once; the other kinds leave them unset.
    auto music = withBase(VZMusicObject::object());
    music->description = "歌";
    music->thumbnailData = Data{1, 2, 3};
    music->scheme = "vesk://card/1";
    music->musicUrl = "https://m/1";
    music->musicLowBandUrl = "https://m/1l";
    music->musicStreamUrl = "https://m/1s";
    music->musicLowBandStreamUrl = "https://m/1ls";
    auto video = withBase(VZVideoObject::object());
    video->videoUrl = "https://v/1";
    video->videoLowBandUrl = "https://v/1l";
    video->videoStreamUrl = "https://v/1s";
    video->videoLowBandStreamUrl = "https://v/1ls";
    // Held as base pointers, so the loop has to rely on className() and the virtual behaviour to
    // tell the kinds apart.
    const std::shared_ptr<VZBaseMediaObject> kinds[] = {validWebpage(), music, video};
    for (const auto& media : kinds) {
        SCOPED_TRACE(media->className());
        auto message = VZMessageObject::message();
        message->text = "一句话";
        message->mediaObject = media;
        const Value form = VZMessageObject::dictionaryWithMessage(*message);
        EXPECT_EQ(form["__class"], Value("VZMessageObject"));
        EXPECT_EQ(form["mediaObject"]["__class"], Value(media->className()));

        auto back = VZMessageObject::messageWithDictionary(form);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->text, "一句话");
        // A part that was not set must come back unset, not as an empty object.
        EXPECT_FALSE(back->imageObject);
        ASSERT_TRUE(back->mediaObject);
        // className() gives a C string, so the characters are compared and not the pointers.
        EXPECT_STREQ(back->mediaObject->className(), media->className());
        // Writing the object read back and comparing it with the first form covers the fields of
        // every kind without naming them here.
        EXPECT_EQ(VZBaseMediaObject::dictionaryWithMediaObject(*back->mediaObject),
                  form["mediaObject"]);
    }

    auto withImage = VZMessageObject::message();
    withImage->imageObject = imageOfSize(3);
    const Value form = VZMessageObject::dictionaryWithMessage(*withImage);
    // The whole form is compared, which also shows what is left out: no keys for the unset text
    // and media object, and no __class inside the image.
    EXPECT_EQ(form, Value::dictionary({{"imageObject",
                                        Value::dictionary({{"imageData", Data{0x5a, 0x5a, 0x5a}}})},
                                       {"__class", "VZMessageObject"}}));
    auto back = VZMessageObject::messageWithDictionary(form);
    // Both are checked in one condition, in this order, because the image can only be asked for
    // once there is a message.
    ASSERT_TRUE(back && back->imageObject);
    EXPECT_EQ(back->imageObject->imageData, withImage->imageObject->imageData);
    EXPECT_FALSE(back->text);

    auto order = VZOrderObject::order();
    // Contains = and &, which must come through unchanged: the order string is carried as it is
    // and not taken apart.
    order->orderString = "partner=1&total=9.9";
    const Value orderForm = VZOrderObject::dictionaryWithOrder(*order);
    EXPECT_EQ(orderForm, Value::dictionary({{"orderString", "partner=1&total=9.9"},
                                            {"__class", "VZOrderObject"}}));
    EXPECT_EQ(VZOrderObject::orderWithDictionary(orderForm)->orderString, order->orderString);
}

// A reader answers null for a form it cannot use. Messages, media objects and orders need a
// fitting __class, and each needs content of its own, so the cases take away or falsify one of
// these at a time.
TEST(VZMessageObjectTest, FormsThatReadAsNothing) {
    const Value text = Value("x");
    struct Case {
        const char* name;
        // Whether the reader returned an object. The readers run while the table is being built,
        // so the loop just reports the outcomes under their names.
        bool read;
    };
    const Case cases[] = {
        {"message with a class but no content",
         (bool)VZMessageObject::messageWithDictionary(
             Value::dictionary({{"__class", "VZMessageObject"}}))},
        {"message without a class",
         (bool)VZMessageObject::messageWithDictionary(Value::dictionary({{"text", "x"}}))},
        {"message of a class that is no message",
         (bool)VZMessageObject::messageWithDictionary(
             Value::dictionary({{"__class", "VZAuthorizeRequest"}, {"text", "x"}}))},
        {"message that is no dictionary", (bool)VZMessageObject::messageWithDictionary(text)},
        {"image without data",
         (bool)VZImageObject::imageObjectWithDictionary(Value::dictionary({{"imageData", "x"}}))},
        {"media object without a class", (bool)VZBaseMediaObject::mappedMediaObjectWithDictionary(
                                             Value::dictionary({{"title", "x"}}))},
        {"media object of a request's class",
         (bool)VZBaseMediaObject::mappedMediaObjectWithDictionary(
             Value::dictionary({{"__class", "VZSendMessageToVozoRequest"}}))},
        {"order without its string", (bool)VZOrderObject::orderWithDictionary(
                                         Value::dictionary({{"__class", "VZOrderObject"}}))},
        {"order of another class", (bool)VZOrderObject::orderWithDictionary(Value::dictionary(
                                       {{"__class", "VZMessageObject"}, {"orderString", "x"}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.read);
    }

    // A content key of the wrong kind is absent, but the message still reads.
    auto odd = VZMessageObject::messageWithDictionary(
        Value::dictionary({{"__class", "VZMessageObject"}, {"text", 12}, {"imageObject", "x"}}));
    // Differs from the first case in the table, where no content key is present at all. Here text
    // and imageObject are present with the wrong kinds of value, and that is enough for the
    // message to be read.
    ASSERT_TRUE(odd);
    // The number 12 is not turned into the text "12"; the field stays unset.
    EXPECT_FALSE(odd->text);
    EXPECT_FALSE(odd->imageObject);
    // Nothing usable was read, so validation treats it like a new message and gives the same error
    // as the first case of the message checks.
    EXPECT_EQ(odd->validate(), "消息中文本内容、图片内容和多媒体内容必须至少有一项不能为空");
}

TEST(VZMessageObjectTest, ImageObjectDecodesItsData) {
    // Covers three states: no data, data that is no image, and a real PNG. The first two give a
    // null image.
    EXPECT_FALSE(VZImageObject::object()->image());
    EXPECT_FALSE(imageOfSize(16)->image());  // no image format

    // Width and height differ, so swapping them would show in the sizes below.
    UIGraphics::beginImageContext(CGSize{3, 2});
    // Has to be taken before the context is ended, since the drawing is read from the current
    // context.
    const auto drawn = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    auto image = VZImageObject::object();
    // Encoding the drawn image gives real image data without needing a file beside the test.
    image->imageData = drawn->PNGRepresentation();
    const auto decoded = image->image();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size().width, 3);
    EXPECT_EQ(decoded->size().height, 2);
}
