/*
 * Builds a fixed placeholder card from nested views and constraints, and gives it rounded corners
 * and a shadow. nib() registers the builder, the builder wires the outlets, awakeFromNib then
 * rounds the inner panel, and drawRect puts the shadow on the outer framing view. The two effects
 * need separate layers, because a layer that clips to its bounds clips its own shadow too.
 */
#include "cards/ShortTextCardCollectionCell.h"

#include "cards/detail/CardCellStyle.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UINib.h"

namespace {

// The layout file "ShortTextCardCollectionCell" (designed at 270 x 479): the framing view
// 12 points inside the cell, the panel filling it, a grey picture area centred at the top
// and a caption centred in the room under it.
std::vector<std::shared_ptr<UIView>> buildCollectionCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<ShortTextCardCollectionCell>(CGRect::make(0, 0, 270, 479));
    auto frame = b.make<UIView>();
    frame->setBackgroundColor(UIColor::whiteColor());
    auto panel = b.make<UIView>();
    panel->setBackgroundColor(UIColor::whiteColor());
    auto picture = b.make<UIImageView>();
    picture->setBackgroundColor(UIColor::colorWithWhite(242 / 255.0, 1));
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    // Aspect fill lets an image reach past the view's edges, so the overflow is clipped.
    picture->setClipsToBounds(true);
    auto caption = b.make<UILabel>();
    detail::CardCellStyle::styleSmallLine(*caption, 15);
    caption->setNumberOfLines(0);
    caption->setText("· · ·");

    // The views are nested before any constraint is added, since a constraint has to sit on a view
    // that contains both of its items.
    cell->contentView()->addSubview(frame);
    frame->addSubview(panel);
    panel->addSubview(picture);
    panel->addSubview(caption);
    // Left on, the autoresizing masks would become constraints of their own and conflict with the
    // ones below.
    for (UIView* v : {frame.get(), panel.get(), static_cast<UIView*>(picture.get()),
                      static_cast<UIView*>(caption.get())})
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, UIView*> views{{"frame", frame.get()},
                                               {"panel", panel.get()},
                                               {"picture", picture.get()},
                                               {"caption", caption.get()}};
    auto add = [&views](UIView& holder, std::string_view format) {
        holder.addConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    };
    add(*cell->contentView(), "H:|-12-[frame]-12-|");
    add(*cell->contentView(), "V:|-12-[frame]-12-|");
    add(*frame, "H:|[panel]|");
    add(*frame, "V:|[panel]|");
    add(*panel, "H:|-20-[caption]-20-|");
    // This chain leaves the caption the height that remains. At the design size the panel is 246
    // by 455, the picture 123 square, and the caption gets 455 - 40 - 123 - 20 - 40 = 232 points.
    add(*panel, "V:|-40-[picture]-20-[caption]-40-|");
    // The picture's width is half the panel's, and the next constraint ties its height to that
    // width, so it stays square at other cell sizes.
    panel->addConstraint(NSLayoutConstraint::constraintWithItem(
        picture.get(), NSLayoutAttributeWidth, NSLayoutRelationEqual, panel.get(),
        NSLayoutAttributeWidth, 0.5, 0));
    panel->addConstraint(NSLayoutConstraint::constraintWithItem(
        picture.get(), NSLayoutAttributeHeight, NSLayoutRelationEqual, picture.get(),
        NSLayoutAttributeWidth, 1, 0));
    panel->addConstraint(NSLayoutConstraint::constraintWithItem(
        picture.get(), NSLayoutAttributeCenterX, NSLayoutRelationEqual, panel.get(),
        NSLayoutAttributeCenterX, 1, 0));

    cell->mainView = frame;
    cell->wrapContentView = panel;
    cell->topImageView = picture;
    cell->mainLabel = caption;
    return {cell};
}

}  // namespace

ShortTextCardCollectionCell::ShortTextCardCollectionCell(const CGRect& frame)
    : UICollectionViewCell(frame) {}

ShortTextCardCollectionCell::~ShortTextCardCollectionCell() = default;

std::shared_ptr<UINib> ShortTextCardCollectionCell::nib() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildCollectionCellLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

void ShortTextCardCollectionCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    // A cell made through the constructor instead of the layout file has no outlets, so there is
    // nothing to round.
    if (!wrapContentView) return;
    wrapContentView->layer()->setMasksToBounds(true);
    wrapContentView->layer()->setCornerRadius(5.0);
}

// The shadow is set again at each draw, so it follows the size the framing view has by then.
void ShortTextCardCollectionCell::drawRect(const CGRect&) {
    if (mainView) detail::CardCellStyle::setShadow(*mainView->layer(), 0.5f, 5.0);
}
