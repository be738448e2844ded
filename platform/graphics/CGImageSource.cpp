/*
 * Recognises image data by its first bytes and answers questions about it: status, frame count,
 * properties, full images and thumbnails. PNG and JPEG data is parsed again on each request, while
 * GIF data is decoded once into a cache that lasts until updateData. One mutex guards the data,
 * the final flag and that cache. Functions ending in Locked expect the caller to hold it; the
 * public queries take it themselves, so they must not be called with it held. Thumbnails are
 * decoded first, then turned and scaled by one shared drawing helper.
 */
#include "platform/graphics/CGImageSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/NSFileContents.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/detail/GIFCodec.h"
#include "platform/graphics/detail/JPEGCodec.h"
#include "platform/graphics/detail/PNGCodec.h"

// Outcome of one GIF decode, kept for failures too: an empty result goes with the error that later
// image requests report.
struct CGImageSource::GIFFrames {
    std::optional<GIFCodec::Result> result;
    NSError error;
};

namespace {
constexpr const char* kPNG = "public.png";
constexpr const char* kJPEG = "public.jpeg";
constexpr const char* kGIF = "com.compuserve.gif";
// TIFF and WebP are only recognised, so that status and errors can name them; no codec here reads
// them.
constexpr const char* kTIFF = "public.tiff";
constexpr const char* kWebP = "org.webmproject.webp";

// True for the orientations that include a quarter turn, where the upright width is the stored
// height and the reverse.
bool isTransposed(UIImageOrientation orientation) {
    return orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight ||
           orientation == UIImageOrientationLeftMirrored ||
           orientation == UIImageOrientationRightMirrored;
}

// The image turned by orientation and drawn at width x height; the image itself when
// that changes nothing.
std::shared_ptr<CGImage> drawn(const std::shared_ptr<CGImage>& image,
                               UIImageOrientation orientation, size_t width, size_t height) {
    // Equal size alone is not enough: a mirrored or half-turned image keeps its size but still has
    // to be redrawn.
    if (orientation == UIImageOrientationUp && width == image->width() &&
        height == image->height()) {
        return image;
    }
    auto context = CGBitmapContext::create(width, height, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaPremultipliedFirst);
    if (!context) return nullptr;
    // The bitmap context is y-up; UIImage draws upright in a flipped space.
    context->translateCTM(0, static_cast<CGFloat>(height));
    // Together with the translation this maps y to height - y, so in a bitmap 100 high the
    // drawing's top edge, 0, lands at 100.
    context->scaleCTM(1, -1);
    context->setInterpolationQuality(kCGInterpolationHigh);
    UIImage(image, 1, orientation)
        .drawInContext(*context, CGRect::make(0, 0, static_cast<CGFloat>(width),
                                              static_cast<CGFloat>(height)));
    return context->createImage();
}
}  // namespace

std::shared_ptr<CGImageSource> CGImageSource::createWithData(Data data, size_t maxPixelCount) {
    return std::make_shared<CGImageSource>(std::move(data), true, maxPixelCount);
}

// Starts with no bytes and not final, so status reports that the header is still being read until
// updateData brings some.
std::shared_ptr<CGImageSource> CGImageSource::createIncremental(size_t maxPixelCount) {
    return std::make_shared<CGImageSource>(Data(), false, maxPixelCount);
}

void CGImageSource::updateData(Data data, bool final) {
    std::lock_guard lock(mutex_);
    // Replaces the bytes rather than appending, so each call must pass everything received so far.
    data_ = std::move(data);
    final_ = final;
    // The cached frames came from the old bytes and the old final flag; the next GIF request
    // decodes afresh.
    gif_.reset();
}

std::string CGImageSource::typeOfData(const Data& data) {
    const uint8_t* p = data.bytes();
    const size_t n = data.length();
    // Each test checks the length before touching the bytes, so short or empty data falls through
    // to an empty type. An incremental source may therefore have no type at first and gain one
    // later.
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return kPNG;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return kJPEG;
    if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
        return kGIF;
    if (n >= 4 && (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0))
        return kTIFF;
    // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
    if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0)
        return kWebP;
    return {};
}

