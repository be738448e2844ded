/*
 * Picks the picture an image view shows at each moment and puts it on screen by one of two routes:
 * handed to the layer as its contents, or drawn in drawRect. The image and highlight setters
 * restart the still image's own animation unless startAnimating's is running, then call
 * updateDisplay, which asks displayedImage what to show and chooses the route. Both kinds of
 * animation share timer_, animationStart_ and frame_, so one must be stopped before the other
 * starts; animating_ tells which of them owns these fields.
 */
#include "platform/uikit/UIImageView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIScreen.h"

// How an image view shows frames. One repeating timer (timer_) runs while frames change:
// for startAnimating's images, or for an animated image shown as the image. Each tick
// reads the clock and shows the frame due at that time, so a late tick never shows a frame
// of the past, and the frame sequence is the same however often the timer fires.

namespace {

constexpr NSTimeInterval kDefaultFrameDuration = 1.0 / 30;

bool isResizable(const UIImage& image) { return image.capInsets() != UIEdgeInsetsZero; }

// Where an image of size lands in bounds under a content mode.
CGRect placeImage(CGSize size, const CGRect& bounds, UIViewContentMode mode) {
    // Only the aspect modes scale. The modes that use at keep the image's own size, so a larger
    // image overhangs: 140 points wide in bounds of width 100 at x 0, Right gives x = -40.
    const CGFloat bw = bounds.width(), bh = bounds.height();
    auto at = [&](CGFloat x, CGFloat y) { return CGRect::make(x, y, size.width, size.height); };
    switch (mode) {
        case UIViewContentModeScaleToFill:
        case UIViewContentModeRedraw:
            return bounds;
        case UIViewContentModeScaleAspectFit:
        case UIViewContentModeScaleAspectFill: {
            // An empty size would divide by zero below.
            if (size.width <= 0 || size.height <= 0) return bounds;
            const CGFloat sx = bw / size.width, sy = bh / size.height;
            // The smaller ratio keeps the whole image inside, the larger covers the bounds. For
            // 200x100 in 100x100 the ratios are 0.5 and 1: fit gives 100x50 at y 25, fill gives
            // 200x100 at x -50.
            const CGFloat s =
                mode == UIViewContentModeScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const CGFloat w = size.width * s, h = size.height * s;
            return CGRect::make(bounds.minX() + (bw - w) / 2, bounds.minY() + (bh - h) / 2, w, h);
        }
        case UIViewContentModeCenter:
            return at(bounds.minX() + (bw - size.width) / 2,
                      bounds.minY() + (bh - size.height) / 2);
        case UIViewContentModeTop:
            return at(bounds.minX() + (bw - size.width) / 2, bounds.minY());
        case UIViewContentModeBottom:
            return at(bounds.minX() + (bw - size.width) / 2, bounds.maxY() - size.height);
        case UIViewContentModeLeft:
            return at(bounds.minX(), bounds.minY() + (bh - size.height) / 2);
        case UIViewContentModeRight:
            return at(bounds.maxX() - size.width, bounds.minY() + (bh - size.height) / 2);
        case UIViewContentModeTopLeft:
            return at(bounds.minX(), bounds.minY());
        case UIViewContentModeTopRight:
            return at(bounds.maxX() - size.width, bounds.minY());
        case UIViewContentModeBottomLeft:
            return at(bounds.minX(), bounds.maxY() - size.height);
        case UIViewContentModeBottomRight:
            return at(bounds.maxX() - size.width, bounds.maxY() - size.height);
    }
    return bounds;
}

}  // namespace

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

UIImageView::UIImageView(std::shared_ptr<UIImage> image, std::shared_ptr<UIImage> highlightedImage)
    : UIImageView(CGRect{CGPointZero, image ? image->size() : CGSizeZero}) {
    // Stored directly, without a display update: the view is not highlighted yet, and setImage
    // refreshes the display when there is an image.
    highlightedImage_ = std::move(highlightedImage);
    setImage(std::move(image));
}

UIImageView::~UIImageView() { stopTimer(); }

