/*
 * Checks a shared message and turns it into a dictionary and back. Nested content is delegated:
 * the image and the media object check, write and read their own part, while this code handles the
 * text, the "__class" mark and the rules between the parts. Reading does not validate, so a caller
 * that needs a complete message must call validate() as well.
 */
#include "sdk/vozo/VZMessageObject.h"

#include "sdk/vozo/NSString+VZWordCount.h"
#include "sdk/vozo/VZBaseMediaObject.h"
#include "sdk/vozo/VZImageObject.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"

std::optional<std::string> VZMessageObject::validate() const {
    if (!text && !imageObject && !mediaObject)
        return std::string("消息中文本内容、图片内容和多媒体内容必须至少有一项不能为空");
    if (imageObject && mediaObject) return std::string("消息中图片内容和多媒体内容不能共存");
    // Exactly 140 passes and 141 fails. The parts' own checks come later, so a text that is too
    // long is reported before a bad image.
    if (text && vz_wordCount(*text) > kMaxTextWords)
        return std::string("消息文本内容长度必须小于140个汉字");
    if (imageObject) {
        if (auto error = imageObject->validate()) return error;
    }
    if (mediaObject) {
        if (auto error = mediaObject->validate()) return error;
    }
    return std::nullopt;
}

Value VZMessageObject::dictionaryWithMessage(const VZMessageObject& message) {
    Value form = Value::emptyDictionary();
    Value::Dictionary& d = form.mutableDictionary();
    VZDictionaryReader::put(d, "text", message.text);
    if (message.imageObject)
        d.set("imageObject", VZImageObject::dictionaryWithImageObject(*message.imageObject));
    if (message.mediaObject)
        d.set("mediaObject", VZBaseMediaObject::dictionaryWithMediaObject(*message.mediaObject));
    d.set("__class", Value(kClassName));
    return form;
}

std::shared_ptr<VZMessageObject> VZMessageObject::messageWithDictionary(const Value& dictionary) {
    const Value::Dictionary& d = dictionary.asDictionary();
    // A missing "__class" reads as an empty optional, which is unequal to the name, so it is
    // turned down too.
    if (VZDictionaryReader::text(d, "__class") != kClassName) return nullptr;
    // Looks at keys alone: an "imageObject" form without image bytes passes here but leaves the
    // field null, and validate() then refuses the message.
    if (!d.contains("text") && !d.contains("imageObject") && !d.contains("mediaObject"))
        return nullptr;
    auto made = message();
    made->text = VZDictionaryReader::text(d, "text");
    if (const Value* image = VZDictionaryReader::dictionary(d, "imageObject"))
        made->imageObject = VZImageObject::imageObjectWithDictionary(*image);
    if (const Value* media = VZDictionaryReader::dictionary(d, "mediaObject"))
        made->mediaObject = VZBaseMediaObject::mappedMediaObjectWithDictionary(*media);
    return made;
}