std::string CGImageSource::type() const {
    std::lock_guard lock(mutex_);
    return typeOfData(data_);
}

// Fills the GIF cache on first use; the caller holds mutex_. The cache is set even when decoding
// fails, so bad data is not decoded again on every request.
void CGImageSource::loadGIFLocked() const {
    if (gif_) return;
    gif_ = std::make_shared<GIFFrames>();
    ImageDecodeOptions options{maxPixelCount_, !final_};
    gif_->result = GIFCodec::decode(data_.bytes(), data_.length(), options, &gif_->error);
}

CGImageSourceStatus CGImageSource::status() const {
    std::lock_guard lock(mutex_);
    const std::string type = typeOfData(data_);
    if (data_.empty()) return kCGImageStatusReadingHeader;
    // Before the data is final, an unmatched signature may just be too short, so it is not yet
    // called unknown.
    if (type.empty() || type == kTIFF || type == kWebP)
        return final_ ? kCGImageStatusUnknownType : kCGImageStatusReadingHeader;
    std::optional<ImageHeader> header;
    if (type == kPNG) header = PNGCodec::readHeader(data_.bytes(), data_.length());
    if (type == kJPEG) header = JPEGCodec::readHeader(data_.bytes(), data_.length());
    if (type == kGIF) header = GIFCodec::readHeader(data_.bytes(), data_.length());
    // Only the header is examined, so a complete status means final data with a readable header,
    // not that the pixels will decode.
    if (!header) return final_ ? kCGImageStatusInvalidData : kCGImageStatusReadingHeader;
    return final_ ? kCGImageStatusComplete : kCGImageStatusIncomplete;
}

size_t CGImageSource::count() const {
    std::lock_guard lock(mutex_);
    const std::string type = typeOfData(data_);
    if (type == kGIF) {
        // Counting GIF frames takes a whole decode, which the cache then spares the image and
        // property requests. PNG and JPEG need just a readable header to count as one image.
        loadGIFLocked();
        return gif_->result ? gif_->result->frames.size() : 0;
    }
    if (type == kPNG) return PNGCodec::readHeader(data_.bytes(), data_.length()) ? 1 : 0;
    if (type == kJPEG) return JPEGCodec::readHeader(data_.bytes(), data_.length()) ? 1 : 0;
    return 0;
}

std::optional<CGImageProperties> CGImageSource::copyPropertiesAtIndex(size_t index) const {
    std::lock_guard lock(mutex_);
    const std::string type = typeOfData(data_);
    CGImageProperties properties;
    if (type == kGIF) {
        loadGIFLocked();
        if (!gif_->result || index >= gif_->result->frames.size()) return std::nullopt;
        const GIFCodec::Frame& frame = gif_->result->frames[index];
        // The size is that of the whole GIF, the same for every index, not taken from the single
        // frame.
        properties.pixelWidth = gif_->result->width;
        properties.pixelHeight = gif_->result->height;
        properties.hasAlpha = true;
        CGImageProperties::GIF gif;
        if (frame.delay) {
            gif.unclampedDelayTime = *frame.delay;
            // Very short delays are replaced: 0.01 becomes 0.1, while 0.02 stays as it is. The
            // stored value remains available as unclampedDelayTime. A frame without a delay leaves
            // both fields at their defaults.
            gif.delayTime = *frame.delay < 0.011 ? 0.1 : *frame.delay;
        }
        // Set even when there is no delay, as createThumbnailAtIndex tells GIFs from other types
        // by its presence.
        properties.gif = gif;
        return properties;
    }
    if (index != 0) return std::nullopt;
    std::optional<ImageHeader> header;
    if (type == kPNG) header = PNGCodec::readHeader(data_.bytes(), data_.length());
    if (type == kJPEG) header = JPEGCodec::readHeader(data_.bytes(), data_.length());
    // Also the way out for types without a codec and for empty data, since neither branch above
    // fills the header.
    if (!header) return std::nullopt;
    properties.pixelWidth = header->width;
    properties.pixelHeight = header->height;
    properties.hasAlpha = header->hasAlpha;
    properties.depth = header->bitsPerComponent;
    properties.colorModel = header->colorModel;
    properties.orientation = header->exifOrientation;
    return properties;
}

