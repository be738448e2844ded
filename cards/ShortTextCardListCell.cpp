/*
 * Builds the feed's text card cell, fills it from a card and passes taps on to a delegate. One
 * layout builder serves two classes: the plain cell comes from the registered nib, while the Rect
 * variant loads the same file with itself as owner and then sets the face's band shape.
 * registerCells has to run before cells are dequeued by the identifiers that
 * reuseIdentifierForTextCard picks. The cell reaches its views, its card and its delegate through
 * references it must lock, so each use allows for their being gone.
 */
#include "cards/ShortTextCardListCell.h"

#include <cmath>
#include <numbers>

#include "app/AppContext.h"
#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "cards/VESKTextCardView_Short.h"
#include "cards/detail/CardCellStyle.h"
#include "platform/graphics/CGPath.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The framing view's width to height in the layout file, and on a 480-point-high screen.
constexpr double kListCardRatio = 0.62;
// A smaller ratio of width to height makes a taller frame: 250 points wide gives about 417 high
// here, against about 403 at 0.62.
constexpr double kListCardRatioIphone4 = 0.6;
// Passed to the face as its text panel's bottom margin. The tag and counts lines take 16 + 2 + 16
// + 14 = 48 points at the foot, which leaves 10 above them.
constexpr double kListCardTextPanelMargin = 58;

// The layout file "ShortTextCardListCell" (designed at 270 x 479, a feed item on a
// 375-point screen): the creator line above the framing view, which spans the cell less 10
// points a side and takes its height from its ratio (aspectRatioCons); the card face fills
// it, with the tag and counts lines laid over the foot of the face, in its bottom margin.
// The cell is of the owner's class when the owner is a ShortTextCardListCell_Rect.
std::vector<std::shared_ptr<UIView>> buildListCellLayout(UINibBuilder& b, UIResponder* owner) {
    std::shared_ptr<ShortTextCardListCell> cell;
    // A null owner fails the cast as well and gives the plain cell.
    if (dynamic_cast<ShortTextCardListCell_Rect*>(owner))
        cell = b.make<ShortTextCardListCell_Rect>(CGRect::make(0, 0, 270, 479));
    else
        cell = b.make<ShortTextCardListCell>(CGRect::make(0, 0, 270, 479));
    UIView& content = *cell->contentView();

    auto creator = b.make<UILabel>();
    detail::CardCellStyle::styleSmallLine(*creator, 12);
    auto frame = b.make<UIView>();
    frame->setBackgroundColor(UIColor::whiteColor());
    auto face = b.make<VESKTextCardView_Short>();
    face->setBackgroundColor(UIColor::whiteColor());
    auto tags = b.make<UILabel>();
    detail::CardCellStyle::styleSmallLine(*tags, 11);
    auto counts = b.make<UILabel>();
    detail::CardCellStyle::styleSmallLine(*counts, 11);

    content.addSubview(creator);
    content.addSubview(frame);
    frame->addSubview(face);
    frame->addSubview(tags);
    frame->addSubview(counts);
    for (UIView* v :
         {static_cast<UIView*>(creator.get()), frame.get(), static_cast<UIView*>(face.get()),
          static_cast<UIView*>(tags.get()), static_cast<UIView*>(counts.get())})
        v->setTranslatesAutoresizingMaskIntoConstraints(false);

    const std::map<std::string, UIView*> views{{"creator", creator.get()},
                                               {"frame", frame.get()},
                                               {"face", face.get()},
                                               {"tags", tags.get()},
                                               {"counts", counts.get()}};
    auto add = [&views](UIView& holder, std::string_view format) {
        holder.addConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    };
    add(content, "H:|-10-[creator]-10-|");
    add(content, "H:|-10-[frame]-10-|");
    // The frame starts 40 points down (12 + 20 + 8) and has no bottom constraint; its height
    // follows from its width through the ratio. At the design size it is 250 wide and ends near
    // 443 of the 479 points. A bottom pin here would compete with the ratio.
    add(content, "V:|-12-[creator(20)]-8-[frame]");
    add(*frame, "H:|[face]|");
    add(*frame, "V:|[face]|");
    add(*frame, "H:|-12-[tags]-12-|");
    add(*frame, "H:|-12-[counts]-12-|");
    add(*frame, "V:[tags(16)]-2-[counts(16)]-14-|");
    auto ratio = NSLayoutConstraint::constraintWithItem(frame.get(), NSLayoutAttributeWidth,
                                                        NSLayoutRelationEqual, frame.get(),
                                                        NSLayoutAttributeHeight, kListCardRatio, 0);
    frame->addConstraint(ratio);

    // The cell's outlets do not own what they point to: the view tree keeps the views alive, and
    // the frame keeps the ratio constraint. Taking a view out of the tree can therefore empty its
    // outlet.
    cell->aspectRatioCons = ratio;
    cell->mainView = frame;
    cell->basicTextCardView = face;
    cell->creatorInfoLabel = creator;
    cell->countsLabel = counts;
    cell->tagLabel = tags;
    return {cell};
}

}  // namespace

