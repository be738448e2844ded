#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class UIImage;

// What a share to Lumechat carries beyond plain text: a title, a description, a
// thumbnail and one media object naming the thing shared. Plain value holders, shared as
// shared_ptr; every field is empty when made. Nothing here checks the fields: the message
// writer (AppCommunicateData) applies the limits below when the message is sent, and the
// reader applies them to what comes back. Main thread.

// The common base of the seven media objects, so a message can hold any of them.
class LMMediaObject {
public:
    virtual ~LMMediaObject() = default;
};

// A picture, by its bytes or by address.
class LMImageObject : public LMMediaObject {
public:
    static std::shared_ptr<LMImageObject> object() { return std::make_shared<LMImageObject>(); }
    std::optional<Data> imageData;
    std::optional<std::string> imageUrl;
};

// Music: its page and its data, each in a normal and a low-bandwidth form.
class LMMusicObject : public LMMediaObject {
public:
    static std::shared_ptr<LMMusicObject> object() { return std::make_shared<LMMusicObject>(); }
    std::optional<std::string> musicUrl, musicLowBandUrl, musicDataUrl, musicLowBandDataUrl;
};

// A video page, normal and low-bandwidth.
class LMVideoObject : public LMMediaObject {
public:
    static std::shared_ptr<LMVideoObject> object() { return std::make_shared<LMVideoObject>(); }
    std::optional<std::string> videoUrl, videoLowBandUrl;
};

// A web page.
class LMWebpageObject : public LMMediaObject {
public:
    static std::shared_ptr<LMWebpageObject> object() { return std::make_shared<LMWebpageObject>(); }
    std::optional<std::string> webpageUrl;
};

// Data for the application itself: an address, extra information and bytes.
class LMAppExtendObject : public LMMediaObject {
public:
    static std::shared_ptr<LMAppExtendObject> object() {
        return std::make_shared<LMAppExtendObject>();
    }
    std::optional<std::string> url;
    std::optional<std::string> extInfo;
    std::optional<Data> fileData;
};

// An emoticon image.
class LMEmoticonObject : public LMMediaObject {
public:
    static std::shared_ptr<LMEmoticonObject> object() {
        return std::make_shared<LMEmoticonObject>();
    }
    std::optional<Data> emoticonData;
};

// A file and its extension.
class LMFileObject : public LMMediaObject {
public:
    static std::shared_ptr<LMFileObject> object() { return std::make_shared<LMFileObject>(); }
    std::optional<std::string> fileExtension;
    std::optional<Data> fileData;
};

class LMMediaMessage {
public:
    // Inclusive limits; texts in UTF-16 units, bytes in bytes.
    static constexpr size_t kMaxTitleLength = 512;
    static constexpr size_t kMaxDescriptionLength = 1024;
    static constexpr size_t kMaxThumbDataBytes = 32768;
    static constexpr size_t kMaxMediaTagNameLength = 64;
    static constexpr size_t kMaxMessageExtLength = 2048;  // messageExt and messageAction
    static constexpr size_t kMaxUrlLength = 10240;        // each URL of a media object
    static constexpr size_t kMaxExtInfoLength = 2048;
    static constexpr size_t kMaxFileExtensionLength = 64;
    static constexpr size_t kMaxFileDataBytes = 10'485'760;  // imageData, fileData, emoticonData

    static std::shared_ptr<LMMediaMessage> message() { return std::make_shared<LMMediaMessage>(); }

    std::optional<std::string> title;
    std::optional<std::string> description;
    // Bytes of an image the platform can decode.
    std::optional<Data> thumbData;
    // A tag sent with the share ("SHARE_LUMECHAT", "SHARE_FRIENDCIRCLE", ...).
    std::optional<std::string> mediaTagName;
    // Free texts that travel with the message.
    std::optional<std::string> messageExt;
    std::optional<std::string> messageAction;
    std::shared_ptr<LMMediaObject> mediaObject;

    // thumbData becomes the image's JPEG at quality 0.6, not scaled; no image (or one
    // that has no JPEG form) leaves thumbData as it was.
    void setThumbImage(const std::shared_ptr<UIImage>& image);
};
