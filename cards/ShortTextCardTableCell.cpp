/*
 * Builds a card row from a layout made in code, fills it from a card and keeps the title and
 * source columns close to the content text. Loading creates the views and sets the outlets;
 * awakeFromNib then styles them and stores the two column constants. When the content label
 * measures its text it calls back into didCalculateTextRectSize, which moves the columns relative
 * to those stored constants, so they have to be stored before the first measurement. Outlets are
 * tested before use, so a cell constructed without the layout file can still be filled and drawn.
 */
#include "cards/ShortTextCardTableCell.h"

#include <numbers>

#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CardPicture.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The card's width to height, in the layout file and in registerMainViewFrame.
constexpr double kTableCardRatio = 0.5625;
// Gaps between the content label and the title and source columns in the layout file.
constexpr double kTableColumnGap = 6;

// The layout file "ShortTextCardTableCell" (designed at 300 x 480, upright): the framing
// view centred with 10-point margins above and below and a 9:16 ratio (aspectRatioCons),
// the panel filling it; in the panel a picture centred at the top, 0.4 of its width, the
// content label under it with 40-point side margins, the title column at its right and
// the source column at its left (each 20 wide, as tall as the content), and the tag line at
// the foot.
std::vector<std::shared_ptr<UIView>> buildTableCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<ShortTextCardTableCell>(CGRect::make(0, 0, 300, 480));
    // The table's background shows around the card.
    cell->setBackgroundColor(UIColor::clearColor());
    cell->contentView()->setBackgroundColor(UIColor::clearColor());
    auto frame = b.make<UIView>();
    frame->setBackgroundColor(UIColor::whiteColor());
    auto panel = b.make<UIView>();
    panel->setBackgroundColor(UIColor::whiteColor());
    auto picture = b.make<UIImageView>();
    picture->setBackgroundColor(UIColor::whiteColor());
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    picture->setClipsToBounds(true);
    auto content = b.make<ShortTextCardVerticalContentLabel>();
    // Connects the label's measurements to didCalculateTextRectSize; without this link the columns
    // would stay at the file's gaps however narrow the content is.
    content->setCalculateTextRectDelegate(cell.get());
    auto title = b.make<QVVerticalTextLabel>();
    auto from = b.make<QVVerticalTextLabel>();
    auto tags = b.make<UILabel>();
    detail::CardCellStyle::styleSmallLine(*tags, 11);

    UIView& root = *cell->contentView();
    root.addSubview(frame);
    frame->addSubview(panel);
    for (const std::shared_ptr<UIView>& v :
         std::initializer_list<std::shared_ptr<UIView>>{picture, content, title, from, tags})
        panel->addSubview(v);
    // Auto Layout would otherwise turn each view's autoresizing mask into constraints of its own,
    // which would conflict with the ones added below.
    for (UIView* v : {frame.get(), panel.get(), static_cast<UIView*>(picture.get()),
                      static_cast<UIView*>(content.get()), static_cast<UIView*>(title.get()),
                      static_cast<UIView*>(from.get()), static_cast<UIView*>(tags.get())})
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, UIView*> views{
        {"frame", frame.get()},     {"panel", panel.get()}, {"picture", picture.get()},
        {"content", content.get()}, {"title", title.get()}, {"from", from.get()},
        {"tags", tags.get()}};
    auto add = [&views](UIView& holder, std::string_view format) {
        holder.addConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    };
    // Sets a's attribute to b2's attribute x multiplier + constant. The constraint is handed back
    // so that the ratio and the two column gaps can be kept as outlets.
    auto relate = [](UIView& holder, UIView* a, NSLayoutAttribute aa, UIView* b2,
                     NSLayoutAttribute ba, double multiplier, double constant) {
        auto c = NSLayoutConstraint::constraintWithItem(a, aa, NSLayoutRelationEqual, b2, ba,
                                                        multiplier, constant);
        holder.addConstraint(c);
        return c;
    };
    add(root, "V:|-10-[frame]-10-|");
    relate(root, frame.get(), NSLayoutAttributeCenterX, &root, NSLayoutAttributeCenterX, 1, 0);
    // The margins fix the height and this ratio derives the width from it: a 480-point-high
    // content view gives a card 460 high and 258.75 wide.
    auto ratio = relate(*frame, frame.get(), NSLayoutAttributeWidth, frame.get(),
                        NSLayoutAttributeHeight, kTableCardRatio, 0);
    add(*frame, "H:|[panel]|");
    add(*frame, "V:|[panel]|");
    // The content has no height of its own and takes what the rest leaves. In a panel of 258.75 x
    // 460 the picture is 103.5 high, so the content gets 460 - 24 - 103.5 - 20 - 30 - 16 - 12 =
    // 254.5.
    add(*panel, "V:|-24-[picture]-20-[content]-30-[tags(16)]-12-|");
    add(*panel, "H:|-40-[content]-40-|");
    add(*panel, "H:|-12-[tags]-12-|");
    relate(*panel, picture.get(), NSLayoutAttributeWidth, panel.get(), NSLayoutAttributeWidth, 0.4,
           0);
    // Height equal to width makes the picture square, which drawRect relies on when it rounds it
    // into a circle.
    relate(*panel, picture.get(), NSLayoutAttributeHeight, picture.get(), NSLayoutAttributeWidth, 1,
           0);
    relate(*panel, picture.get(), NSLayoutAttributeCenterX, panel.get(), NSLayoutAttributeCenterX,
           1, 0);
    auto titleLeading = relate(*panel, title.get(), NSLayoutAttributeLeading, content.get(),
                               NSLayoutAttributeTrailing, 1, kTableColumnGap);
    // The content comes first here and the source column second, the reverse of the title's
    // constraint. Both gaps are thus positive constants, and lowering either one moves its column
    // towards the content.
    auto fromTrailing = relate(*panel, content.get(), NSLayoutAttributeLeading, from.get(),
                               NSLayoutAttributeTrailing, 1, kTableColumnGap);
    add(*panel, "H:[title(20)]");
    add(*panel, "H:[from(20)]");
    for (UIView* column : {static_cast<UIView*>(title.get()), static_cast<UIView*>(from.get())}) {
        relate(*panel, column, NSLayoutAttributeTop, content.get(), NSLayoutAttributeTop, 1, 0);
        relate(*panel, column, NSLayoutAttributeBottom, content.get(), NSLayoutAttributeBottom, 1,
               0);
    }

    cell->aspectRatioCons = ratio;
    cell->mainView = frame;
    cell->wrapContentView = panel;
    cell->topImage = picture;
    cell->mainLabel = content;
    cell->titleVerticalLabel = title;
    cell->fromVerticalLabel = from;
    cell->verticalTitleLableLeadingCons = titleLeading;
    cell->verticalFromLabelTrailingCons = fromTrailing;
    cell->tagLabel = tags;
    return {cell};
}

}  // namespace

