#pragma once

#include <memory>

#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIView.h"

class UIButton;
class UIImage;
class UIImageView;

// Shows one picture full screen: the picture grows from where it sat on the page to the
// middle of a dark backdrop (black, alpha 0.8), a small "保存" button in the bottom right
// corner saves it to the photo album, and a tap anywhere else fades the viewer away.
//
// A viewer is made for each showing (usually with the main screen's bounds) and lives in
// its container until hidden. The save reports its real outcome in a toast in the key
// window (theme 0, position 1, shadow, 2 s): "已存入相册" once the album has the picture,
// "sorry,请重试 :(" when it refused it (no access, say).
// Thread: main thread only; time from the kit's clock.
class QVPicViewer : public UIView {
public:
    static constexpr NSTimeInterval kAnimationDuration = 0.25;
    static constexpr NSTimeInterval kToastDuration = 2.0;

    // The backdrop, an empty picture view, the save button 25 points from the right edge
    // and 20 from the bottom (56 x 30), and the taps on the viewer and on the picture that
    // hide it.
    explicit QVPicViewer(const CGRect& frame);

    // The size the picture ends at in a viewer of the given width: the image's own size, or
    // scaled down to the width (keeping its aspect) when it is wider. Never enlarged.
    static CGSize fittedSize(CGSize imageSize, CGFloat viewerWidth);

    // Adds the viewer to view at alpha 0.5 with the picture at fromFrame (in the viewer's
    // coordinates), then grows the picture to its fitted size, centred (a tall picture
    // overflows at the top and bottom), and brings the viewer to alpha 1, in
    // kAnimationDuration seconds.
    void showInView(const std::shared_ptr<UIView>& view, std::shared_ptr<UIImage> image,
                    const CGRect& fromFrame);

    // Writes the shown picture to the photo album and tells the outcome in a toast; without
    // a picture it does nothing.
    void saveImage();

    // Fades the viewer out in kAnimationDuration seconds, then takes it off its superview
    // (also when the fade is cut short).
    void hide();

    std::shared_ptr<UIImageView> imageView;
    std::shared_ptr<UIButton> saveButton;
};
