/*
 * Checks an image's bytes, decodes them on request and carries them through a dictionary under the
 * one key "imageData", which writer and reader must share.
 */
#include "sdk/vozo/VZImageObject.h"

#include "platform/graphics/UIImage.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"

std::shared_ptr<UIImage> VZImageObject::image() const {
    return imageData ? UIImage::imageWithData(*imageData) : nullptr;
}

std::optional<std::string> VZImageObject::validate() const {
    // The unset case is tested first so that length() is not asked of an empty optional; exactly
    // 10485760 bytes still pass.
    if (!imageData || imageData->length() > kMaxImageBytes)
        return std::string("消息的图片内容中，图片数据不能为空并且大小不能超过10M");
    return std::nullopt;
}

Value VZImageObject::dictionaryWithImageObject(const VZImageObject& image) {
    Value form = Value::emptyDictionary();
    VZDictionaryReader::put(form.mutableDictionary(), "imageData", image.imageData);
    return form;
}

std::shared_ptr<VZImageObject> VZImageObject::imageObjectWithDictionary(const Value& dictionary) {
    auto data = VZDictionaryReader::data(dictionary.asDictionary(), "imageData");
    if (!data) return nullptr;
    auto image = object();
    image->imageData = std::move(data);
    return image;
}