ShortTextCardTableCell::ShortTextCardTableCell(const CGRect& frame) : UITableViewCell(frame) {}

ShortTextCardTableCell::~ShortTextCardTableCell() = default;

std::shared_ptr<UINib> ShortTextCardTableCell::nib() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildTableCellLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

void ShortTextCardTableCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    oldFrame_ = CGRectZero;
    oldTrans_ = CATransform3D();
    if (wrapContentView) {
        // Clipping keeps the panel's children inside the rounded corners. It would also cut off a
        // shadow on this layer, which is why drawRect puts the shadow on mainView, the view around
        // the panel.
        wrapContentView->layer()->setMasksToBounds(true);
        wrapContentView->layer()->setCornerRadius(2.0);
    }
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    setTransform(CGAffineTransform::makeRotation(std::numbers::pi / 2));
    // Stored once, while the constants are still those of the layout file; later measurements
    // overwrite the constraints, so the original gaps could not be read back from them.
    if (auto c = verticalTitleLableLeadingCons.lock())
        defaultVerticalTitleLeadingCons_ = c->constant();
    if (auto c = verticalFromLabelTrailingCons.lock())
        defaultVerticalFromTrailingCons_ = c->constant();
    if (wrapContentView) {
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &ShortTextCardTableCell::onTapCell);
        wrapContentView->addGestureRecognizer(tap);
    }
}

