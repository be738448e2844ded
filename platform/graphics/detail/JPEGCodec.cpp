/*
 * Reads and writes JPEG through libjpeg and TurboJPEG, and walks EXIF bytes by hand. A read
 * prepares a Decoder and runs the header phase; a full decode then checks the stored size, sets
 * colour space and scale, asks for the output size and reads the pixels into a buffer made to fit.
 * A phase returns false when libjpeg jumps out of it, and the message, the end-of-data flag and
 * the row count stay in the Decoder for the caller. The EXIF functions need no decoder: they test
 * offsets against the length they were given before reading.
 */
#include "platform/graphics/detail/JPEGCodec.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <turbojpeg.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/CGImageSource.h"

// Decoding runs in two phases, each a C-style function that arms its own setjmp:
// the header (so the size can be checked before any pixel memory is taken), then
// the pixels. Everything those functions touch lives in the heap-held Decoder, so no
// C++ destructor is skipped and no register-cached local is read after a longjmp.

namespace {
// A progressive file can hold any number of scans, each a full pass over the image;
// real files need well under a hundred.
constexpr int kMaxScans = 500;

// pub has to stay the first member: libjpeg hands back a pointer to it, which the callbacks cast
// to the whole ErrorManager.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool sawEOF;
    char message[JMSG_LENGTH_MAX];
};

// Plain data throughout, so prepare can zero it in one go.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    bool created;
    // Output rows finished so far, updated after each read, so the count still holds when a jump
    // ends the pixel phase.
    size_t rowsDone;
};

// libjpeg requires that error_exit never returns. The text is formatted first, then control goes
// back to the setjmp of the running phase, which returns false.
void onJPEGError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Negative levels are warnings, after which libjpeg carries on. Running out of data is one of
// them: the memory source supplies an end marker and decoding continues, so sawEOF is what tells a
// cut file from a whole one.
void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->sawEOF = true;
    cinfo->err->num_warnings++;
}

// libjpeg calls this repeatedly while it works, so a 501st scan stops the decode through the same
// jump as a fatal error, with its own message for the caller.
void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "too many progressive scans");
        longjmp(err->jump, 1);
    }
}

// Must run before any phase. The zeroing also makes created false, which the holder's destructor
// reads, and the two handlers are set after jpeg_std_error because that call fills in the
// defaults.
void prepare(Decoder* d) {
    std::memset(d, 0, sizeof *d);
    d->cinfo.err = jpeg_std_error(&d->err.pub);
    d->err.pub.error_exit = onJPEGError;
    d->err.pub.emit_message = onMessage;
}

bool readJPEGHeaderPhase(Decoder* d, const uint8_t* data, size_t size) {
    if (setjmp(d->err.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    // Set only once the create call has returned; if that call jumps out, there is nothing to
    // destroy.
    d->created = true;
    // The progress hook goes in after creation, since jpeg_create_decompress clears the struct
    // apart from its error manager and client data.
    d->progress.progress_monitor = onProgress;
    d->cinfo.progress = &d->progress;
    // libjpeg reads straight from the caller's bytes, so they must stay in place until the last
    // scanline is read.
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    // Asked for before the header is read, because libjpeg otherwise skips APP1 segments and
    // orientationOf would find none. 0xFFFF keeps a segment of any length whole.
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
    // TRUE makes a file that holds tables but no image an error instead of a separate result.
    return jpeg_read_header(&d->cinfo, TRUE) == JPEG_HEADER_OK;
}

// CMYK as stored to premultiplied (opaque) B, G, R, A. Adobe files store the inks
// inverted (0 = full ink), which is what nearly every CMYK JPEG is.
void cmykRowToBGRA(const uint8_t* in, uint8_t* out, size_t width, bool inverted) {
    for (size_t x = 0; x < width; ++x, in += 4, out += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        // Turns plain inks to the Adobe sense, 255 for no ink, so the products below serve both.
        // Full cyan without black, 255 and 0, becomes 0 and 255 and gives red 0.
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<uint8_t>((y * k + 127) / 255);
        out[1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<uint8_t>((c * k + 127) / 255);
        out[3] = 255;
    }
}

// The output size for the scale and colour space set in cinfo.
bool outputSizePhase(Decoder* d) {
    // Arms the jump anew: the buffer set by the header phase went stale when that function
    // returned.
    if (setjmp(d->err.jump)) return false;
    jpeg_calc_output_dimensions(&d->cinfo);
    return true;
}

// out must hold output_height rows of stride bytes. cmykRow is one scratch row of four bytes a
// pixel for CMYK output, or null when libjpeg writes B, G, R, A directly.
bool readPixelsPhase(Decoder* d, uint8_t* out, size_t stride, uint8_t* cmykRow) {
    if (setjmp(d->err.jump)) return false;
    jpeg_start_decompress(&d->cinfo);
    // Both colour spaces that decode chooses have four components, and the buffers are sized for
    // exactly that.
    if (d->cinfo.output_components != 4) return false;
    const bool inverted = d->cinfo.saw_Adobe_marker;
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        const JDIMENSION y = d->cinfo.output_scanline;
        if (cmykRow) {
            JSAMPROW row = cmykRow;
            if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1) return false;
            cmykRowToBGRA(cmykRow, out + y * stride, d->cinfo.output_width, inverted);
        } else {
            JSAMPROW rows[8];
            // Offers up to eight rows, but libjpeg may fill fewer, so the loop takes its position
            // from output_scanline each time. With 20 rows in all, the offer at row 16 is the last
            // 4.
            const JDIMENSION count = std::min<JDIMENSION>(8, d->cinfo.output_height - y);
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = out + (y + i) * stride;
            if (jpeg_read_scanlines(&d->cinfo, rows, count) == 0) return false;
        }
        d->rowsDone = d->cinfo.output_scanline;
    }
    return true;
}

// Does no bounds check; callers make sure the bytes exist. Bytes 01 02 read as 0x0201
// little-endian and 0x0102 big-endian.
uint16_t read16(const uint8_t* p, bool little) {
    return little ? static_cast<uint16_t>(p[0] | p[1] << 8)
                  : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t read32(const uint8_t* p, bool little) {
    // The bytes are widened to unsigned before shifting, as a byte of 0x80 or more moved up 24
    // bits would not fit a signed int.
    return little ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                     uint32_t(p[3]) << 24)
                  : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                     uint32_t(p[3]));
}

