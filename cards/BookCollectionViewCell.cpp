/*
 * Builds a book tile and switches it between three looks: the new-book caption, a book without a
 * cover, and a book whose cover load has ended. The layout builder makes the views and hands the
 * cell weak outlets to them, so later code locks an outlet before using it. Each fill first undoes
 * the previous look and then starts the cover load, whose completion turns the texts white and
 * shows the veil. isAddButtonCell is read during the fill and has to be set before it.
 */
#include "cards/BookCollectionViewCell.h"

#include "app/Book.h"
#include "app/WebAddress.h"
#include "cards/detail/CardCellStyle.h"
#include "images/UIImageView+WebCache.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

constexpr unsigned kFlexibleBox =
    UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
// A row keeps its height and follows the tile's width, while the space above and below it takes up
// a change in height.
constexpr unsigned kFlexibleRow = UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleTopMargin |
                                  UIViewAutoresizingFlexibleBottomMargin;

// The layout file "BookCollectionViewCell" (170 x 120): the content panel on a light grey
// ground, the cover filling it under the black veil, the name and count centred, the check
// mark in the top right corner, and the new-book caption over the whole tile.
std::vector<std::shared_ptr<UIView>> buildBookTileLayout(UINibBuilder& b, UIResponder*) {
    const CGRect whole = CGRect::make(0, 0, 170, 120);
    auto cell = b.make<BookCollectionViewCell>(whole);
    auto wrap = b.make<UIView>(whole);
    wrap->setBackgroundColor(UIColor::colorWithWhite(236 / 255.0, 1));
    wrap->layer()->setCornerRadius(3);
    // Without clipping, the cover and the veil would draw square corners over the panel's rounded
    // ones.
    wrap->setClipsToBounds(true);
    wrap->setAutoresizingMask(kFlexibleBox);
    auto cover = b.make<UIImageView>(whole);
    cover->setContentMode(UIViewContentModeScaleAspectFill);
    // Aspect fill scales the picture until it covers the view, so one of another shape overflows
    // and has to be cut here.
    cover->setClipsToBounds(true);
    cover->setAutoresizingMask(kFlexibleBox);
    auto veil = b.make<UIView>(whole);
    veil->setBackgroundColor(UIColor::blackColor());
    veil->setAlpha(BookCollectionViewCell::kVeilAlpha);
    veil->setHidden(true);
    veil->setAutoresizingMask(kFlexibleBox);
    auto title = b.make<UILabel>(CGRect::make(10, 36, 150, 26));
    detail::CardCellStyle::styleSmallLine(*title, 17);
    title->setAutoresizingMask(kFlexibleRow);
    auto count = b.make<UILabel>(CGRect::make(10, 66, 150, 18));
    detail::CardCellStyle::styleSmallLine(*count, 12);
    count->setAutoresizingMask(kFlexibleRow);
    // 140 + 24 leaves 6 points to the right edge of 170. The flexible left margin keeps those 6,
    // so in a tile 200 wide the check mark starts at 170.
    auto check = b.make<QVCheckBox>(CGRect::make(140, 6, 24, 24));
    check->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    auto caption = b.make<UILabel>(whole);
    detail::CardCellStyle::styleSmallLine(*caption, 16);
    caption->setText("+ 新建文集");
    caption->setHidden(true);
    caption->setAutoresizingMask(kFlexibleBox);
    // Later subviews lie on top: the veil has to follow the cover to darken it and come before the
    // texts and check mark to leave them bright.
    for (const std::shared_ptr<UIView>& v :
         std::initializer_list<std::shared_ptr<UIView>>{cover, veil, title, count, check, caption})
        wrap->addSubview(v);
    cell->contentView()->addSubview(wrap);
    // The outlets are weak; once the local pointers go at the return, the view tree under the cell
    // is what keeps these views alive.
    cell->wrapContentView = wrap;
    cell->bgImageView = cover;
    cell->blackMaskView = veil;
    cell->label_bookTitle = title;
    cell->label_countInfo = count;
    cell->btn_checkMark = check;
    cell->label_newBook = caption;
    return {cell};
}

