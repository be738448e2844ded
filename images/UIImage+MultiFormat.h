#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Data.h"
#include "platform/graphics/UIImage.h"

// Turning downloaded or cached bytes into an image (category UIImage(MultiFormat)).
// Every image the loader shows is decoded here.

// GIF data (by wi_contentTypeForImageData) goes through wi_animatedGIFWithData; other
// data through the kit's still-image decoders (PNG, JPEG) at scale 1 with the EXIF
// orientation of the data. nullptr for data that does not decode (damaged or cut data,
// TIFF, WebP, anything above UIImage::kMaxPixelCount pixels); never a crash.
std::shared_ptr<UIImage> wi_imageWithData(const Data& data);

// The orientation the data's EXIF block asks for (Up when there is none, or when the
// data is no image).
UIImageOrientation wi_imageOrientationFromImageData(const Data& data);

// EXIF orientation value to image orientation: 1 Up, 2 UpMirrored, 3 Down,
// 4 DownMirrored, 5 LeftMirrored, 6 Right, 7 RightMirrored, 8 Left; anything else Up.
UIImageOrientation wi_exifOrientationToiOSOrientation(int32_t exifOrientation);
