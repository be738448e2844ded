/*
 * Encodes an image into a message's thumbnail bytes, leaving size limits to the writer.
 */
#include "sdk/lumechat/LMMediaMessage.h"

#include "platform/graphics/UIImage.h"

void LMMediaMessage::setThumbImage(const std::shared_ptr<UIImage>& image) {
    if (!image) return;
    if (auto jpeg = image->JPEGRepresentation(0.6)) thumbData = std::move(*jpeg);
}