// Frees the decoder on every return path. new leaves the fields unset, so prepare has to follow at
// once. Destroying is allowed in any state, so a decode that stopped halfway needs no finishing
// call.
struct DecoderHolder {
    Decoder* d = new Decoder;
    ~DecoderHolder() {
        if (d->created) jpeg_destroy_decompress(&d->cinfo);
        delete d;
    }
};

// APP1 also carries other data, such as XMP, so the search goes on until a segment yields a valid
// orientation.
std::optional<int> orientationOf(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        if (auto o = JPEGCodec::orientationFromExif(m->data, m->data_length)) return o;
    }
    return std::nullopt;
}

// The TIFF structure inside an EXIF segment's payload ("Exif\0\0" then a TIFF header):
// where it starts, its length, its byte order and the offset of its first directory (IFD0),
// which holds at least its entry count.
struct ExifTiff {
    const uint8_t* tiff;
    // Counted from tiff, as the offsets stored in the file are, so the two compare directly.
    size_t n;
    bool little;
    size_t ifd0;
};

std::optional<ExifTiff> exifTiff(const uint8_t* p, size_t size) {
    // 14 bytes are the 6 of the signature and the 8 of the TIFF header, which covers the fixed
    // reads below.
    if (size < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return std::nullopt;
    ExifTiff t{p + 6, size - 6, false, 0};
    if (t.tiff[0] == 'I' && t.tiff[1] == 'I') {
        t.little = true;
    } else if (!(t.tiff[0] == 'M' && t.tiff[1] == 'M')) {
        return std::nullopt;
    }
    if (read16(t.tiff + 2, t.little) != 42) return std::nullopt;
    t.ifd0 = read32(t.tiff + 4, t.little);
    // Subtracting after the first test avoids overflow from a huge offset. With n = 20, a
    // directory at 18 has room for its count and one at 19 is refused.
    if (t.ifd0 > t.n || t.n - t.ifd0 < 2) return std::nullopt;
    return t;
}
}  // namespace

