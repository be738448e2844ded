/*
 * Validates media objects and converts them to and from dictionaries that name their own class.
 * dictionaryWithMediaObject lets the object write its keys and adds "__class";
 * mappedMediaObjectWithDictionary reads that name back, finds a maker in a fixed table and lets
 * the new object load itself. Each kind's validate, store and load run the base version first,
 * then handle the kind's own URLs. Mapping does not validate, so a mapped object can still fail
 * validate.
 */
#include "sdk/vozo/VZBaseMediaObject.h"

#include <typeinfo>

#include "platform/foundation/NSString.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"

namespace {

using MediaMaker = std::shared_ptr<VZBaseMediaObject> (*)();

// Gives every kind a maker with one common signature, so that a single table of function pointers
// can hold them; the shared_ptr<T> converts to the base pointer on return.
template <class T>
std::shared_ptr<VZBaseMediaObject> makeMediaObject() {
    return std::make_shared<T>();
}

// The media kinds a dictionary may name.
MediaMaker mediaMakerNamed(std::string_view name) {
    struct Kind {
        const char* name;
        MediaMaker make;
    };
    // A new media kind needs a row here, or its dictionaries map to nullptr. The base has a row
    // too, so a dictionary naming it is mapped, though validate then rejects the object.
    static constexpr Kind kKinds[] = {
        {VZWebpageObject::kClassName, makeMediaObject<VZWebpageObject>},
        {VZMusicObject::kClassName, makeMediaObject<VZMusicObject>},
        {VZVideoObject::kClassName, makeMediaObject<VZVideoObject>},
        {VZBaseMediaObject::kClassName, makeMediaObject<VZBaseMediaObject>},
    };
    // name is a string_view, so == compares characters, not pointers.
    for (const Kind& kind : kKinds)
        if (name == kind.name) return kind.make;
    return nullptr;
}

// A required URL of a kind: present and within the limit.
bool isBadRequiredURL(const std::optional<std::string>& url) {
    // Absence is tested first, since the length is read through the optional. With the limit of
    // 255, a URL of 255 units is accepted and one of 256 is bad.
    return !url || NSString::length(*url) > VZBaseMediaObject::kMaxURLLength;
}

// An absent URL is acceptable here; only a present one is measured.
bool isBadOptionalURL(const std::optional<std::string>& url) {
    return url && NSString::length(*url) > VZBaseMediaObject::kMaxURLLength;
}

}  // namespace

// Absent text counts as not too long, so a caller that requires the text must test for absence
// itself, as validate does for objectID and title.
bool VZBaseMediaObject::isLongerThan(const std::optional<std::string>& text, size_t limit) {
    return text && NSString::length(*text) > limit;
}

std::optional<std::string> VZBaseMediaObject::validate() const {
    // The class has virtual functions, so typeid(*this) gives the object's actual type. A plain
    // base object stops here, while a kind that calls this version goes on to the checks below.
    if (typeid(*this) == typeid(VZBaseMediaObject))
        return std::string("不能直接发送 VZBaseMediaObject 类型的多媒体对象");
    if (!objectID || isLongerThan(objectID, kMaxIDLength))
        return std::string("多媒体对象ID不能为空且长度不能超过255");
    if (!title || isLongerThan(title, kMaxTitleLength))
        return std::string("多媒体内容中标题不能为空且长度不能大于1K");
    if (isLongerThan(description, kMaxDescriptionLength))
        return std::string("多媒体内容中描述长度不能大于1K");
    // Measured in bytes, unlike the texts: 32 * 1024 = 32,768 bytes pass and one more fails.
    if (thumbnailData && thumbnailData->length() > kMaxThumbnailBytes)
        return std::string("多媒体内容中缩略图大小不能大于32K");
    if (isLongerThan(scheme, kMaxSchemeLength))
        return std::string("多媒体点击打开第三方应用的scheme长度不能大于255");
    return std::nullopt;
}

void VZBaseMediaObject::storeToDictionary(Value::Dictionary& d) const {
    VZDictionaryReader::put(d, "objectID", objectID);
    VZDictionaryReader::put(d, "title", title);
    VZDictionaryReader::put(d, "description", description);
    VZDictionaryReader::put(d, "thumbnailData", thumbnailData);
    VZDictionaryReader::put(d, "scheme", scheme);
}

// Each field is assigned from the dictionary, so values the object held before are not kept.
void VZBaseMediaObject::loadFromDictionary(const Value::Dictionary& d) {
    objectID = VZDictionaryReader::text(d, "objectID");
    title = VZDictionaryReader::text(d, "title");
    description = VZDictionaryReader::text(d, "description");
    thumbnailData = VZDictionaryReader::data(d, "thumbnailData");
    scheme = VZDictionaryReader::text(d, "scheme");
}

Value VZBaseMediaObject::dictionaryWithMediaObject(const VZBaseMediaObject& object) {
    Value form = Value::emptyDictionary();
    Value::Dictionary& d = form.mutableDictionary();
    object.storeToDictionary(d);
    // className is virtual, so this is the actual kind's name even through a base reference. It
    // must match a row of the maker table for the object to be mapped back.
    d.set("__class", Value(object.className()));
    return form;
}

