/*
 * Builds a template preview cell with a shadowed frame and a dark mask that fades in and out over
 * the preview. Taps on the preview and on the mask both end in onTap, which tells the delegate.
 * The fades work from two facts: maskWanted_ is the state last asked for, and the mask's hidden
 * flag is what is on screen. They differ while a fade-out runs, which is how a show can overtake
 * it.
 */
#include "cards/ChooseTemplateListCell.h"

#include "cards/BasicTextCardView.h"
#include "cards/detail/CardCellStyle.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

constexpr double kTemplatePreviewTextMargin = 58;

// The layout file "ChooseTemplateListCell" (designed at 250 x 444): the framing view 10
// points in from every edge, the preview filling it and the mask over the preview.
std::vector<std::shared_ptr<UIView>> buildTemplateCellLayout(UINibBuilder& b, UIResponder*) {
    // At the designed size the 10-point margins leave a frame of 230 x 424.
    auto cell = b.make<ChooseTemplateListCell>(CGRect::make(0, 0, 250, 444));
    auto frame = b.make<UIView>();
    frame->setBackgroundColor(UIColor::whiteColor());
    auto preview = b.make<BasicTextCardView>();
    auto mask = b.make<UIView>();
    mask->setHidden(true);
    cell->contentView()->addSubview(frame);
    frame->addSubview(preview);
    // Added after the preview, the mask lies over it and takes its touches while shown.
    frame->addSubview(mask);
    // Otherwise the constraints made from each view's empty starting frame would conflict with
    // those added below.
    for (UIView* v : {frame.get(), static_cast<UIView*>(preview.get()), mask.get()})
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, UIView*> views{
        {"frame", frame.get()}, {"preview", preview.get()}, {"mask", mask.get()}};
    for (auto [holder, format] :
         {std::pair<UIView*, const char*>{cell->contentView().get(), "H:|-10-[frame]-10-|"},
          {cell->contentView().get(), "V:|-10-[frame]-10-|"},
          {frame.get(), "H:|[preview]|"},
          {frame.get(), "V:|[preview]|"},
          {frame.get(), "H:|[mask]|"},
          {frame.get(), "V:|[mask]|"}})
        holder->addConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    cell->mainView = frame;
    cell->basicTextCardView = preview;
    cell->blackMaskView = mask;
    return {cell};
}

}  // namespace

ChooseTemplateListCell::~ChooseTemplateListCell() = default;

std::shared_ptr<UINib> ChooseTemplateListCell::nib() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildTemplateCellLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

void ChooseTemplateListCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    auto preview = basicTextCardView.lock();
    auto mask = blackMaskView.lock();
    // Either outlet may be null; the same rounding on both keeps the mask's corners in line with
    // the preview's.
    for (UIView* v : {static_cast<UIView*>(preview.get()), mask.get()}) {
        if (!v) continue;
        v->layer()->setMasksToBounds(true);
        v->layer()->setCornerRadius(2.0);
    }
    if (mask) {
        // The darkness is in the colour, so the view's alpha is free for fading from 0 to 1; at 1
        // the mask is black at 25 percent.
        mask->setBackgroundColor(UIColor::colorWithWhite(0, 0.25));
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &ChooseTemplateListCell::onTap);
        mask->addGestureRecognizer(tap);
    }
    if (preview) {
        // A recognizer belongs to a single view, so the preview needs its own. It gets the taps
        // while the mask is hidden, as hidden views receive no touches.
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &ChooseTemplateListCell::onTap);
        preview->addGestureRecognizer(tap);
        if (auto margin = preview->textPanelBottomCons.lock())
            margin->setConstant(kTemplatePreviewTextMargin);
    }
}

void ChooseTemplateListCell::drawRect(const CGRect& rect) {
    UICollectionViewCell::drawRect(rect);
    if (auto frame = mainView.lock()) detail::CardCellStyle::setShadow(*frame->layer(), 0.4f, 3.0);
}

void ChooseTemplateListCell::showBlackMaskView(bool show) {
    auto mask = blackMaskView.lock();
    if (!mask) return;
    if (show) {
        if (maskWanted_ && !mask->isHidden()) return;  // shown, or fading in
        maskWanted_ = true;
        // Alpha starts from 0 just for a hidden mask; resetting it during a fade-out would make
        // the mask jump.
        if (mask->isHidden()) {
            mask->setAlpha(0);
            mask->setHidden(false);
        }
        // A fade-out still running is replaced from where it is.
        UIView::animateWithDuration(kMaskFadeDuration, 0, UIViewAnimationOptionCurveEaseOut,
                                    [mask] { mask->setAlpha(1); }, {});
        return;
    }
    if (!maskWanted_ || mask->isHidden()) return;  // hidden, or fading out
    maskWanted_ = false;
    // The fade-out starts from full strength, even when the fade-in before it has not finished.
    mask->setAlpha(1);
    std::weak_ptr<UIView> weakMask = mask;
    ResponderRef<ChooseTemplateListCell> self(this);
    UIView::animateWithDuration(
        kMaskFadeDuration, 0, UIViewAnimationOptionCurveEaseOut, [mask] { mask->setAlpha(0); },
        [self, weakMask](bool) {
            ChooseTemplateListCell* cell = self.get();  // null once the cell is gone
            auto m = weakMask.lock();
            // If the mask is hidden and then shown again before the fade ends, maskWanted_ is true
            // by now and the mask has to stay. Without this test the old fade-out would hide it.
            if (cell && m && !cell->maskWanted_) m->setHidden(true);
        });
}

void ChooseTemplateListCell::onTap(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapCell(*this);
}
