/*
 * Builds the loading row for tables and for collections and switches it between circle, text and
 * nothing. One layout template and three free functions do the work for both cell classes, whose
 * members only lock their outlets and pass them on. The functions accept a null circle or label
 * and still handle the other one.
 */
#include "cards/LoadMoreTableViewCell.h"

#include "cards/detail/CardCellStyle.h"
#include "platform/uikit/UINib.h"

namespace {

// Both layout files: a 24-point circle and a label centred in a 375 x 50 row.
template <class Cell>
std::vector<std::shared_ptr<UIView>> buildLoadMoreLayout(UINibBuilder& b,
                                                         std::weak_ptr<QVCircleLoadingView>& circle,
                                                         std::shared_ptr<Cell>& made) {
    // The cell and the circle go back through the reference parameters because the twins name
    // their circle outlet differently; the caller stores it.
    made = b.template make<Cell>(CGRect::make(0, 0, 375, 50));
    // Centred: 175.5 + 24 + 175.5 = 375 across and 13 + 24 + 13 = 50 down.
    auto disc = b.template make<QVCircleLoadingView>(CGRect::make(175.5, 13, 24, 24));
    disc->setBackgroundColor(UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, 1));
    // Both side margins share a change of width, so the circle stays in the middle: in a 414-point
    // row its left edge moves from 175.5 to 195.
    disc->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                              UIViewAutoresizingFlexibleRightMargin);
    auto label = b.template make<UILabel>(CGRect::make(0, 0, 375, 50));
    detail::CardCellStyle::styleSmallLine(*label, 13);
    label->setNumberOfLines(0);  // a hint may run over two lines (the empty home feed's)
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    made->contentView()->addSubview(disc);
    made->contentView()->addSubview(label);
    circle = disc;
    made->centerTextLabel = label;
    return {made};
}

// Hides the circle even when there is no label to show. Both twins take their end text from the
// table cell's constant.
void loadMoreShowText(QVCircleLoadingView* circle, UILabel* label, std::string_view text) {
    if (circle) circle->setHidden(true);
    if (!label) return;
    label->setText(text.empty() ? LoadMoreTableViewCell::kEndText : text);
    label->setHidden(false);
}

void loadMoreShowCircle(QVCircleLoadingView* circle, UILabel* label) {
    if (label) label->setHidden(true);
    if (!circle) return;
    circle->setHidden(false);
    // Unhiding alone is not enough: showNothing may have stopped the circle earlier in the life of
    // the same row.
    circle->startAnimation();
}

void loadMoreShowNothing(QVCircleLoadingView* circle, UILabel* label) {
    if (circle) {
        circle->stopAnimation();
        circle->setHidden(true);
    }
    if (label) label->setHidden(true);
}

}  // namespace

LoadMoreTableViewCell::~LoadMoreTableViewCell() = default;

std::shared_ptr<UINib> LoadMoreTableViewCell::nib() {
    // Registered once; later calls of nib() find the layout and only fetch it.
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, [](UINibBuilder& b, UIResponder*) {
            std::shared_ptr<LoadMoreTableViewCell> cell;
            std::weak_ptr<QVCircleLoadingView> circle;
            auto top = buildLoadMoreLayout(b, circle, cell);
            cell->circleLoadingView = circle;
            return top;
        });
    return UINib::nibWithNibName(kReuseIdentifier);
}

// The layout leaves the circle visible, so a new cell looks like a loading row until one of the
// show calls changes it.
void LoadMoreTableViewCell::awakeFromNib() {
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    if (auto circle = circleLoadingView.lock()) circle->startAnimation();
}

void LoadMoreTableViewCell::showText(std::string_view text) {
    loadMoreShowText(circleLoadingView.lock().get(), centerTextLabel.lock().get(), text);
}

void LoadMoreTableViewCell::showCircleView() {
    loadMoreShowCircle(circleLoadingView.lock().get(), centerTextLabel.lock().get());
}

void LoadMoreTableViewCell::showNothing() {
    loadMoreShowNothing(circleLoadingView.lock().get(), centerTextLabel.lock().get());
}

LoadMoreCollectionViewCell::~LoadMoreCollectionViewCell() = default;

std::shared_ptr<UINib> LoadMoreCollectionViewCell::nib() {
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, [](UINibBuilder& b, UIResponder*) {
            std::shared_ptr<LoadMoreCollectionViewCell> cell;
            std::weak_ptr<QVCircleLoadingView> circle;
            auto top = buildLoadMoreLayout(b, circle, cell);
            // Same step as in the table cell, with this class's own outlet.
            cell->circleView = circle;
            return top;
        });
    return UINib::nibWithNibName(kReuseIdentifier);
}

void LoadMoreCollectionViewCell::awakeFromNib() {
    // Collection cells have no selection style to switch off; without a selected background a tap
    // leaves no highlight.
    setSelectedBackgroundView(nullptr);
    if (auto circle = circleView.lock()) circle->startAnimation();
}

void LoadMoreCollectionViewCell::showText(std::string_view text) {
    loadMoreShowText(circleView.lock().get(), centerTextLabel.lock().get(), text);
}

void LoadMoreCollectionViewCell::showCircleView() {
    loadMoreShowCircle(circleView.lock().get(), centerTextLabel.lock().get());
}

void LoadMoreCollectionViewCell::showNothing() {
    loadMoreShowNothing(circleView.lock().get(), centerTextLabel.lock().get());
}