// --- Images

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
    assertMainThread();
    // Setting the same image again leaves a running animated image where it is instead of
    // restarting it at its first frame.
    if (image == image_) return;
    image_ = std::move(image);
    invalidateIntrinsicContentSize();
    // This also clears the old image's frame_, which displayedImage would otherwise go on
    // preferring to the new image. During startAnimating's animation the new image is only stored
    // and appears when that ends.
    if (!animating_) startImageAnimation();
    updateDisplay();
}

void UIImageView::setHighlightedImage(std::shared_ptr<UIImage> image) {
    highlightedImage_ = std::move(image);
    if (!animating_) startImageAnimation();
    updateDisplay();
}

void UIImageView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    if (!animating_) startImageAnimation();
    updateDisplay();
}

std::shared_ptr<UIImage> UIImageView::displayedImage() const {
    // A running animation's frame comes before both still images.
    if (frame_) return frame_;
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

void UIImageView::updateDisplay() {
    std::shared_ptr<UIImage> shown = displayedImage();
    // CGImage carries only the pixels, not the cap insets or the orientation, so images that
    // depend on these have to be drawn.
    const bool draws =
        shown && (isResizable(*shown) || shown->imageOrientation() != UIImageOrientationUp);
    if (draws) {
        layer()->setContents(nullptr);
        layer()->setContentsScale(UIScreen::mainScreen()->scale());
        // The drawing is laid out for the current bounds, so a resize has to draw it again.
        layer()->setNeedsDisplayOnBoundsChange(true);
        drawsImage_ = true;
        setNeedsDisplay();
        return;
    }
    if (drawsImage_) {
        drawsImage_ = false;
        // Outside the drawing route only the Redraw mode asks for a new drawing on resize.
        layer()->setNeedsDisplayOnBoundsChange(contentMode() == UIViewContentModeRedraw);
        setNeedsDisplay();  // drop the drawn picture
    }
    // The image's scale turns its pixels into points: 200 pixels at scale 2 cover 100 points.
    layer()->setContentsScale(shown ? shown->scale() : UIScreen::mainScreen()->scale());
    layer()->setContents(shown ? shown->CGImage() : nullptr);
}

void UIImageView::drawRect(const CGRect&) {
    if (!drawsImage_) return;
    std::shared_ptr<UIImage> shown = displayedImage();
    if (!shown) return;
    const CGRect b = bounds();
    // A resizable image stretched to fill keeps its caps; other modes place it whole.
    shown->drawInRect(isResizable(*shown) && contentMode() == UIViewContentModeScaleToFill
                          ? b
                          : placeImage(shown->size(), b, contentMode()));
}

CGSize UIImageView::intrinsicContentSize() const {
    std::shared_ptr<UIImage> shown = displayedImage();
    if (!shown) return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    return shown->size();
}

CGSize UIImageView::sizeThatFits(CGSize size) const {
    std::shared_ptr<UIImage> shown = displayedImage();
    // The offered size counts only when there is no image; it is then returned unchanged.
    return shown ? shown->size() : size;
}

// --- Animation

const std::vector<std::shared_ptr<UIImage>>& UIImageView::currentFrames() const {
    // The result is a reference, so the empty list must outlive the call.
    static const std::vector<std::shared_ptr<UIImage>> none;
    if (animating_) {
        if (highlighted_ && !highlightedAnimationImages_.empty())
            return highlightedAnimationImages_;
        return animationImages_;
    }
    const std::shared_ptr<UIImage>& still =
        highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    return still ? still->images() : none;
}

void UIImageView::setAnimationImages(std::vector<std::shared_ptr<UIImage>> images) {
    animationImages_ = std::move(images);
    if (animating_ && currentFrames().empty()) stopAnimating();
}

void UIImageView::setHighlightedAnimationImages(std::vector<std::shared_ptr<UIImage>> images) {
    highlightedAnimationImages_ = std::move(images);
}

void UIImageView::startAnimating() {
    assertMainThread();
    if (animating_) return;
    // Set before the check because currentFrames chooses its list by this flag; it is taken back
    // when there is nothing to play.
    animating_ = true;
    if (currentFrames().empty()) {
        animating_ = false;
        return;
    }
    // An animated still image may be using the timer.
    stopTimer();
    animationStart_ = Clock::now();
    // Three images with no duration give a cycle of 0.1 s and a tick every 1/30 s; with a duration
    // of 1.5 s, a tick every 0.5 s.
    const NSTimeInterval cycle = animationDuration_ > 0
                                     ? animationDuration_
                                     : kDefaultFrameDuration * currentFrames().size();
    ResponderRef<UIImageView> self(this);
    timer_ =
        NSTimer::scheduledTimerWithTimeInterval(cycle / static_cast<double>(currentFrames().size()),
                                                true, [self](const std::shared_ptr<NSTimer>&) {
                                                    if (UIImageView* view = self.get())
                                                        view->showFrameAt(Clock::now());
                                                });
    // The timer first fires after one interval, so the first frame is shown here.
    showFrameAt(animationStart_);
}

void UIImageView::stopAnimating() {
    if (!animating_) return;
    // Cleared first, so that startImageAnimation sees the still image's frames and not the
    // animation images.
    animating_ = false;
    stopTimer();
    frame_.reset();
    startImageAnimation();
    // Needed for a plain image, since startImageAnimation returns without a display update when
    // there are no frames.
    updateDisplay();
}

// Callers make sure animating_ is false, so the frames are those of the image or the highlighted
// image.
void UIImageView::startImageAnimation() {
    stopTimer();
    frame_.reset();
    const auto& frames = currentFrames();
    if (frames.empty()) return;
    animationStart_ = Clock::now();
    // Not null here: frames come only from an existing image.
    const std::shared_ptr<UIImage>& still =
        highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    const NSTimeInterval cycle =
        still->duration() > 0 ? still->duration() : kDefaultFrameDuration * frames.size();
    ResponderRef<UIImageView> self(this);
    timer_ = NSTimer::scheduledTimerWithTimeInterval(cycle / static_cast<double>(frames.size()),
                                                     true, [self](const std::shared_ptr<NSTimer>&) {
                                                         if (UIImageView* view = self.get())
                                                             view->showFrameAt(Clock::now());
                                                     });
    showFrameAt(animationStart_);
}

void UIImageView::showFrameAt(NSTimeInterval now) {
    const auto& frames = currentFrames();
    if (frames.empty()) {
        stopTimer();
        frame_.reset();
        updateDisplay();
        return;
    }
    const size_t count = frames.size();
    NSTimeInterval cycle;
    // Zero means no end, which an animated still image keeps.
    int64_t repeats = 0;
    if (animating_) {
        cycle = animationDuration_ > 0 ? animationDuration_ : kDefaultFrameDuration * count;
        repeats = repeatCount_;
    } else {
        const std::shared_ptr<UIImage>& still =
            highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
        cycle = still->duration() > 0 ? still->duration() : kDefaultFrameDuration * count;
    }
    // A clock reading before the start counts as zero; a negative value could not be converted to
    // an index.
    const NSTimeInterval elapsed = std::max(0.0, now - animationStart_);
    // The small tolerance lets the tick due at the very end finish the animation despite rounding.
    // Four images at the default rate and two repeats end at 8/30 s.
    if (repeats > 0 && elapsed >= cycle * static_cast<double>(repeats) - 1e-9) {
        stopAnimating();
        return;
    }
    // A tick lands on the frame boundary it was scheduled for; a rounding error must not
    // show the frame before it.
    const double steps = elapsed / (cycle / static_cast<double>(count));
    // The remainder wraps later cycles: with four images at 1/30 s, 0.5 s is step 15, so index 3.
    const size_t index = static_cast<size_t>(std::floor(steps + 1e-6)) % count;
    frame_ = frames[index];
    updateDisplay();
}

// Does nothing when no timer runs, so it can be called before each start. A repeating timer goes
// on firing until invalidated; dropping the pointer alone would not end it.
void UIImageView::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}
