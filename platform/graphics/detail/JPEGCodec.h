#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/graphics/detail/ImageDecoding.h"

// JPEG reading (libjpeg-turbo's libjpeg API: EXIF orientation from APP1, CMYK and
// YCCK with or without Adobe inversion) and writing (TurboJPEG, 4:2:0).
//
// Damaged data never crashes: libjpeg's fatal errors come back through a longjmp
// into the small C-style functions in JPEGCodec.cpp, which hold no C++ objects.
class JPEGCodec {
public:
    static std::optional<ImageHeader> readHeader(const uint8_t* data, size_t size);
    // Decodes to premultiplied ARGB32 (alpha info none), scaled down in the DCT by
    // options.scaleDenominator. Data that ends early is refused unless
    // options.allowPartial (rows not yet received are grey). The pixel limit applies
    // to the stored size.
    static std::shared_ptr<CGImage> decode(const uint8_t* data, size_t size,
                                           const ImageDecodeOptions& options, NSError* error);
    // quality 0...1 maps onto libjpeg's 1...100. An orientation other than 1 is
    // written as an EXIF APP1 segment. Transparent pixels come out over black.
    static std::optional<Data> encode(const CGImage& image, double quality, int exifOrientation);
    // The Orientation tag of an APP1 payload ("Exif\0\0" + TIFF), if present.
    static std::optional<int> orientationFromExif(const uint8_t* payload, size_t size);
    // The EXIF APP1 payload ("Exif\0\0" + TIFF) among the markers before the image's
    // frame, found by walking the segments alone (no decoder), so that the first bytes
    // of a file are enough; nullopt when there is none or the markers are damaged.
    static std::optional<std::string_view> exifPayload(const uint8_t* data, size_t size);
    // The thumbnail a camera keeps in an EXIF payload (the JPEG that IFD1's
    // JPEGInterchangeFormat and JPEGInterchangeFormatLength point at, within the
    // payload), as its bytes; nullopt when there is none or it lies outside the payload.
    static std::optional<std::string_view> thumbnailFromExif(const uint8_t* payload, size_t size);
};
