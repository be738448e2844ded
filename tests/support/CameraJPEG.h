#pragma once
// JPEG files laid out as a camera writes them: an EXIF segment (APP1) first, holding the
// photo's orientation in IFD0 and a small JPEG of the photo in IFD1 (its offset and length,
// JPEGInterchangeFormat and JPEGInterchangeFormatLength), in place of the JFIF segment an
// encoder writes. For tests and benchmarks that need photos as they come from a camera.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace camera_jpeg {

// The photo's JPEG bytes with an EXIF segment holding `thumbnail` (JPEG bytes, at most
// about 65 000) and, when not 1, the orientation; a JFIF segment right after the start
// of the image is dropped. Little-endian TIFF, as most cameras write it.
inline std::vector<uint8_t> withExifThumbnail(std::string_view photo, std::string_view thumbnail,
                                              int orientation = 1) {
    std::vector<uint8_t> tiff;
    auto put16 = [&](size_t v) {
        tiff.push_back(uint8_t(v));
        tiff.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](size_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto entry = [&](size_t tag, size_t type, size_t value) {
        put16(tag);
        put16(type);
        put32(1);  // count
        if (type == 3) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    };
    const size_t ifd0Entries = orientation != 1 ? 1 : 0;
    const size_t ifd1 = 8 + 2 + ifd0Entries * 12 + 4;
    const size_t thumbnailAt = ifd1 + 2 + 3 * 12 + 4;
    tiff.insert(tiff.end(), {'I', 'I', 42, 0});
    put32(8);  // IFD0
    put16(ifd0Entries);
    if (ifd0Entries) entry(0x0112, 3, size_t(orientation));  // Orientation
    put32(ifd1);
    put16(3);
    entry(0x0103, 3, 6);  // Compression: JPEG
    entry(0x0201, 4, thumbnailAt);
    entry(0x0202, 4, thumbnail.size());
    put32(0);  // no IFD2
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());

    const size_t length = 2 + 6 + tiff.size();
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), tiff.begin(), tiff.end());
    size_t rest = 2;  // after the photo's start of image, and its JFIF segment when first
    if (photo.size() > 6 && uint8_t(photo[2]) == 0xFF && uint8_t(photo[3]) == 0xE0)
        rest = 4 + (size_t(uint8_t(photo[4])) << 8 | uint8_t(photo[5]));
    if (rest < photo.size()) out.insert(out.end(), photo.begin() + rest, photo.end());
    return out;
}

}  // namespace camera_jpeg
