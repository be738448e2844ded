/*
 * Renders views and windows into images, one of them with a line of text in a bottom corner. The
 * drawing variants hand drawImage a size, a scale and a block, and it opens the context, runs the
 * block and takes the picture. Views are drawn through their layers, a window through its view
 * hierarchy. The controller variant only finds the window and passes it on.
 */
#include "ui/QVScreenShootKit.h"

#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFrame.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace {

// Runs draw in a new image context and answers its picture; nullptr when the size gives no
// drawable context.
std::shared_ptr<UIImage> drawImage(CGSize size, bool opaque, CGFloat scale,
                                   const std::function<void(CGContext&)>& draw) {
    UIGraphics::beginImageContextWithOptions(size, opaque, scale);
    std::shared_ptr<UIImage> image;
    if (auto context = UIGraphics::getCurrentContext()) {
        draw(*context);
        // The picture has to be taken before the context is closed below, which also happens when
        // nothing could be drawn.
        image = UIGraphics::getImageFromCurrentImageContext();
    }
    UIGraphics::endImageContext();
    return image;
}

}  // namespace

std::shared_ptr<UIImage> QVScreenShootKit::cropImageFrom(UIView& view, const CGRect& rect) {
    // Scale 1 makes one pixel per point whatever the screen, so a 100 x 50 rect gives 100 x 50
    // pixels. The image is not opaque, so parts the view does not cover stay transparent.
    return drawImage(rect.size, false, 1, [&](CGContext& context) {
        // Moves the rect's corner to the image's origin: for a rect at (30, 40), that point of the
        // view is drawn at (0, 0).
        context.translateCTM(-rect.origin.x, -rect.origin.y);
        view.layer()->renderInContext(context);
    });
}

std::shared_ptr<UIImage> QVScreenShootKit::cropImageFrom(UIView& view) {
    // Drawn at the screen's scale: 320 x 480 points at scale 2 become 640 x 960 pixels.
    return drawImage(view.bounds().size, true, UIScreen::mainScreen()->scale(),
                     [&](CGContext& context) { view.layer()->renderInContext(context); });
}

std::shared_ptr<UIImage> QVScreenShootKit::cropImageFrom(UIView& view,
                                                         const NSAttributedString& waterMark,
                                                         int64_t position) {
    const CGSize size = view.bounds().size;
    return drawImage(size, true, UIScreen::mainScreen()->scale(), [&](CGContext& context) {
        view.layer()->renderInContext(context);
        // An empty mark still yields the plain picture, since the view is already drawn.
        if (waterMark.length() == 0) return;
        // The watermark's size as one line.
        CGFloat ascent = 0, descent = 0;
        const CGFloat w = CTLine::createWithAttributedString(waterMark)->getTypographicBounds(
            &ascent, &descent, nullptr);
        const CGFloat h = ascent + descent;
        // The frame fills the picture upside down: after the flip, its top (where the one
        // line starts) lies at 2H - h - 5 - H = H - h - 5, so the line ends 5 points above
        // the bottom.
        const CGFloat W = size.width, H = size.height;
        context.saveGState();
        if (position == kWaterMarkBottomLeft)
            context.translateCTM(kWaterMarkMargin, 2 * H - h - kWaterMarkMargin);
        else if (position == kWaterMarkBottomRight)
            context.translateCTM(W - w - kWaterMarkMargin, 2 * H - h - kWaterMarkMargin);
        // Core Text draws with y upwards; without the flip the glyphs would stand on their heads.
        context.scaleCTM(1, -1);
        // Clears any matrix that earlier text drawing left in the context.
        context.setTextMatrix(CGAffineTransformIdentity);
        // A range of length 0 tells Core Text to lay out as much of the string as fits.
        CTFramesetter::createWithAttributedString(waterMark)
            ->createFrame(NSMakeRange(0, 0), CGPath::createWithRect(CGRect::make(0, 0, W, H)))
            ->draw(context);
        context.restoreGState();
    });
}

std::shared_ptr<UIImage> QVScreenShootKit::cropScreenImageForBlurInVC_iOS7(
    UIViewController& controller) {
    // viewIfLoaded does not load the view as a side effect. A controller without a loaded view, or
    // whose view is in no window, gives nullptr.
    const auto& view = controller.viewIfLoaded();
    auto window = view ? view->window() : nullptr;
    return window ? cropScreenImageForBlurInWindow_iOS7(*window) : nullptr;
}

std::shared_ptr<UIImage> QVScreenShootKit::cropScreenImageForBlurInWindow_iOS7(UIWindow& window) {
    const CGRect bounds = window.bounds();
    return drawImage(bounds.size, true, UIScreen::mainScreen()->scale(), [&](CGContext&) {
        // Draws into the current context, which drawImage has just opened, so the block needs no
        // parameter. The false asks for what is on screen now, without waiting for pending
        // updates.
        window.drawViewHierarchyInRect(CGRect::make(0, 0, bounds.size.width, bounds.size.height),
                                       false);
    });
}
