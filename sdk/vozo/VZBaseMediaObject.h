#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// One multimedia object that a message carries: the base of VZWebpageObject,
// VZMusicObject and VZVideoObject, never sent as itself. Lengths count UTF-16 units.
// Shared as shared_ptr. Main thread.
class VZBaseMediaObject {
public:
    static constexpr const char* kClassName = "VZBaseMediaObject";
    static constexpr size_t kMaxIDLength = 255;
    static constexpr size_t kMaxTitleLength = 1024;
    static constexpr size_t kMaxDescriptionLength = 1024;
    static constexpr size_t kMaxThumbnailBytes = 32 * 1024;
    static constexpr size_t kMaxSchemeLength = 255;
    // The limit of every URL of the kinds.
    static constexpr size_t kMaxURLLength = 255;

    virtual ~VZBaseMediaObject() = default;
    static std::shared_ptr<VZBaseMediaObject> object() {
        return std::make_shared<VZBaseMediaObject>();
    }

    std::optional<std::string> objectID;  // the caller's id of the object
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<Data> thumbnailData;
    std::optional<std::string> scheme;  // opens the sharing app when the content is tapped

    virtual const char* className() const { return kClassName; }

    // The base checks (id, title, description, thumbnail, scheme), then the kind's own.
    // This base itself never passes.
    virtual std::optional<std::string> validate() const;

    // "objectID", "title", "description", "thumbnailData", "scheme" (each when set),
    // then the kind's own keys.
    virtual void storeToDictionary(Value::Dictionary& dictionary) const;
    virtual void loadFromDictionary(const Value::Dictionary& dictionary);

    // storeToDictionary plus "__class".
    static Value dictionaryWithMediaObject(const VZBaseMediaObject& object);
    // A new object of the media kind named by "__class", loaded from the dictionary;
    // nullptr when the name is missing or names no media kind of this library.
    static std::shared_ptr<VZBaseMediaObject> mappedMediaObjectWithDictionary(
        const Value& dictionary);

protected:
    // Whether an optional text is longer than the limit, in UTF-16 units.
    static bool isLongerThan(const std::optional<std::string>& text, size_t limit);
};

// A web page.
class VZWebpageObject : public VZBaseMediaObject {
public:
    static constexpr const char* kClassName = "VZWebpageObject";
    static std::shared_ptr<VZWebpageObject> object() { return std::make_shared<VZWebpageObject>(); }

    std::optional<std::string> webpageUrl;

    const char* className() const override { return kClassName; }
    std::optional<std::string> validate() const override;
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};

// A piece of music.
class VZMusicObject : public VZBaseMediaObject {
public:
    static constexpr const char* kClassName = "VZMusicObject";
    static std::shared_ptr<VZMusicObject> object() { return std::make_shared<VZMusicObject>(); }

    std::optional<std::string> musicUrl;
    std::optional<std::string> musicLowBandUrl;
    std::optional<std::string> musicStreamUrl;
    std::optional<std::string> musicLowBandStreamUrl;

    const char* className() const override { return kClassName; }
    std::optional<std::string> validate() const override;
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};

// A video.
class VZVideoObject : public VZBaseMediaObject {
public:
    static constexpr const char* kClassName = "VZVideoObject";
    static std::shared_ptr<VZVideoObject> object() { return std::make_shared<VZVideoObject>(); }

    std::optional<std::string> videoUrl;
    std::optional<std::string> videoLowBandUrl;
    std::optional<std::string> videoStreamUrl;
    std::optional<std::string> videoLowBandStreamUrl;

    const char* className() const override { return kClassName; }
    std::optional<std::string> validate() const override;
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};
