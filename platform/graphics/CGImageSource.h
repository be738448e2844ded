#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGImage.h"

// Errors of the image decoders and encoders.
inline constexpr const char* CGImageErrorDomain = "CGImageErrorDomain";
enum : int64_t {
    kCGImageErrorUnknownType = 1,  // the data is no PNG, JPEG or GIF
    kCGImageErrorDamaged = 2,      // the data breaks its format
    kCGImageErrorTruncated = 3,    // the data ends before the image does
    kCGImageErrorTooLarge = 4,     // the image is above the pixel limit
    kCGImageErrorEncoding = 5,     // an image could not be written
};

enum CGImageSourceStatus {
    kCGImageStatusUnexpectedEOF = -5,
    kCGImageStatusInvalidData = -4,
    kCGImageStatusUnknownType = -3,
    kCGImageStatusReadingHeader = -2,
    kCGImageStatusIncomplete = -1,
    kCGImageStatusComplete = 0,
};

// The facts a source reports about one image before (or without) decoding it.
struct CGImageProperties {
    size_t pixelWidth = 0;
    size_t pixelHeight = 0;
    bool hasAlpha = false;
    // Bits per colour component as stored (kCGImagePropertyDepth): 16 for a 16-bit
    // PNG, though decoded bitmaps always have 8.
    size_t depth = 8;
    // The stored colour model (kCGImagePropertyColorModel): "RGB", "Gray" or "CMYK".
    std::string colorModel = "RGB";
    std::optional<int> orientation;  // the EXIF orientation value (1...8), when stored
    struct GIF {
        // The stored delay in seconds; absent when the frame has no control block.
        std::optional<double> unclampedDelayTime;
        // The same, with delays below 0.011 s read as 0.1 s, as viewers play them.
        std::optional<double> delayTime;
    };
    std::optional<GIF> gif;  // present for every GIF frame
};

// Reads images out of encoded data: PNG, JPEG and GIF (all frames). What the
// platform calls an image source; TIFF and WebP data are recognised by their first
// bytes but not decoded.
//
// Limits: an image (for GIF, all frames together) above maxPixelCount pixels, or
// wider or taller than CGImage::kMaxDimension, is refused before any pixel memory
// is taken. Damaged or cut data gives an error, never a crash.
//
// An incremental source takes data as it arrives (updateData); until the data is
// final, a JPEG or PNG that is cut short decodes to what has arrived so far.
//
// Thread: a source may be used from any thread; calls are serialised by a lock.
class CGImageSource {
public:
    static constexpr size_t kDefaultMaxPixelCount = 40'000'000;

    // What a thumbnail is made of (the platform's kCGImageSourceCreateThumbnail... and
    // kCGImageSourceThumbnailMaxPixelSize options).
    struct ThumbnailOptions {
        // Apply the image's EXIF orientation, so the thumbnail is upright.
        bool createThumbnailWithTransform = false;
        // Make it from the full image. Stored thumbnails are never used here, so this
        // only says that a thumbnail is wanted even when the file carries none.
        bool createThumbnailFromImageAlways = false;
        // The longer side at most this many pixels; none keeps the image's size. An
        // image is never scaled up.
        std::optional<double> thumbnailMaxPixelSize;
    };

    // A source over the contents of a file URL; nullptr when it is no file URL or the
    // file cannot be read. Whether it holds an image shows in count() and status().
    static std::shared_ptr<CGImageSource> createWithURL(
        const NSURL& url, size_t maxPixelCount = kDefaultMaxPixelCount);

    static std::shared_ptr<CGImageSource> createWithData(
        Data data, size_t maxPixelCount = kDefaultMaxPixelCount);
    static std::shared_ptr<CGImageSource> createIncremental(
        size_t maxPixelCount = kDefaultMaxPixelCount);
    // Replaces the data with all bytes received so far.
    void updateData(Data data, bool final);

    // The type identifier by the first bytes: "public.png", "public.jpeg",
    // "com.compuserve.gif", "public.tiff", "org.webmproject.webp", or empty.
    static std::string typeOfData(const Data& data);
    std::string type() const;
    CGImageSourceStatus status() const;
    // Number of images: frames of a GIF, 1 for PNG and JPEG, 0 when unreadable.
    size_t count() const;
    std::optional<CGImageProperties> copyPropertiesAtIndex(size_t index) const;
    std::shared_ptr<CGImage> createImageAtIndex(size_t index, NSError* error = nullptr) const;
    // The image at index drawn at most options.thumbnailMaxPixelSize on its longer
    // side (aspect kept, each side at least 1 pixel), upright when asked; nullptr when
    // the image cannot be decoded (within the source's pixel limit). A JPEG is decoded
    // at the smallest of 1/8, 1/4 and 1/2 of its size that is not below the wanted size
    // (a scaled decode skips most of the work), then drawn down to it.
    std::shared_ptr<CGImage> createThumbnailAtIndex(size_t index, const ThumbnailOptions& options,
                                                    NSError* error = nullptr) const;

    // The small picture the data carries beside its image (a JPEG's EXIF thumbnail, as
    // cameras write it), decoded, and turned upright by the image's EXIF orientation when
    // asked; nullptr when there is none or it cannot be read. Costs the small picture's
    // decode, never the image's; the first bytes of a file (up to the end of its EXIF
    // segment) are enough. A thumbnail above kMaxEmbeddedThumbnailPixels is refused.
    static constexpr size_t kMaxEmbeddedThumbnailPixels = 1 << 20;
    std::shared_ptr<CGImage> createEmbeddedThumbnailAtIndex(size_t index, bool upright,
                                                            NSError* error = nullptr) const;

    CGImageSource(Data data, bool final, size_t maxPixelCount)
        : data_(std::move(data)), final_(final), maxPixelCount_(maxPixelCount) {}

private:
    struct GIFFrames;
    // Decodes every GIF frame once; frames_ then holds them (or the error).
    void loadGIFLocked() const;
    // The JPEG decoded at a DCT scale whose longer side is at least maxPixelSize.
    std::shared_ptr<CGImage> createScaledJPEGLocked(double maxPixelSize, NSError* error) const;

    mutable std::mutex mutex_;
    Data data_;
    bool final_;
    size_t maxPixelCount_;
    mutable std::shared_ptr<GIFFrames> gif_;
};
