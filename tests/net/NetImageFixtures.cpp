/*
 * These helpers encode solid-colour pictures in memory, so a test knows which colour a decoder
 * should give back. The PNG and GIF writers hand the library the address of a local Data, and a
 * small callback appends each encoded piece to it. The JPEG writer lets the library grow its own
 * buffer and builds the Data from it at the end. picture puts a PNG into a server reply, and
 * colourOf reads one pixel of the decoded image for comparison.
 */
#include "tests/net/NetImageFixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"

namespace netfixtures {

namespace {

void appendPNG(png_structp png, png_bytep bytes, png_size_t length) {
    static_cast<Data*>(png_get_io_ptr(png))->appendBytes(bytes, length);
}

// giflib takes any return value other than length as a failed write.
int appendGIF(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<Data*>(gif->UserData)->appendBytes(bytes, static_cast<size_t>(length));
    return length;
}

}  // namespace

Data png(size_t width, size_t height, uint32_t rgb, int bitDepth, bool alpha) {
    Data out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendPNG, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t channels = alpha ? 4 : 3;
    const size_t bytesPerSample = bitDepth == 16 ? 2 : 1;
    std::vector<uint8_t> row(width * channels * bytesPerSample);
    // The fourth sample is read only when alpha makes channels 4.
    const uint8_t sample[4] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb), 128};
    // At 16 bits one byte fills both halves of a sample, so 0xAB becomes 0xABAB, which is 0xAB
    // times 257; 0xFF gives full scale 0xFFFF, and byte order makes no difference.
    for (size_t x = 0; x < width; ++x)
        for (size_t c = 0; c < channels; ++c)
            for (size_t b = 0; b < bytesPerSample; ++b)
                row[(x * channels + c) * bytesPerSample + b] = sample[c];
    for (size_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

Data jpegOf(size_t width, size_t height, bool cmyk, uint32_t rgb) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Given a null buffer and zero length, the library allocates the memory itself; both variables
    // are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = cmyk ? 4 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so it is set before this call, and they include a
    // quality, so jpeg_set_quality comes after it.
    jpeg_set_defaults(&cinfo);
    if (cmyk) {
        // This call resets the marker flags, so write_Adobe_marker must be set after it.
        jpeg_set_colorspace(&cinfo, JCS_CMYK);
        cinfo.write_Adobe_marker = TRUE;
    }
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(width * static_cast<size_t>(cinfo.input_components));
    for (size_t x = 0; x < width; ++x) {
        if (cmyk) {
            const uint8_t ink[4] = {255, 0, 255, 0};  // cyan and yellow: green
            // Inks 255, 0, 255, 0 are stored as 0, 255, 0, 255.
            for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<uint8_t>(255 - ink[i]);
        } else {
            row[x * 3] = static_cast<uint8_t>(rgb >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(rgb);
        }
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Data data(buffer, length);
    // jpeg_destroy_compress leaves this buffer to the caller.
    std::free(buffer);
    return data;
}

}  // namespace

Data cmykJpeg(size_t width, size_t height) { return jpegOf(width, height, true, 0); }
Data jpeg(size_t width, size_t height, uint32_t rgb) { return jpegOf(width, height, false, rgb); }

Data gif(int width, int height, const std::vector<int>& frameColours) {
    Data out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, appendGIF, &error);
    // Frame delays need GIF89a, and the version goes out with the screen descriptor, so it is
    // chosen first.
    EGifSetGifVersion(file, true);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(file, width, height, 2, 0, map);
    for (int colour : frameColours) {
        // The delay counts hundredths of a second, so 10 is 0.1 s, and -1 means no transparent
        // colour. The block must precede the image it applies to.
        GraphicsControlBlock gcb{0, false, 10, -1};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
        std::vector<GifPixelType> row(static_cast<size_t>(width),
                                      static_cast<GifPixelType>(colour));
        for (int y = 0; y < height; ++y) EGifPutLine(file, row.data(), width);
    }
    EGifCloseFile(file, &error);
    // The file keeps its own copy of the palette, so this one is freed separately.
    GifFreeMapObject(map);
    return out;
}

TestHTTPServer::Reply picture(uint32_t rgb, bool hold) {
    TestHTTPServer::Reply reply;
    reply.contentType = "image/png";
    reply.body = png(8, 8, rgb).toString();
    reply.holdHead = hold;
    return reply;
}

// The mask drops the top byte of the pixel. A black picture also gives 0, so use another colour
// where a missing image must be told apart.
uint32_t colourOf(const std::shared_ptr<UIImage>& image) {
    return image ? image->CGImage()->pixelAt(2, 2) & 0xFFFFFF : 0;
}

}  // namespace netfixtures