// Hands out GIF frames from the cache, but decodes PNG and JPEG anew on every call. The mutex is
// held throughout, so other requests on this source wait for the decode.
std::shared_ptr<CGImage> CGImageSource::createImageAtIndex(size_t index, NSError* error) const {
    std::lock_guard lock(mutex_);
    const std::string type = typeOfData(data_);
    const ImageDecodeOptions options{maxPixelCount_, !final_};
    if (type == kGIF) {
        loadGIFLocked();
        if (!gif_->result) {
            if (error) *error = gif_->error;
            return nullptr;
        }
        if (index >= gif_->result->frames.size()) {
            setImageError(error, kCGImageErrorDamaged, "no frame at that index");
            return nullptr;
        }
        return gif_->result->frames[index].image;
    }
    if (index != 0) {
        setImageError(error, kCGImageErrorDamaged, "no image at that index");
        return nullptr;
    }
    if (type == kPNG) return PNGCodec::decode(data_.bytes(), data_.length(), options, error);
    if (type == kJPEG) return JPEGCodec::decode(data_.bytes(), data_.length(), options, error);
    // TIFF data ends here with "no decoder for public.tiff"; bytes with no known signature give
    // "not image data".
    setImageError(error, kCGImageErrorUnknownType,
                  type.empty() ? "not image data" : "no decoder for " + type);
    return nullptr;
}

std::shared_ptr<CGImageSource> CGImageSource::createWithURL(const NSURL& url,
                                                            size_t maxPixelCount) {
    if (!url.isFileURL()) return nullptr;
    // The file is read in full now, so the source counts as final and later changes to the file do
    // not affect it.
    std::optional<Data> contents = dataWithContentsOfFile(url.path());
    if (!contents) return nullptr;
    return createWithData(std::move(*contents), maxPixelCount);
}

// Decodes the JPEG at a reduced scale when the thumbnail is small enough; the caller holds mutex_.
// If the header cannot be read, the scale stays at its default and decode is left to report the
// error.
std::shared_ptr<CGImage> CGImageSource::createScaledJPEGLocked(double maxPixelSize,
                                                               NSError* error) const {
    const auto header = JPEGCodec::readHeader(data_.bytes(), data_.length());
    ImageDecodeOptions options{maxPixelCount_, !final_};
    if (header) {
        // The smallest DCT scale whose longer side still reaches the wanted one, so that
        // the drawing below only ever scales down.
        const double longer = static_cast<double>(std::max(header->width, header->height));
        // Tried from the strongest reduction down. With a longer side of 4000, a wanted size of
        // 500 takes 8 (4000 / 8 = 500), 600 takes 4 (1000), and 3000 takes none, as even 2000 is
        // too small.
        for (unsigned denominator : {8u, 4u, 2u}) {
            if (std::ceil(longer / denominator) >= maxPixelSize) {
                options.scaleDenominator = denominator;
                break;
            }
        }
    }
    return JPEGCodec::decode(data_.bytes(), data_.length(), options, error);
}