void setTextColour(const std::weak_ptr<UILabel>& label, const std::shared_ptr<UIColor>& colour) {
    if (auto l = label.lock()) l->setTextColor(colour);
}

template <class V>
void hideOutlet(const std::weak_ptr<V>& view, bool hidden) {
    if (auto v = view.lock()) v->setHidden(hidden);
}

}  // namespace

BookCollectionViewCell::~BookCollectionViewCell() = default;

std::shared_ptr<UINib> BookCollectionViewCell::nib() {
    // The layout is registered on the first call, and later calls find it by name.
    if (!UINib::hasLayout(kNibName)) UINib::registerLayout(kNibName, buildBookTileLayout);
    return UINib::nibWithNibName(kNibName);
}

void BookCollectionViewCell::awakeFromNib() {
    // With its own touches off, the check mark lets a tap on it count as a tap on the tile, and
    // its state changes through setChecked alone.
    if (auto check = btn_checkMark.lock()) check->setUserInteractionEnabled(false);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(this, &BookCollectionViewCell::onTap);
    addGestureRecognizer(tap);
}

void BookCollectionViewCell::fillDataWithBook(std::shared_ptr<Book> book) {
    book_ = std::move(book);
    auto cover = bgImageView.lock();
    // Whatever the tile showed before goes, with the load that would still bring it.
    if (cover) {
        // The completion below does not check which book it was started for, so this cancel is
        // what keeps an earlier book's load from changing the new look.
        wi_cancelCurrentImageLoad(*cover);
        cover->setImage(nullptr);
    }
    hideOutlet(blackMaskView, true);
    // A null book gives the caption look too, even with isAddButtonCell false, so the code after
    // this block can use book_ without a test.
    if (isAddButtonCell || !book_) {
        hideOutlet(label_newBook, false);
        hideOutlet(label_bookTitle, true);
        hideOutlet(btn_checkMark, true);
        hideOutlet(label_countInfo, true);
        return;
    }
    hideOutlet(label_newBook, true);
    if (auto title = label_bookTitle.lock()) {
        title->setHidden(false);
        title->setText(book_->bookName);
    }
    // A reused tile may still have the white texts of showCoverLook. Black is set before the load
    // starts, so that even a completion that runs at once is not painted over.
    setTextColour(label_bookTitle, UIColor::blackColor());
    setTextColour(label_countInfo, UIColor::blackColor());
    if (cover && !book_->picPath().empty()) {
        // A path that is no web address ends as a failed load: the veil comes all the same.
        ResponderRef<BookCollectionViewCell> self(this);
        wi_setImageWithURL(cover, webAddressFromText(book_->picPath()),
                           [self](std::shared_ptr<UIImage>, const std::optional<NSError>&,
                                  WIImageCacheSource, const std::optional<NSURL>&) {
                               if (BookCollectionViewCell* cell = self.get()) cell->showCoverLook();
                           });
    }
    // Just the visibility is set here. The mark keeps the state of the last setChecked, so a host
    // that shows it has to call setChecked after the fill.
    hideOutlet(btn_checkMark, false);
    if (auto count = label_countInfo.lock()) {
        count->setHidden(false);
        count->setText(book_->getCountString());
    }
}

void BookCollectionViewCell::showCoverLook() {
    setTextColour(label_bookTitle, UIColor::whiteColor());
    setTextColour(label_countInfo, UIColor::whiteColor());
    showBlackMaskView(true);
}

void BookCollectionViewCell::onTap(UIGestureRecognizer&) {
    // The locked pointer keeps the delegate alive until the call returns; with no delegate left
    // the tap does nothing.
    if (auto d = cellDelegate_.lock()) d->onTapCell(*this);
}

void BookCollectionViewCell::setChecked(bool checked) {
    if (auto check = btn_checkMark.lock()) check->setIsChecked(checked);
}

void BookCollectionViewCell::showBlackMaskView(bool show) {
    auto veil = blackMaskView.lock();
    if (!veil) return;
    // The alpha is set anew at each showing, so a value changed elsewhere does not last.
    if (show) veil->setAlpha(kVeilAlpha);
    veil->setHidden(!show);
}