ShortTextCardListCell::ShortTextCardListCell(const CGRect& frame) : UICollectionViewCell(frame) {}

ShortTextCardListCell::~ShortTextCardListCell() = default;

std::shared_ptr<UINib> ShortTextCardListCell::nib() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildListCellLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

// The Rect class is registered through a factory, not the nib, because the builder makes that
// class when a Rect object owns the load, and initWithFrame supplies that owner.
void ShortTextCardListCell::registerCells(UICollectionView& collectionView) {
    collectionView.registerNib(nib(), kReuseIdentifier);
    collectionView.registerClass(
        [] { return ShortTextCardListCell_Rect::initWithFrame(CGRectZero); },
        ShortTextCardListCell_Rect::kReuseIdentifier);
}

// A card without a layout type, or with a topImageType of 0, gets the plain cell. The two results
// must stay the identifiers used in registerCells.
std::string ShortTextCardListCell::reuseIdentifierForTextCard(const TextCard& card) {
    const auto& layoutType = card.textCardLayoutType;
    return layoutType && layoutType->topImageType != 0
               ? ShortTextCardListCell_Rect::kReuseIdentifier
               : kReuseIdentifier;
}

void ShortTextCardListCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    auto face = basicTextCardView.lock();
    auto frame = mainView.lock();
    if (face) {
        // The face clips to its rounded corners, which is why drawRect sets the shadow on the
        // frame around it.
        face->layer()->setMasksToBounds(true);
        face->layer()->setCornerRadius(2.0);
    }
    // Turns the whole cell a quarter circle, contents included; the constraints go on working in
    // the unturned bounds.
    setTransform(CGAffineTransform::makeRotation(std::numbers::pi / 2));
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(this, &ShortTextCardListCell::onTapCell);
    addGestureRecognizer(tap);
    if (AppContext::isIphone4() && frame) {
        auto narrow = NSLayoutConstraint::constraintWithItem(
            frame.get(), NSLayoutAttributeWidth, NSLayoutRelationEqual, frame.get(),
            NSLayoutAttributeHeight, kListCardRatioIphone4, 0);
        // The ratio is a constraint's multiplier, which is fixed once made, so the constraint is
        // replaced whole. The old one goes first: both together would ask for two heights from one
        // width.
        if (auto old = aspectRatioCons.lock()) frame->removeConstraint(old);
        frame->addConstraint(narrow);
        // The outlet must follow the swap, or it would still refer to the removed constraint.
        aspectRatioCons = narrow;
        frame->setNeedsLayout();
    }
    if (face) face->setTextPanelBottomCons(kListCardTextPanelMargin);
}

void ShortTextCardListCell::drawRect(const CGRect& rect) {
    UICollectionViewCell::drawRect(rect);
    if (auto frame = mainView.lock()) detail::CardCellStyle::setShadow(*frame->layer(), 0.4f, 3.0);
}

// Accepts null, which blanks the three labels and is passed on to the face, so a reused cell does
// not keep the previous card's lines.
void ShortTextCardListCell::fillDataWithTextCard(const std::shared_ptr<TextCard>& card) {
    textCard_ = card;
    if (auto label = tagLabel.lock()) label->setText(card ? card->getTagStrings() : "");
    if (auto label = countsLabel.lock()) label->setText(card ? card->getCountStrings() : "");
    if (auto label = creatorInfoLabel.lock())
        label->setText(card ? card->getCreatorInfoStrings() : "");
    if (auto face = basicTextCardView.lock()) face->fillDataWithTextCard(card);
}

// Rereads the counts of the card last filled in without touching the face or the other lines. The
// cell does not keep that card alive; once it is gone, the counts become empty.
void ShortTextCardListCell::refreshCountString() {
    auto card = textCard_.lock();
    if (auto label = countsLabel.lock()) label->setText(card ? card->getCountStrings() : "");
}

// Passes the cell itself, so a delegate serving many cells can tell which one was tapped.
void ShortTextCardListCell::onTapCell(UIGestureRecognizer&) {
    if (auto delegate = tapDelegate_.lock()) delegate->onTapCell(*this);
}

// Loads the shared layout file and returns the cell found in it, given the requested frame in
// place of the design size of 270 by 479.
std::shared_ptr<ShortTextCardListCell_Rect> ShortTextCardListCell_Rect::initWithFrame(
    const CGRect& frame) {
    // The object being made only owns the load; the file's cell is the result.
    auto owner = std::make_shared<ShortTextCardListCell_Rect>();
    auto top = nib()->instantiateWithOwner(owner.get());
    // An empty load and a first view of another class both end as null here, and so take the same
    // fallback.
    auto cell =
        top.empty() ? nullptr : std::dynamic_pointer_cast<ShortTextCardListCell_Rect>(top[0]);
    if (!cell) return owner;  // no file: an empty cell rather than none
    // The shape is set on the loaded cell's own face; the fallback cell has none and returns
    // before this.
    if (auto face = cell->basicTextCardView.lock())
        face->setTopImageShape(VESKTextCardView_Short::kShapeBand);
    cell->setFrame(frame);
    return cell;
}
