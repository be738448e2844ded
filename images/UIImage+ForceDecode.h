#pragma once

#include <memory>

#include "platform/graphics/UIImage.h"

// Force-decoding (category UIImage(ForceDecode)): the image as a device-RGB bitmap in the
// layout a drawing context has, so that whoever shows it next draws ready pixels. The
// loader does this on its worker threads before images reach the main thread.
//
// An animated image comes back unchanged. A bitmap without alpha gets alpha info
// "none, skip first"; one with alpha "premultiplied first". The result keeps the pixel
// size, scale and orientation. The kit decodes eagerly into that very layout, so the
// result is a new bitmap on the same pixel memory: nothing is drawn or copied.
std::shared_ptr<UIImage> decodedImageWithImage(const std::shared_ptr<UIImage>& image);
