/*
 * Takes a picture of the source's window, blurs it or hands it to the caller's block, and lays it
 * behind the destination's other subviews before presenting. The order in perform matters: the
 * capture has to come before the destination appears, and the picture has to be in place when the
 * transition starts so that its frame can be animated alongside. Without a source, destination,
 * window or captured picture, perform returns and nothing is presented.
 */
#include "ui/BlurredModalSegue.h"

#include "platform/device/UIDevice.h"
#include "platform/foundation/BundleVersion.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIViewControllerTransitioning.h"
#include "platform/uikit/UIWindow.h"
#include "ui/UIImage+ImageEffects.h"

namespace {

// Before system 8 the window picture does not turn with the interface: the status bar's
// orientation gives the picture's.
UIImageOrientation segueImageOrientation(const UIImage& processed) {
    const std::string version = UIDevice::currentDevice()->systemVersion();
    // Compared as numbers, since as plain text "10.0" would sort before "8.0".
    if (BundleVersion::compareNumeric(version, "8.0") >= 0) return processed.imageOrientation();
    switch (UIApplication::sharedApplication()->statusBarOrientation()) {
        case UIInterfaceOrientationPortraitUpsideDown:
            return UIImageOrientationDown;
        case UIInterfaceOrientationLandscapeLeft:
            return UIImageOrientationLeft;
        case UIInterfaceOrientationLandscapeRight:
            return UIImageOrientationRight;
        default:
            return UIImageOrientationUp;
    }
}

}  // namespace

BlurredModalSegue::BlurredModalSegue(std::string identifier,
                                     std::shared_ptr<UIViewController> source,
                                     std::shared_ptr<UIViewController> destination)
    : UIStoryboardSegue(std::move(identifier), std::move(source), std::move(destination)) {
    // The member defaults are already in place when the constructor body runs, so the recorded
    // values win over them; setters called on the segue later win over both.
    appearance()->applyInvocationTo(*this);
}

std::shared_ptr<AppearanceProxy> BlurredModalSegue::appearance() {
    return AppearanceProxy::appearanceForClass("BlurredModalSegue");
}

void BlurredModalSegue::perform() {
    const auto& source = sourceViewController();
    const auto& destination = destinationViewController();
    if (!source || !destination) return;
    const auto sourceView = source->view();
    const auto window = sourceView->window();
    if (!window) return;
    const CGRect windowBounds = window->bounds();
    // The window's area as the source view sees it: if the view is turned a quarter within the
    // window, width and height swap. The picture is laid out with this size.
    const CGRect rect = sourceView->convertRectFromView(windowBounds, nullptr);

    UIGraphics::beginImageContextWithOptions(windowBounds.size, true,
                                             UIScreen::mainScreen()->scale());
    window->drawViewHierarchyInRect(windowBounds, false);
    auto captured = UIGraphics::getImageFromCurrentImageContext();
    // Ends the context before the null check, so it is closed when the capture fails as well.
    UIGraphics::endImageContext();
    if (!captured) return;

    std::shared_ptr<UIImage> processed =
        process_ ? process_(*this, captured)
                 : applyBlurWithRadius(*captured, blurRadius_, tint_, saturation_, nullptr);
    // No processed picture (a failed blur): the destination shows no backdrop.
    auto picture = processed && processed->CGImage()
                       ? UIImage::imageWithCGImage(processed->CGImage(), 1.0,
                                                   segueImageOrientation(*processed))
                       : nullptr;

    const auto destinationView = destination->view();
    // Cuts off the part of the picture that lies above the view while the view slides up.
    destinationView->setClipsToBounds(true);
    imageView_ = std::make_shared<UIImageView>(CGRectZero);
    imageView_->setImage(picture);
    // In this style the destination rises from the bottom edge, so the picture starts one height
    // above it. With a height of 568 the view begins at 568 and the picture at -568 within it,
    // which is 0 on the screen; both then move to 0 together.
    const bool coverVertical =
        destination->modalTransitionStyle() == UIModalTransitionStyleCoverVertical;
    imageView_->setFrame(
        CGRect::make(0, coverVertical ? -rect.size.height : 0, rect.size.width, rect.size.height));
    destinationView->addSubview(imageView_);
    destinationView->sendSubviewToBack(imageView_.get());

    // The transition coordinator exists only once the presentation has begun, so it is asked for
    // afterwards.
    source->presentModalViewController(destination, true);
    if (auto coordinator = destination->transitionCoordinator()) {
        auto imageView = imageView_;
        const CGRect finalFrame = CGRect::make(0, 0, rect.size.width, rect.size.height);
        coordinator->animateAlongsideTransition(
            [imageView, finalFrame](auto&) { imageView->setFrame(finalFrame); }, {});
    } else {
        // With no transition to follow, the picture goes straight to its final place.
        imageView_->setFrame(CGRect::make(0, 0, rect.size.width, rect.size.height));
    }
}