std::optional<int> JPEGCodec::orientationFromExif(const uint8_t* p, size_t size) {
    const auto header = exifTiff(p, size);
    if (!header) return std::nullopt;
    const auto [tiff, n, little, ifd] = *header;
    const uint16_t count = read16(tiff + ifd, little);
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the 2-byte count: for a directory at 8 they start at 10, 22,
        // 34.
        const size_t entry = ifd + 2 + size_t(i) * 12;
        // The count comes from the file and may promise more entries than there are bytes.
        if (entry + 12 > n) break;
        if (read16(tiff + entry, little) != 0x0112) continue;
        const uint16_t type = read16(tiff + entry + 2, little);
        if (type != 3) return std::nullopt;  // SHORT
        // A SHORT fills the first two bytes of the 4-byte value field in either byte order.
        const int value = read16(tiff + entry + 8, little);
        if (value < 1 || value > 8) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// The view returned points into data and lives no longer than it does.
std::optional<std::string_view> JPEGCodec::exifPayload(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return std::nullopt;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            // Moves one byte only, so that the second 0xFF is tried as the start of the marker.
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        // The frame header, the scan or the end: application segments come before them.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame || marker == 0xDA || marker == 0xD9) return std::nullopt;
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        // The length counts its own two bytes but not the marker: 34 means a payload of 32 and the
        // next marker 36 bytes on. A segment that runs past the data is refused, so the view never
        // does.
        if (length < 2 || length > size - at - 2) return std::nullopt;
        const uint8_t* payload = data + at + 4;
        const size_t payloadSize = length - 2;
        // The 14 is the minimum exifTiff accepts. Other APP1 segments are stepped over.
        if (marker == 0xE1 && payloadSize >= 14 && std::memcmp(payload, "Exif\0\0", 6) == 0)
            return std::string_view(reinterpret_cast<const char*>(payload), payloadSize);
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<std::string_view> JPEGCodec::thumbnailFromExif(const uint8_t* p, size_t size) {
    const auto header = exifTiff(p, size);
    if (!header) return std::nullopt;
    // IFD0, then the offset of IFD1 after its entries.
    const auto [tiff, n, little, ifd0] = *header;
    // For a directory at 8 with two entries, the link to the next one is at 8 + 2 + 24 = 34.
    const size_t next = ifd0 + 2 + size_t(read16(tiff + ifd0, little)) * 12;
    if (next > n || n - next < 4) return std::nullopt;
    const size_t ifd1 = read32(tiff + next, little);
    // An offset of 0 is TIFF's way of saying that no directory follows.
    if (ifd1 == 0 || ifd1 > n || n - ifd1 < 2) return std::nullopt;
    const size_t count = read16(tiff + ifd1, little);
    std::optional<size_t> offset, length;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd1 + 2 + i * 12;
        if (entry > n || n - entry < 12) break;
        const uint16_t tag = read16(tiff + entry, little);
        const uint16_t type = read16(tiff + entry + 2, little);
        if (tag != 0x0201 && tag != 0x0202) continue;
        // LONG, or SHORT as some writers store a small length.
        const size_t value = type == 4   ? read32(tiff + entry + 8, little)
                             : type == 3 ? read16(tiff + entry + 8, little)
                                         : 0;
        (tag == 0x0201 ? offset : length) = value;
    }
    // An entry of another type was read as 0, which fails here as a length and below as an offset,
    // where the TIFF header's letters are not a JPEG start.
    if (!offset || !length || *length < 4 || *offset > n || *length > n - *offset)
        return std::nullopt;
    const uint8_t* jpeg = tiff + *offset;
    if (jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(jpeg), *length);
}

std::optional<ImageHeader> JPEGCodec::readHeader(const uint8_t* data, size_t size) {
    if (size == 0) return std::nullopt;
    DecoderHolder holder;
    prepare(holder.d);
    if (!readJPEGHeaderPhase(holder.d, data, size)) return std::nullopt;
    ImageHeader header;
    header.width = holder.d->cinfo.image_width;
    header.height = holder.d->cinfo.image_height;
    header.exifOrientation = orientationOf(holder.d->cinfo);
    header.bitsPerComponent = static_cast<size_t>(holder.d->cinfo.data_precision);
    // YCCK is CMYK with its colours transformed, so both report as CMYK; YCbCr falls under RGB.
    const J_COLOR_SPACE space = holder.d->cinfo.jpeg_color_space;
    header.colorModel = space == JCS_CMYK || space == JCS_YCCK ? "CMYK"
                        : space == JCS_GRAYSCALE               ? "Gray"
                                                               : "RGB";
    return header;
}

std::shared_ptr<CGImage> JPEGCodec::decode(const uint8_t* data, size_t size,
                                           const ImageDecodeOptions& options, NSError* error) {
    DecoderHolder holder;
    Decoder* d = holder.d;
    prepare(d);
    // Empty data never reaches libjpeg and is reported as damaged, as sawEOF is still false.
    if (size == 0 || !readJPEGHeaderPhase(d, data, size)) {
        setImageError(error, d->err.sawEOF ? kCGImageErrorTruncated : kCGImageErrorDamaged,
                      std::string("JPEG header unreadable: ") + d->err.message);
        return nullptr;
    }
    const size_t storedWidth = d->cinfo.image_width, storedHeight = d->cinfo.image_height;
    if (!imageSizeAllowed(storedWidth, storedHeight, options.maxPixelCount)) {
        setImageError(error, kCGImageErrorTooLarge,
                      "JPEG of " + std::to_string(storedWidth) + " x " +
                          std::to_string(storedHeight) + " pixels is above the limit");
        return nullptr;
    }
    const bool cmyk =
        d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but neither into RGB, so those rows go through cmykRowToBGRA.
    // For the rest, libjpeg-turbo writes B, G, R and an alpha of 255 itself.
    d->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    const unsigned denominator = options.scaleDenominator;
    // Has to be set before the output size is asked for. At 1/8, a side of 1001 becomes 126.
    if (denominator == 2 || denominator == 4 || denominator == 8) {
        d->cinfo.scale_num = 1;
        d->cinfo.scale_denom = denominator;
    }
    if (!outputSizePhase(d)) {
        setImageError(error, kCGImageErrorDamaged, std::string("JPEG damaged: ") + d->err.message);
        return nullptr;
    }
    const size_t width = d->cinfo.output_width, height = d->cinfo.output_height;
    // Not cleared first: every row is written by the decoder or, for a cut image, below.
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[width * height * 4]);
    std::vector<uint8_t> cmykRow(cmyk ? width * 4 : 0);
    const bool ok = readPixelsPhase(d, pixels.get(), width * 4, cmyk ? cmykRow.data() : nullptr);
    // A file that ends early can still run to its last row, with libjpeg making up the missing
    // data, so ok alone does not reveal it.
    const bool cut = d->err.sawEOF || !ok;
    if (cut && !(options.allowPartial && d->rowsDone > 0)) {
        setImageError(error, d->err.sawEOF ? kCGImageErrorTruncated : kCGImageErrorDamaged,
                      d->err.sawEOF ? "JPEG data ends early"
                                    : std::string("JPEG data damaged: ") + d->err.message);
        return nullptr;
    }
    // Needed only when the pixel phase stopped short. If it ran to the end, libjpeg has already
    // filled the rows.
    if (!ok) {  // keep the rows that arrived; the rest shows grey
        for (size_t y = d->rowsDone; y < height; ++y)
            for (size_t x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(y * width + x) * 4];
                p[0] = p[1] = p[2] = 128;
                p[3] = 255;
            }
    }
    return CGImage::createWithBuffer(width, height, std::move(pixels), kCGImageAlphaNone);
}