std::shared_ptr<CGImage> CGImageSource::createThumbnailAtIndex(size_t index,
                                                               const ThumbnailOptions& options,
                                                               NSError* error) const {
    std::shared_ptr<CGImage> image;
    // A missing, zero or negative limit means the thumbnail keeps the full size.
    const bool bounded = options.thumbnailMaxPixelSize && *options.thumbnailMaxPixelSize > 0;
    // type() takes the mutex itself, so it has to finish before the lock below is taken.
    if (bounded && index == 0 && type() == kJPEG) {
        std::lock_guard lock(mutex_);
        image = createScaledJPEGLocked(*options.thumbnailMaxPixelSize, error);
    } else {
        image = createImageAtIndex(index, error);
    }
    if (!image) return nullptr;
    // Sizes come from the stored image, so a scaled decode gives the same thumbnail size.
    size_t storedWidth = image->width(), storedHeight = image->height();
    // The decoded JPEG may be an eighth of its real size, so the header's dimensions replace it.
    // GIFs are left out and keep the size of the decoded frame.
    if (auto properties = copyPropertiesAtIndex(index); properties && !properties->gif) {
        storedWidth = properties->pixelWidth;
        storedHeight = properties->pixelHeight;
    }
    UIImageOrientation orientation = UIImageOrientationUp;
    if (options.createThumbnailWithTransform) {
        if (auto properties = copyPropertiesAtIndex(index); properties && properties->orientation) {
            orientation = UIImage::orientationFromEXIF(*properties->orientation);
        }
    }
    const bool transposed = isTransposed(orientation);
    // The limit applies to the upright picture: a stored 4000 x 3000 with a quarter turn is
    // measured as 3000 x 4000.
    const double width = static_cast<double>(transposed ? storedHeight : storedWidth);
    const double height = static_cast<double>(transposed ? storedWidth : storedHeight);
    double factor = 1;
    if (bounded) {
        // Capped at 1 so that small images are never enlarged. For 3000 x 4000 and a limit of 500
        // the factor is 0.125, giving 375 x 500.
        factor = std::min(1.0, *options.thumbnailMaxPixelSize / std::max(width, height));
    }
    // Keeps very thin images drawable: 4000 x 2 limited to 100 has a factor of 0.025, and the
    // height 0.05 would round to 0.
    const auto newWidth = static_cast<size_t>(std::max(1.0, std::round(width * factor)));
    const auto newHeight = static_cast<size_t>(std::max(1.0, std::round(height * factor)));
    return drawn(image, orientation, newWidth, newHeight);
}

std::shared_ptr<CGImage> CGImageSource::createEmbeddedThumbnailAtIndex(size_t index, bool upright,
                                                                       NSError* error) const {
    std::shared_ptr<CGImage> image;
    UIImageOrientation orientation = UIImageOrientationUp;
    {
        // The lock covers only the reading of data_ and the decode; the drawing afterwards works
        // on an image of its own.
        std::lock_guard lock(mutex_);
        const auto payload = index == 0 && typeOfData(data_) == kJPEG
                                 ? JPEGCodec::exifPayload(data_.bytes(), data_.length())
                                 : std::nullopt;
        // Points into payload, which must stay alive until the orientation has been read below.
        const auto* bytes = payload ? reinterpret_cast<const uint8_t*>(payload->data()) : nullptr;
        const auto thumbnail =
            payload ? JPEGCodec::thumbnailFromExif(bytes, payload->size()) : std::nullopt;
        if (!thumbnail) {
            setImageError(error, kCGImageErrorUnknownType, "no embedded thumbnail");
            return nullptr;
        }
        // The tighter of the two limits applies, so a generous maxPixelCount_ does not let an
        // embedded thumbnail exceed its own cap.
        const ImageDecodeOptions options{std::min(maxPixelCount_, kMaxEmbeddedThumbnailPixels)};
        image = JPEGCodec::decode(reinterpret_cast<const uint8_t*>(thumbnail->data()),
                                  thumbnail->size(), options, error);
        if (!image) return nullptr;
        if (upright) {
            // The orientation comes from the main image's EXIF data, not from the thumbnail's own
            // bytes. Without one the thumbnail stays as stored.
            if (auto exif = JPEGCodec::orientationFromExif(bytes, payload->size()))
                orientation = UIImage::orientationFromEXIF(*exif);
        }
    }
    const bool transposed = isTransposed(orientation);
    // Passes the image's own size, swapped for a quarter turn, so nothing is scaled; an image that
    // is already upright comes back undrawn.
    return drawn(image, orientation, transposed ? image->height() : image->width(),
                 transposed ? image->width() : image->height());
}
