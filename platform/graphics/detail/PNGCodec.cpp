#include "platform/graphics/detail/PNGCodec.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics/CGImageSource.h"

// Reading runs in two phases, each arming its own setjmp on the png_struct: the
// header (so the size is checked before pixel memory is taken), then the rows.
// Everything the phases touch lives in the heap-held Reader.

namespace {
// Bounds on ancillary chunks: a text chunk cannot inflate to gigabytes.
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 kMaxCachedChunks = 1000;

struct Reader {
    png_structp png;
    png_infop info;
    const uint8_t* data;
    size_t size;
    size_t offset;
    bool truncated;
    size_t rowsDone;
    int passes;
    char message[200];
};

void onPNGError(png_structp png, png_const_charp message) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->size - r->offset < length) {
        r->truncated = true;
        png_error(png, "data ends early");
    }
    std::memcpy(out, r->data + r->offset, length);
    r->offset += length;
}

bool readPNGHeaderPhase(Reader* r) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_set_read_fn(r->png, r, readBytes);
    png_set_chunk_malloc_max(r->png, kMaxChunkBytes);
    png_set_chunk_cache_max(r->png, kMaxCachedChunks);
    png_set_user_limits(r->png, CGImage::kMaxDimension, CGImage::kMaxDimension);
    png_read_info(r->png, r->info);
    return true;
}

bool readRowsPhase(Reader* r, uint8_t* out, size_t stride, size_t height) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_structp png = r->png;
    png_infop info = r->info;
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect when alpha is present
    r->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row size");
    for (int pass = 0; pass < r->passes; ++pass) {
        for (size_t y = 0; y < height; ++y) {
            png_read_row(png, out + y * stride, nullptr);
            if (r->passes == 1) r->rowsDone = y + 1;
        }
    }
    r->rowsDone = height;
    return true;
}

struct ReaderHolder {
    Reader* r = new Reader{};
    ~ReaderHolder() {
        if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, nullptr);
        delete r;
    }
};

bool startReader(Reader* r, const uint8_t* data, size_t size) {
    r->data = data;
    r->size = size;
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, onPNGError, onWarning);
    if (!r->png) return false;
    r->info = png_create_info_struct(r->png);
    return r->info != nullptr;
}

bool hasAlpha(png_structp png, png_infop info) {
    return (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
           png_get_valid(png, info, PNG_INFO_tRNS) != 0;
}

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<Data*>(png_get_io_ptr(png))->appendBytes(data, length);
}

void flushNothing(png_structp) {}

struct Writer {
    png_structp png;
    png_infop info;
    Data* out;
    char message[200];
    std::vector<uint8_t> row;  // one row turned to straight alpha
};

void onWriteError(png_structp png, png_const_charp message) {
    auto* w = static_cast<Writer*>(png_get_error_ptr(png));
    std::snprintf(w->message, sizeof w->message, "%s", message);
    png_longjmp(png, 1);
}

// Writes the image a row at a time. libpng copies each row into a buffer of its own before
// it transforms and filters it, so an opaque image's rows go in straight from its pixels;
// a translucent one's are turned to straight alpha one row at a time in a single row's
// buffer. No copy of the whole image is made: for a screen of 750 x 1334 pixels that
// would be 4 MB allocated, faulted in and copied for every picture.
bool writePhase(Writer* w, const uint8_t* pixels, size_t width, size_t height, bool alpha) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_set_write_fn(w->png, w->out, writeBytes, flushNothing);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    png_set_bgr(w->png);
    if (!alpha) png_set_filler(w->png, 0, PNG_FILLER_AFTER);  // drop the fourth byte
    const size_t rowBytes = width * 4;
    // Straight alpha for the file. Held by the writer, not this frame, so that an error's
    // longjmp out of libpng leaves nothing behind.
    if (alpha) w->row.resize(rowBytes);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* source = pixels + y * rowBytes;
        if (!alpha) {
            png_write_row(w->png, source);
            continue;
        }
        uint8_t* row = w->row.data();
        std::memcpy(row, source, rowBytes);
        for (size_t x = 0; x < width; ++x) {
            uint8_t* p = &row[x * 4];
            const unsigned a = p[3];
            if (a == 0 || a == 255) continue;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
        }
        png_write_row(w->png, row);
    }
    png_write_end(w->png, nullptr);
    return true;
}
}  // namespace

std::optional<ImageHeader> PNGCodec::readHeader(const uint8_t* data, size_t size) {
    ReaderHolder holder;
    if (!startReader(holder.r, data, size) || !readPNGHeaderPhase(holder.r)) return std::nullopt;
    ImageHeader header;
    header.width = png_get_image_width(holder.r->png, holder.r->info);
    header.height = png_get_image_height(holder.r->png, holder.r->info);
    header.hasAlpha = hasAlpha(holder.r->png, holder.r->info);
    header.bitsPerComponent = png_get_bit_depth(holder.r->png, holder.r->info);
    if (!(png_get_color_type(holder.r->png, holder.r->info) & PNG_COLOR_MASK_COLOR))
        header.colorModel = "Gray";
    return header;
}

std::shared_ptr<CGImage> PNGCodec::decode(const uint8_t* data, size_t size,
                                          const ImageDecodeOptions& options, NSError* error) {
    ReaderHolder holder;
    Reader* r = holder.r;
    if (!startReader(r, data, size)) {
        setImageError(error, kCGImageErrorDamaged, "not PNG data");
        return nullptr;
    }
    if (!readPNGHeaderPhase(r)) {
        setImageError(error, r->truncated ? kCGImageErrorTruncated : kCGImageErrorDamaged,
                      std::string("PNG header unreadable: ") + r->message);
        return nullptr;
    }
    const size_t width = png_get_image_width(r->png, r->info);
    const size_t height = png_get_image_height(r->png, r->info);
    if (!imageSizeAllowed(width, height, options.maxPixelCount)) {
        setImageError(error, kCGImageErrorTooLarge,
                      "PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is above the limit");
        return nullptr;
    }
    const bool alpha = hasAlpha(r->png, r->info);
    // Cleared: a cut interlaced image has rows no pass has reached yet.
    auto pixels = std::make_unique<uint8_t[]>(width * height * 4);
    if (!readRowsPhase(r, pixels.get(), width * 4, height)) {
        // Interlaced images fill every row on each pass, so a cut one shows a coarse
        // preview; a cut progressive-free one keeps its complete rows.
        const bool usable =
            options.allowPartial && r->truncated && (r->rowsDone > 0 || r->passes > 1);
        if (!usable) {
            setImageError(error, r->truncated ? kCGImageErrorTruncated : kCGImageErrorDamaged,
                          r->truncated ? "PNG data ends early"
                                       : std::string("PNG data damaged: ") + r->message);
            return nullptr;
        }
        if (r->passes == 1)
            std::memset(pixels.get() + r->rowsDone * width * 4, 0,
                        (height - r->rowsDone) * width * 4);
    }
    if (alpha) premultiplyPixels(pixels.get(), width * height);
    return CGImage::createWithBuffer(width, height, std::move(pixels),
                                     alpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNone);
}

std::optional<Data> PNGCodec::encode(const CGImage& image) {
    const size_t width = image.width(), height = image.height();
    const bool alpha = !image.isOpaque();
    Data out;
    Writer w{};
    w.out = &out;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, onWriteError, onWarning);
    if (!w.png) return std::nullopt;
    w.info = png_create_info_struct(w.png);
    const bool ok = w.info && writePhase(&w, image.data(), width, height, alpha);
    png_destroy_write_struct(&w.png, &w.info);
    if (!ok) return std::nullopt;
    return out;
}