std::optional<Data> JPEGCodec::encode(const CGImage& image, double quality, int exifOrientation) {
    // NaN and infinities become full quality here, since lround has no defined result for them.
    if (!std::isfinite(quality)) quality = 1;
    // 0.8 gives 80; 0 and below give 1, and anything above 1 gives 100.
    const int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    tjhandle handle = tjInitCompress();
    if (!handle) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    const int status =
        tjCompress2(handle, image.data(), static_cast<int>(image.width()),
                    static_cast<int>(image.bytesPerRow()), static_cast<int>(image.height()),
                    TJPF_BGRX, &buffer, &length, TJSAMP_420, q, 0);
    std::optional<Data> result;
    if (status == 0 && length >= 4) {
        std::vector<uint8_t> bytes(buffer, buffer + length);
        // Orientation 1 is what readers assume without a tag, so it adds nothing to the file, and
        // values outside 1...8 are dropped.
        if (exifOrientation >= 2 && exifOrientation <= 8) {
            // APP1: "Exif\0\0", little-endian TIFF header, one IFD with Orientation.
            const uint8_t orientation = static_cast<uint8_t>(exifOrientation);
            const std::vector<uint8_t> app1 = {
                0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,           0,  // marker, length 34
                'I',  'I',  42,   0,    8,   0,   0,   0,  // TIFF header, IFD at 8
                1,    0,                                   // one entry
                0x12, 0x01, 3,    0,    1,   0,   0,   0,   orientation, 0,
                0,    0,               // Orientation, SHORT
                0,    0,    0,    0};  // no next IFD
            // JFIF wants its APP0 directly after SOI, so the EXIF segment goes behind it: an APP0
            // of length 16 puts it at 4 + 16 = 20.
            size_t at = 2;             // after SOI, and after a JFIF APP0 when there is one
            if (bytes.size() > 6 && bytes[2] == 0xFF && bytes[3] == 0xE0)
                at = 4 + (size_t(bytes[4]) << 8 | bytes[5]);
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())),
                         app1.begin(), app1.end());
        }
        result = Data(std::move(bytes));
    }
    // TurboJPEG allocated the buffer, so its own function frees it; the result holds a copy.
    tjFree(buffer);
    tjDestroy(handle);
    return result;
}