void ShortTextCardTableCell::drawRect(const CGRect& rect) {
    UITableViewCell::drawRect(rect);
    if (hasShadow_) return;
    if (mainView) detail::CardCellStyle::setShadow(*mainView->layer(), 0.4f, 5.0);
    // The radius is half the picture's width, which the constraints decide, so it is read at draw
    // time and not on loading: a width of 103.5 gives 51.75.
    if (topImage) {
        topImage->layer()->setMasksToBounds(true);
        topImage->layer()->setCornerRadius(topImage->frame().size.width / 2);
    }
    hasShadow_ = true;
}

void ShortTextCardTableCell::fillDataWithTextCard(const std::shared_ptr<TextCard>& card) {
    textCard_ = card;
    if (topImage) {
        if (card && !card->picPath.empty())
            detail::CardPicture::load(topImage, card->picPath);
        else
            detail::CardPicture::clear(*topImage);
    }
    auto title = titleVerticalLabel.lock();
    auto from = fromVerticalLabel.lock();
    // Text is shown only when the card has a layout type and its textLayoutType is 0. A null card
    // or a missing layout type takes the clearing branch below.
    const bool vertical =
        card && card->textCardLayoutType && card->textCardLayoutType->textLayoutType == 0;
    if (!vertical) {
        // No text of this card to show: leave none of the card before.
        for (QVVerticalTextLabel* label :
             {static_cast<QVVerticalTextLabel*>(mainLabel.get()), title.get(), from.get()})
            if (label) label->setAttributedText(NSAttributedString());
        return;
    }
    // A text the card lacks becomes an empty string instead of being skipped, so a reused cell
    // does not keep the text of the card before.
    auto textOrEmpty = [](const auto& text) {
        return text ? NSAttributedString(*text) : NSAttributedString();
    };
    if (mainLabel) {
        mainLabel->setShouldTrunctEnd(true);
        mainLabel->setQvTextAlignment(QVVerticalTextAlignmentCenterX);
    }
    if (title) {
        title->setQvTextAlignment(QVVerticalTextAlignmentTop);
        title->setAttributedText(textOrEmpty(card->attributedTitle()));
    }
    if (from) {
        from->setQvTextAlignment(QVVerticalTextAlignmentCenterY);
        from->setAttributedText(textOrEmpty(card->attributedFromStringInVertical(false)));
    }
    if (mainLabel) mainLabel->setAttributedText(textOrEmpty(card->attributedContent()));
}

// The content is centred in its label, so the free width is split evenly and d is the empty strip
// on each side. With a label 180 wide and a text 100 wide, d = 40 and a stored gap of 6 becomes
// -34, which leaves each column 6 points from the text. An empty text, reported as width 0, brings
// the columns to 6 points either side of the label's middle.
void ShortTextCardTableCell::didCalculateTextRectSize(CGSize size) {
    if (!mainLabel) return;
    const double width = mainLabel->frame().size.width;
    const double d = size.width < width ? (width - size.width) * 0.5 : 0;
    // Moving the columns changes no label's size, so the content label is not drawn again.
    auto place = [](const std::weak_ptr<NSLayoutConstraint>& weak, double constant) {
        // Measurements come with every draw, so an unchanged constant is not written again. A
        // constraint that no longer exists is passed over.
        auto c = weak.lock();
        if (c && c->constant() != constant) c->setConstant(constant);
    };
    // Both start from the stored constants and not from the current ones; otherwise repeated
    // measurements of the same text would pull the columns further in each time.
    place(verticalTitleLableLeadingCons, defaultVerticalTitleLeadingCons_ - d);
    place(verticalFromLabelTrailingCons, defaultVerticalFromTrailingCons_ - d);
}

// Takes a snapshot for the host, which reads it through oldFrame and oldTrans; later changes to
// mainView do not update it. Without a mainView the values recorded before stay as they are.
void ShortTextCardTableCell::registerMainViewFrame() {
    if (!mainView) return;
    const CGRect f = mainView->frame();
    oldFrame_ =
        CGRect::make(f.origin.x, f.origin.y, f.size.height * kTableCardRatio, f.size.height);
    oldTrans_ = mainView->layer()->transform();
}

// Called through the target set in awakeFromNib. The delegate gets the cell, not the recognizer,
// and can read the tapped card from it.
void ShortTextCardTableCell::onTapCell(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapCell(*this);
}
