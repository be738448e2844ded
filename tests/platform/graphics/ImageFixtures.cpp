/*
 * Makes small pictures in memory and encodes them as JPEG or GIF for image tests. Raw pictures
 * come from a colour function filled into a four-byte pixel buffer, and the photo-like one is
 * built on the same path. The JPEG and GIF makers drive libraries that write into memory, and
 * their bytes are complete only once the encoder has finished or closed. No state is kept between
 * calls, so equal arguments give equal pictures.
 */
#include "ImageFixtures.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace fixtures {

std::shared_ptr<CGImage> makeImage(size_t width, size_t height,
                                   const std::function<uint32_t(size_t, size_t)>& colour) {
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            // Called row by row, left to right; photoLikeImage draws its noise in that order.
            // Bytes go blue first, so 0x112233 is stored as 33 22 11 FF.
            const uint32_t c = colour(x, y);
            uint8_t* p = &pixels[(y * width + x) * 4];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            p[3] = 0xFF;
        }
    return CGImage::createWithPixels(width, height, std::move(pixels), kCGImageAlphaNone);
}

std::shared_ptr<CGImage> photoLikeImage(size_t width, size_t height) {
    // Seeded afresh on each call, so the noise repeats from run to run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    return makeImage(width, height, [&](size_t x, size_t y) {
        auto clamp = [](int v) { return static_cast<uint32_t>(std::max(0, std::min(255, v))); };
        // At width 100, x = 99 gives 252 before noise. Noise can push a value below 0 or above
        // 255, hence the clamp before the channels are packed.
        const int r = static_cast<int>(x * 255 / width) + noise(random);
        const int g = static_cast<int>(y * 255 / height) + noise(random);
        // A checkerboard of 40-pixel squares: (45, 10) gives 1 + 0, odd, so 200.
        const int b = ((x / 40 + y / 40) % 2 ? 200 : 60) + noise(random);
        return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
    });
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        // Signed, because an unsigned difference would wrap when b's channel is larger. The top
        // byte is not compared.
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(d) > tolerance) return false;
    }
    return true;
}

Data jpegWithOrientation(const CGImage& image, int orientation) {
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Pitch 0 means tightly packed rows, and BGRX matches the byte order makeImage writes. The
    // null buffer lets TurboJPEG allocate, so tjFree must release it.
    tjCompress2(handle, image.data(), static_cast<int>(image.width()), 0,
                static_cast<int>(image.height()), TJPF_BGRX, &buffer, &length, TJSAMP_444, 95, 0);
    std::vector<uint8_t> bytes(buffer, buffer + length);
    tjFree(buffer);
    tjDestroy(handle);
    if (orientation > 0) {
        // Big-endian TIFF this time, to read both byte orders.
        const std::vector<uint8_t> app1 = {
            0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
            'M',  'M',  0,    42,   0,   0,   0,   8,   0, 1,
            0x01, 0x12, 0,    3,    0,   0,   0,   1,   0, static_cast<uint8_t>(orientation),
            0,    0,    0,    0,    0,   0};
        // Just after the two-byte marker that opens every JPEG, ahead of the segments the encoder
        // wrote.
        bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
    }
    return Data(std::move(bytes));
}

Data cmykJpeg(size_t width, size_t height, uint8_t c, uint8_t m, uint8_t y, uint8_t k, bool adobe) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    // Must follow jpeg_set_colorspace, which sets this flag itself for CMYK.
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Adobe files store inverted inks.
    const uint8_t ink[4] = {c, m, y, k};
    std::vector<uint8_t> row(width * 4);
    for (size_t x = 0; x < width; ++x)
        for (int i = 0; i < 4; ++i) row[x * 4 + i] = adobe ? 255 - ink[i] : ink[i];
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    // Flushes the memory destination and settles buffer and length, so both are read only after
    // it.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Data data(buffer, length);
    std::free(buffer);
    return data;
}

namespace {
int writeToData(GifFileType* gif, const GifByteType* bytes, int length) {
    // UserData is the Data given to EGifOpen. Returning the full length tells giflib the write
    // succeeded.
    static_cast<Data*>(gif->UserData)->appendBytes(bytes, static_cast<size_t>(length));
    return length;
}
}  // namespace

Data gif(int width, int height, const std::vector<GifFrame>& frames) {
    Data out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, writeToData, &error);
    EGifSetGifVersion(file, true);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(file, width, height, 2, 0, map);
    for (const GifFrame& f : frames) {
        // A delay of 0 still writes the block. It must come before the image descriptor, since it
        // applies to the image that follows.
        if (f.delayCentiseconds >= 0) {
            GraphicsControlBlock gcb{f.disposal, false, f.delayCentiseconds, f.transparentIndex};
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        }
        EGifPutImageDesc(file, f.left, f.top, f.width, f.height, false, nullptr);
        std::vector<GifPixelType> row(static_cast<size_t>(f.width));
        for (int y = 0; y < f.height; ++y) {
            // EGifPutLine takes a line it may change, so it gets a copy and the frame's indices
            // stay as they are.
            std::memcpy(row.data(), &f.indices[static_cast<size_t>(y) * f.width], row.size());
            EGifPutLine(file, row.data(), f.width);
        }
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace fixtures
