/*
 * Builds a picture overlay and runs its opening, saving and closing. The constructor places the
 * children and wires the button to saveImage and the taps to hide. showInView sets the picture and
 * its start frame, joins the container, then animates to a centred frame whose size comes from
 * fittedSize. Saving finishes in a callback that uses nothing of the viewer.
 */
#include "ui/QVPicViewer.h"

#include <optional>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIImageWriteToSavedPhotosAlbum.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVTextNotificationView.h"
#include "ui/detail/WidgetActions.h"

QVPicViewer::QVPicViewer(const CGRect& frame) : UIView(frame) {
    const CGFloat w = frame.size.width;
    const CGFloat h = frame.size.height;
    setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.8));

    imageView = std::make_shared<UIImageView>();
    // Image views ignore touches by default; the picture's own tap recognizer needs this.
    imageView->setUserInteractionEnabled(true);
    addSubview(imageView);

    // Placed once from the frame given: in a 375 x 667 viewer the button's origin is (294, 617).
    saveButton = std::make_shared<UIButton>(CGRect::make(w - 25 - 56, h - 20 - 30, 56, 30));
    saveButton->setBackgroundColor(UIColor::colorWithRed(42 / 255.0, 42 / 255.0, 42 / 255.0, 1));
    saveButton->layer()->setCornerRadius(4.0);
    saveButton->setTitle("保存", UIControlStateNormal);
    saveButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    saveButton->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue-Light", 14));
    saveButton->addTarget(this, &QVPicViewer::saveImage, UIControlEventTouchUpInside);
    // Added after the picture, so it stays on top and can be tapped when the picture grows beneath
    // it.
    addSubview(saveButton);

    ResponderRef<QVPicViewer> self(this);
    for (UIView* tapped : {static_cast<UIView*>(this), static_cast<UIView*>(imageView.get())}) {
        // A recognizer belongs to a single view, hence one for the backdrop and one for the
        // picture.
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget([self](UIGestureRecognizer&) {
            if (auto* viewer = self.get()) viewer->hide();
        });
        tapped->addGestureRecognizer(tap);
    }
}

CGSize QVPicViewer::fittedSize(CGSize imageSize, CGFloat viewerWidth) {
    // In a viewer 375 wide, 750 x 1000 becomes 375 x 500 and 200 x 300 stays as it is. A width of
    // zero or less is returned unchanged and does not reach the division.
    if (imageSize.width <= viewerWidth || imageSize.width <= 0) return imageSize;
    return CGSize{viewerWidth, imageSize.height / imageSize.width * viewerWidth};
}

void QVPicViewer::showInView(const std::shared_ptr<UIView>& view, std::shared_ptr<UIImage> image,
                             const CGRect& fromFrame) {
    const CGSize viewer = bounds().size;
    // The size must be read before the pointer is moved away on the next line. Without an image
    // the target is 0 x 0.
    const CGSize target = fittedSize(image ? image->size() : CGSize{0, 0}, viewer.width);
    imageView->setImage(std::move(image));
    imageView->setFrame(fromFrame);
    // sharedFromThis requires that a shared_ptr already owns the viewer.
    if (view) view->addSubview(sharedFromThis<QVPicViewer>());
    setAlpha(0.5);

    // A 375 x 500 picture in a 375 x 667 viewer ends at y 83.5; one 800 high ends at y -66.5, cut
    // equally at both ends.
    const CGRect end =
        CGRect::make((viewer.width - target.width) / 2, (viewer.height - target.height) / 2,
                     target.width, target.height);
    UIView::animateWithDuration(kAnimationDuration, [this, end] {
        imageView->setFrame(end);
        setAlpha(1.0);
    });
}

void QVPicViewer::saveImage() {
    if (!imageView->image()) return;
    // The toast goes to whatever window is key when the album answers; the viewer may be
    // gone by then.
    UIImageWriteToSavedPhotosAlbum(imageView->image(), [](const std::shared_ptr<UIImage>&,
                                                          const std::optional<NSError>& error) {
        const char* message = error ? "sorry,请重试 :(" : "已存入相册";
        QVTextNotificationView::initWithMessage(message, 0, 1, true)
            ->showInWindow(UIApplication::sharedApplication()->keyWindow(), kToastDuration);
    });
}

void QVPicViewer::hide() { detail::fadeOutAndRemove(*this, kAnimationDuration); }
