#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class VZBaseMediaObject;
class VZImageObject;

// The content a share request carries to the Vozo app (and a provide-message response
// back): a text, and an image or one multimedia object. Shared as shared_ptr. Main
// thread.
class VZMessageObject {
public:
    static constexpr const char* kClassName = "VZMessageObject";
    // Longest text by vz_wordCount.
    static constexpr int32_t kMaxTextWords = 140;

    static std::shared_ptr<VZMessageObject> message() {
        return std::make_shared<VZMessageObject>();
    }

    std::optional<std::string> text;
    std::shared_ptr<VZImageObject> imageObject;
    std::shared_ptr<VZBaseMediaObject> mediaObject;

    // In order: some content; not both an image and a multimedia object; a text of at
    // most kMaxTextWords; the image's checks; the multimedia object's checks.
    std::optional<std::string> validate() const;

    // "text", "imageObject" (the image's dictionary), "mediaObject" (the media object's
    // dictionary), each when set, and "__class".
    static Value dictionaryWithMessage(const VZMessageObject& message);
    // nullptr when "__class" is missing or names no message class, or when none of the
    // three contents is there.
    static std::shared_ptr<VZMessageObject> messageWithDictionary(const Value& dictionary);
};
