#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIView.h"

// The application's bottom sheet: a dimming mask over the screen and a light grey panel
// that slides up from the bottom edge with the entries of `items` (text rows,
// QVActioinSheetItem, and titled grids of picture buttons, QVActionSheetGroupItem) and a
// cancel row at the foot.
//
// Geometry, in the sheet's width W: entries top to bottom, a row 44 high, a group 144; a
// 1-point hairline above every entry but the first, or 6 points above a row with
// withTopMargin; 6 points, then the 44-point cancel row. The panel is as high as that.
//
// Life: made (frame = the main screen's bounds), filled (callers append to items), shown
// once with showInView (a second call does nothing), then dismissed by onTapCancel (the
// mask, every text row after its own action, the cancel row) or by hide (callers that
// dismiss it themselves, as after a picture button). Both slide the panel down and fade the
// mask in 0.25 s, ease-out, then take the sheet off its superview.
// Thread: main thread only; time from the kit's clock.
class QVActionSheet : public UIView {
public:
    static constexpr CGFloat kRowHeight = 44;
    static constexpr CGFloat kGroupHeight = 144;
    static constexpr CGFloat kHairline = 1;
    static constexpr CGFloat kMarginGap = 6;  // above a withTopMargin row and the cancel row
    static constexpr CGFloat kMaskAlpha = 0.4;
    static constexpr NSTimeInterval kAnimationDuration = 0.25;

    QVActionSheet();

    // Lays the entries and the cancel row out in the panel, puts the sheet on top of view and
    // slides the panel up while the mask darkens to kMaskAlpha. Only the first call counts.
    void showInView(const std::shared_ptr<UIView>& view);

    // The dismissal of the mask and the rows: ignored while one runs (isDismissing);
    // otherwise fades the mask out and slides the panel below the sheet's bottom, then takes
    // the sheet off its superview.
    void onTapCancel();

    // The same slide and fade for callers that dismiss the sheet themselves; when the
    // animation has run to its end the sheet leaves its superview and then completion (which
    // may be empty) gets true. It neither looks at nor sets isDismissing.
    void hide(std::function<void(bool finished)> completion);

    // True while an onTapCancel dismissal runs.
    bool isDismissing() const { return isDismissing_; }

    // The entries, top to bottom; append before showing.
    std::vector<std::shared_ptr<UIView>> items;
    // The cancel row's title.
    std::string cancelString = "取消";
    std::shared_ptr<UIView> blackMaskView;
    std::shared_ptr<UIView> panelView;

private:
    // Slides the panel out and fades the mask; completion as for UIView animations.
    void animateOut(std::function<void(bool)> completion);

    bool isDismissing_ = false;
    bool shown_ = false;
};
