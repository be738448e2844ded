#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class UIImage;

// An image that a message carries: its encoded bytes. Main thread.
class VZImageObject {
public:
    static constexpr size_t kMaxImageBytes = 10 * 1024 * 1024;

    std::optional<Data> imageData;

    static std::shared_ptr<VZImageObject> object() { return std::make_shared<VZImageObject>(); }
    // The image decoded from imageData; nullptr when there is none or it does not decode.
    std::shared_ptr<UIImage> image() const;

    // Data present and at most kMaxImageBytes.
    std::optional<std::string> validate() const;

    // {"imageData": bytes} (nothing when unset); no "__class".
    static Value dictionaryWithImageObject(const VZImageObject& image);
    // nullptr unless "imageData" holds bytes.
    static std::shared_ptr<VZImageObject> imageObjectWithDictionary(const Value& dictionary);
};