std::shared_ptr<VZBaseMediaObject> VZBaseMediaObject::mappedMediaObjectWithDictionary(
    const Value& dictionary) {
    const auto name = VZDictionaryReader::text(dictionary.asDictionary(), "__class");
    // A missing name skips the lookup, so missing and unknown names both end in the nullptr return
    // below.
    const MediaMaker make = name ? mediaMakerNamed(*name) : nullptr;
    if (!make) return nullptr;
    auto object = make();
    // The call is virtual, so the kind's own URLs are loaded along with the base fields.
    object->loadFromDictionary(dictionary.asDictionary());
    return object;
}

std::optional<std::string> VZWebpageObject::validate() const {
    if (auto error = VZBaseMediaObject::validate()) return error;
    if (isBadRequiredURL(webpageUrl))
        return std::string("Webpage多媒体内容的webpageUrl不能为空并且长度不能超过255");
    return std::nullopt;
}

void VZWebpageObject::storeToDictionary(Value::Dictionary& d) const {
    VZBaseMediaObject::storeToDictionary(d);
    VZDictionaryReader::put(d, "webpageUrl", webpageUrl);
}

void VZWebpageObject::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseMediaObject::loadFromDictionary(d);
    webpageUrl = VZDictionaryReader::text(d, "webpageUrl");
}

// Only musicUrl is required. The first failure ends the check: with musicUrl missing and a
// musicStreamUrl of 300 units, only the musicUrl text is returned.
std::optional<std::string> VZMusicObject::validate() const {
    if (auto error = VZBaseMediaObject::validate()) return error;
    if (isBadRequiredURL(musicUrl))
        return std::string("Music多媒体内容的musicUrl不能为空并且长度不能超过255");
    if (isBadOptionalURL(musicLowBandUrl))
        return std::string("Music多媒体内容的musicLowBandUrl长度不能超过255");
    if (isBadOptionalURL(musicStreamUrl))
        return std::string("Music多媒体内容的musicStreamUrl长度不能超过255");
    if (isBadOptionalURL(musicLowBandStreamUrl))
        return std::string("Music多媒体内容的musicLowBandStreamUrl长度不能超过255");
    return std::nullopt;
}

void VZMusicObject::storeToDictionary(Value::Dictionary& d) const {
    VZBaseMediaObject::storeToDictionary(d);
    VZDictionaryReader::put(d, "musicUrl", musicUrl);
    VZDictionaryReader::put(d, "musicLowBandUrl", musicLowBandUrl);
    VZDictionaryReader::put(d, "musicStreamUrl", musicStreamUrl);
    VZDictionaryReader::put(d, "musicLowBandStreamUrl", musicLowBandStreamUrl);
}

void VZMusicObject::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseMediaObject::loadFromDictionary(d);
    musicUrl = VZDictionaryReader::text(d, "musicUrl");
    musicLowBandUrl = VZDictionaryReader::text(d, "musicLowBandUrl");
    musicStreamUrl = VZDictionaryReader::text(d, "musicStreamUrl");
    musicLowBandStreamUrl = VZDictionaryReader::text(d, "musicLowBandStreamUrl");
}

// Follows the same rules as music, with videoUrl as the required one. The limit comes from
// kMaxURLLength through the shared helpers, but the messages spell out 255, so a new limit means
// editing them too.
std::optional<std::string> VZVideoObject::validate() const {
    if (auto error = VZBaseMediaObject::validate()) return error;
    if (isBadRequiredURL(videoUrl))
        return std::string("Video多媒体内容的videoUrl不能为空并且长度不能超过255");
    if (isBadOptionalURL(videoLowBandUrl))
        return std::string("Video多媒体内容的videoLowBandUrl长度不能超过255");
    if (isBadOptionalURL(videoStreamUrl))
        return std::string("Video多媒体内容的videoStreamUrl长度不能超过255");
    if (isBadOptionalURL(videoLowBandStreamUrl))
        return std::string("Video多媒体内容的videoLowBandStreamUrl长度不能超过255");
    return std::nullopt;
}

void VZVideoObject::storeToDictionary(Value::Dictionary& d) const {
    VZBaseMediaObject::storeToDictionary(d);
    VZDictionaryReader::put(d, "videoUrl", videoUrl);
    VZDictionaryReader::put(d, "videoLowBandUrl", videoLowBandUrl);
    VZDictionaryReader::put(d, "videoStreamUrl", videoStreamUrl);
    VZDictionaryReader::put(d, "videoLowBandStreamUrl", videoLowBandStreamUrl);
}

// Reads the same four keys that storeToDictionary writes; a URL added to the kind belongs in both
// and in validate.
void VZVideoObject::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseMediaObject::loadFromDictionary(d);
    videoUrl = VZDictionaryReader::text(d, "videoUrl");
    videoLowBandUrl = VZDictionaryReader::text(d, "videoLowBandUrl");
    videoStreamUrl = VZDictionaryReader::text(d, "videoStreamUrl");
    videoLowBandStreamUrl = VZDictionaryReader::text(d, "videoLowBandStreamUrl");
}
