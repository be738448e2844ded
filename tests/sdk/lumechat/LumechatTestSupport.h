#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LMMediaMessage.h"
#include "sdk/lumechat/LMRecords.h"

// A real picture, as the share sheet hands one over.
inline std::shared_ptr<UIImage> lumechatPicture(size_t width = 120, size_t height = 80) {
    auto context = CGBitmapContext::create(width, height, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaNoneSkipFirst);
    context->setRGBFillColor(0.8, 0.4, 0.2, 1);
    context->fillRect({{0, 0}, {CGFloat(width), CGFloat(height)}});
    context->setRGBFillColor(0.1, 0.3, 0.6, 1);
    context->fillEllipseInRect(
        {{CGFloat(width) / 4, CGFloat(height) / 4}, {CGFloat(width) / 2, CGFloat(height) / 2}});
    return std::make_shared<UIImage>(context->createImage(), 1, UIImageOrientationUp);
}

// A JPEG of exactly that many bytes that still decodes: the picture's JPEG with a comment
// segment after its start marker, sized to fill the rest (65533 bytes at most).
inline Data jpegOfExactly(size_t bytes) {
    const Data jpeg = *lumechatPicture()->JPEGRepresentation(0.6);
    EXPECT_GE(bytes, jpeg.length() + 4);
    const size_t comment = bytes - jpeg.length() - 4;
    EXPECT_LE(comment, 65533u);
    Data out(jpeg.bytes(), 2);  // FF D8
    const size_t length = comment + 2;
    const uint8_t header[] = {0xFF, 0xFE, uint8_t(length >> 8), uint8_t(length & 0xFF)};
    out.appendBytes(header, sizeof header);
    out.appendData(Data(std::vector<uint8_t>(comment, 'c')));
    out.appendBytes(jpeg.bytes() + 2, jpeg.length() - 2);
    return out;
}

// A picture share as the share sheet builds it: the bytes as an image object, no thumbnail.
inline std::shared_ptr<SendMessageToLMReq> pictureShareRequest(const Data& jpeg,
                                                               const char* title = nullptr) {
    auto image = LMImageObject::object();
    image->imageData = jpeg;
    auto share = std::make_shared<SendMessageToLMReq>();
    share->message = LMMediaMessage::message();
    share->message->mediaTagName = "SHARE_LUMECHAT";
    if (title) share->message->title = title;
    share->message->mediaObject = image;
    return share;
}

// The text repeated until it is that many times itself.
inline std::string repeated(std::string_view unit, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// The keys of a written message's dictionary.
inline std::set<std::string> writtenKeys(const AppCommunicateData& message) {
    std::set<std::string> keys;
    if (message.propertList)
        for (const auto& [key, value] : *message.propertList) keys.insert(key);
    return keys;
}

// A text value of a written message's dictionary; none when absent or not text.
inline std::optional<std::string> writtenText(const AppCommunicateData& message,
                                              std::string_view key) {
    if (!message.propertList) return std::nullopt;
    const Value* value = message.propertList->find(key);
    if (!value || !value->isString()) return std::nullopt;
    return value->asString();
}
