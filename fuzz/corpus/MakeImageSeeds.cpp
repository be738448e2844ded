// Writes the small seed images of the image fuzz targets into ImageDecoders/
// beside this file. Not part of the build; run from this folder:
//   g++ -std=c++20 MakeImageSeeds.cpp -lpng -ljpeg -lgif -o /tmp/seeds && /tmp/seeds
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// An existing seed is overwritten. The stream does not create folders, so ImageDecoders/ must
// already exist under the working directory.
void save(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// libpng hands over its output in pieces, so each call appends; the io pointer is the Bytes that
// png() registered with png_set_write_fn.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// rows: width * channels * (depth / 8) bytes each.
Bytes png(int width, int height, int colorType, int depth, bool interlaced,
          const std::vector<Bytes>& rows, const std::vector<png_color>& palette = {},
          const Bytes& transparency = {}) {
    Bytes out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(p, &out, pngWrite, nullptr);
    png_set_IHDR(p, info, width, height, depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its transparency must be set before png_write_info, which writes their
    // chunks ahead of the image data.
    if (!palette.empty()) png_set_PLTE(p, info, palette.data(), static_cast<int>(palette.size()));
    if (!transparency.empty())
        png_set_tRNS(p, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
    png_write_info(p, info);
    std::vector<png_bytep> pointers;
    for (const Bytes& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
    // Takes full-size rows even for Adam7: libpng picks out each pass's pixels itself.
    png_write_image(p, pointers.data());
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out;
}

Bytes jpeg(int width, int height, J_COLOR_SPACE space, int components, bool progressive,
           int orientation) {
    // The error manager is a local that c points to, so both live until the end of the function.
    // The standard manager exits the program on a fatal error, so no call here checks a result.
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // With a null buffer the library allocates one and may replace it as it grows. buffer and
    // length are final only after jpeg_finish_compress, and freeing the memory is left to the
    // caller.
    jpeg_mem_dest(&c, &buffer, &length);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = space;
    // Reads in_color_space to choose the stored colour space, so it comes after that field and
    // before quality and progression, which adjust the defaults.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // Orientation 0 writes no Exif block. The marker must go between jpeg_start_compress and the
    // first scanline.
    if (orientation) {
        const uint8_t exif[] = {'E', 'x',  'i', 'f', 0,
                                0,   'I',  'I', 42,  0,
                                8,   0,    0,   0,   1,
                                0,   0x12, 1,   3,   0,
                                1,   0,    0,   0,   static_cast<uint8_t>(orientation),
                                0,   0,    0,   0,   0,
                                0,   0};
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
    }
    Bytes row(static_cast<size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        // The sum wraps at a byte: i = 9, y = 1 gives 261 + 11 = 272, stored as 16.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>((i * 29 + y * 11) & 0xFF);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// giflib takes a count other than length as a failed write, so the full length is returned.
int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

Bytes animatedGif() {
    Bytes out;
    int error = 0;
    GifFileType* g = EGifOpen(&out, gifWrite, &error);
    // Must precede EGifPutScreenDesc, which writes the version into the file header.
    EGifSetGifVersion(g, true);
    GifColorType global[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, global);
    EGifPutScreenDesc(g, 6, 6, 2, 0, map);
    // Hundredths of a second: 0.1 s, then 0.3 s.
    const int delays[2] = {10, 30};
    for (int frame = 0; frame < 2; ++frame) {
        // A control block applies to the image that follows it, so it is written before each
        // descriptor. The second frame makes index 0 transparent.
        GraphicsControlBlock gcb{frame == 0 ? DISPOSE_BACKGROUND : DISPOSE_PREVIOUS, false,
                                 delays[frame], frame == 0 ? NO_TRANSPARENT_COLOR : 0};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        GifColorType local[2] = {{10, 20, 30}, {200, 100, 50}};
        ColorMapObject* localMap = frame == 1 ? GifMakeMapObject(2, local) : nullptr;
        const int size = frame == 0 ? 6 : 4;
        // Frame 1 is 4 by 4 at offset (1, 1), so it ends at 5, inside the 6 by 6 screen; it is
        // interlaced and has its own colours.
        EGifPutImageDesc(g, frame, frame, size, size, frame == 1, localMap);
        GifPixelType line[6];
        for (int y = 0; y < size; ++y) {
            // The modulus keeps indices inside the frame's colour map: x = 3, y = 2 gives 1 of
            // four colours, or 1 of two.
            for (int x = 0; x < size; ++x)
                line[x] = static_cast<GifPixelType>((x + y) % (frame == 0 ? 4 : 2));
            EGifPutLine(g, line, size);
        }
        if (localMap) GifFreeMapObject(localMap);
    }
    // Writes the trailer and frees g, so out is complete only after this call. The screen's map
    // was copied by giflib and is still ours to free.
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
    return out;
}
}  // namespace

int main() {
    std::vector<Bytes> rgba(8, Bytes(8 * 4));
    // Values wrap past 255: y = 7, i = 31 gives 360, stored as 104. Alpha, at i = 3, 7 and so on,
    // varies too.
    for (int y = 0; y < 8; ++y)
        for (int i = 0; i < 32; ++i) rgba[y][i] = static_cast<uint8_t>(i * 8 + y * 16);
    save("ImageDecoders/rgba.png", png(8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, rgba));
    std::vector<Bytes> indexed(4, Bytes{0x1B});  // 2-bit indices 0, 1, 2, 3
    // The transparency list is shorter than the palette: entry 0 is clear, entry 1 about half
    // opaque, and entries 2 and 3 stay opaque.
    save("ImageDecoders/palette-trns.png",
         png(4, 4, PNG_COLOR_TYPE_PALETTE, 2, false, indexed,
             {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {0, 128}));
    std::vector<Bytes> grey16(3, Bytes(5 * 2));
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 10; ++i) grey16[y][i] = static_cast<uint8_t>(i * 25 + y);
    // PNG samples are big-endian, so row 1 starts with bytes 1 and 26, the sample 282. At three
    // rows high, the Adam7 pass that starts at row 4 is empty.
    save("ImageDecoders/grey16-interlaced.png", png(5, 3, PNG_COLOR_TYPE_GRAY, 16, true, grey16));

    save("ImageDecoders/baseline-exif6.jpg", jpeg(16, 16, JCS_RGB, 3, false, 6));
    save("ImageDecoders/progressive-grey.jpg", jpeg(16, 8, JCS_GRAYSCALE, 1, true, 0));
    save("ImageDecoders/cmyk.jpg", jpeg(8, 8, JCS_CMYK, 4, false, 0));

    save("ImageDecoders/animated.gif", animatedGif());
    return 0;
}
