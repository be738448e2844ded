/*
 * Builds animated images from GIF data and rescales them. Lookup by resource name reads the bundle
 * file and hands its bytes to the data decoder, which walks the frames of one image source and
 * adds up the delay read for each. Scaling works on a finished image instead: it redraws the
 * frames through a single bitmap context and keeps the duration. Nothing is stored between calls,
 * though scaling uses the current image context of UIGraphics while it runs.
 */
#include <vector>

#include "images/UIImage+GIF.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIGraphics.h"

namespace {
constexpr float kDefaultFrameDuration = 0.1f;
// Delays below this are played at the default by viewers, so they are read that way.
constexpr double kShortestFrameDelay = 0.011;
}  // namespace

std::shared_ptr<UIImage> wi_animatedGIFWithData(const Data& data) {
    if (data.empty()) return nullptr;
    auto source = CGImageSource::createWithData(data, UIImage::kMaxPixelCount);
    const size_t count = source->count();
    if (count < 2) return UIImage::imageWithData(data);

    const CGFloat scale = UIGraphics::mainScreenScale();
    std::vector<std::shared_ptr<UIImage>> frames;
    frames.reserve(count);
    double duration = 0;
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<CGImage> bitmap = source->createImageAtIndex(i);
        // A frame that does not decode is skipped before its delay is read, so it adds neither a
        // picture nor time.
        if (!bitmap) continue;
        duration += wi_frameDurationAtIndex(i, *source);
        frames.push_back(UIImage::imageWithCGImage(std::move(bitmap), scale, UIImageOrientationUp));
    }
    // Each decoded frame adds a positive delay, so the sum is zero only when no frame decoded and
    // the list is empty.
    if (duration == 0) duration = kDefaultFrameDuration * static_cast<double>(count);
    return UIImage::animatedImageWithImages(std::move(frames), duration);
}

float wi_frameDurationAtIndex(size_t index, const CGImageSource& source) {
    float duration = kDefaultFrameDuration;
    const std::optional<CGImageProperties> properties = source.copyPropertiesAtIndex(index);
    if (properties && properties->gif) {
        if (properties->gif->unclampedDelayTime)
            duration = static_cast<float>(*properties->gif->unclampedDelayTime);
        else if (properties->gif->delayTime)
            duration = static_cast<float>(*properties->gif->delayTime);
    }
    // A stored 0 or 0.01 becomes 0.1, while 0.02 stays as it is.
    if (duration < kShortestFrameDelay) duration = kDefaultFrameDuration;
    return duration;
}

std::shared_ptr<UIImage> wi_animatedGIFNamed(const std::string& name) {
    auto bundle = NSBundle::mainBundle();
    auto read = [&](const std::string& resource) -> std::optional<Data> {
        std::optional<std::string> path = bundle->pathForResource(resource, "gif");
        return path ? dataWithContentsOfFile(*path) : std::nullopt;
    };
    std::optional<Data> data;
    if (UIGraphics::mainScreenScale() > 1.0) data = read(name + "@2x");
    if (!data) data = read(name);
    if (data) return wi_animatedGIFWithData(*data);
    return UIImage::imageNamed(name);
}

std::shared_ptr<UIImage> wi_animatedImageByScalingAndCroppingToSize(
    const std::shared_ptr<UIImage>& image, CGSize size) {
    if (!image) return nullptr;
    const CGSize imageSize = image->size();
    if (imageSize == size || size == CGSizeZero) return image;

    const CGFloat widthFactor = size.width / imageSize.width;
    const CGFloat heightFactor = size.height / imageSize.height;
    // The larger factor wins so that both sides are covered: 100x50 into 60x60 gives factors 0.6
    // and 1.2, a scaled size of 120x60 and an x origin of -30, which cuts 30 points from the left
    // and right.
    const CGFloat scaleFactor = widthFactor > heightFactor ? widthFactor : heightFactor;
    const CGSize scaled{imageSize.width * scaleFactor, imageSize.height * scaleFactor};
    CGPoint origin;
    if (widthFactor > heightFactor)
        origin.y = (size.height - scaled.height) * 0.5;
    else if (widthFactor < heightFactor)
        origin.x = (size.width - scaled.width) * 0.5;
    const CGRect rect{origin, scaled};

    // A still image is its own single frame, so it is scaled too rather than lost.
    const bool animated = !image->images().empty();
    const std::vector<std::shared_ptr<UIImage>> sources =
        animated ? image->images() : std::vector<std::shared_ptr<UIImage>>{image};
    std::vector<std::shared_ptr<UIImage>> frames;
    frames.reserve(sources.size());
    // One context serves all frames and is not cleared between them, so a partly transparent frame
    // keeps what earlier ones drew. False asks for a context that is not opaque.
    UIGraphics::beginImageContextWithOptions(size, false, 0.0);
    for (const auto& frame : sources) {
        frame->drawInRect(rect);
        if (auto snapshot = UIGraphics::getImageFromCurrentImageContext())
            frames.push_back(std::move(snapshot));
    }
    UIGraphics::endImageContext();
    if (!animated) return frames.empty() ? nullptr : frames.front();
    return UIImage::animatedImageWithImages(std::move(frames), image->duration());
}
