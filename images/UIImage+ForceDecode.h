#pragma once

#include <memory>

#include "platform/graphics/UIImage.h"

// Force-decoding (category UIImage(ForceDecode)): the image drawn once into a fresh
// device-RGB bitmap, so that whoever shows it next draws ready pixels. The loader does
// this on its worker threads before images reach the main thread.
//
// An animated image comes back unchanged. A bitmap without alpha gets alpha info
// "none, skip first"; one with alpha "premultiplied first". The result keeps the pixel
// size, scale and orientation. When no bitmap can be made (a size the kit refuses),
// the image comes back unchanged.
std::shared_ptr<UIImage> decodedImageWithImage(const std::shared_ptr<UIImage>& image);
