/*
 * Turns a list of books into grid tiles and answers the grid's layout questions. The list is
 * fetched anew through books_ on every use, so counts and tiles follow it, but the grid has to be
 * reloaded when the list changes. Item numbers include the new-book tile, and bookAtItem
 * translates them to list positions. A tile is filled first and then adjusted for its kind,
 * because the fill shows both the count and the check mark.
 */
#include "cards/BookGridSource.h"

#include "app/Book.h"
#include "platform/uikit/UINib.h"

BookGridSource::BookGridSource(BookList books, Tiles tiles, AddTile addTile,
                               const UIEdgeInsets& insets)
    : books_(std::move(books)), tiles_(tiles), addTile_(addTile), insets_(insets) {}

BookGridSource::~BookGridSource() = default;

void BookGridSource::registerCells(UICollectionView& grid) {
    grid.registerNib(BookCollectionViewCell::nib(), BookCollectionViewCell::kReuseIdentifier);
}

bool BookGridSource::isAddTile(NSInteger item) const {
    switch (addTile_) {
        case AddTile::First:
            return item == 0;
        case AddTile::Last:
            // With 3 books, items 0 to 2 are books and item 3 is the new-book tile.
            return item >= NSInteger(books_().size());
        case AddTile::None:
            return false;
    }
    return false;
}

std::shared_ptr<Book> BookGridSource::bookAtItem(NSInteger item) const {
    // With the new-book tile first, item 3 is book 2, and item 0 becomes -1, which the range test
    // below turns into null.
    const NSInteger index = addTile_ == AddTile::First ? item - 1 : item;
    const auto& books = books_();
    if (index < 0 || size_t(index) >= books.size()) return nullptr;
    return books[size_t(index)];
}

std::optional<NSInteger> BookGridSource::moveCheck(UICollectionView& grid,
                                                   BookCollectionViewCell& cell, NSInteger from) {
    const std::optional<NSIndexPath> path = grid.indexPathForCell(cell);
    if (!path) return std::nullopt;
    const NSInteger item = path->item();
    if (item == from) return std::nullopt;
    if (from >= 0) {
        // A grid returns no cell for an item that is off screen. Nothing needs clearing then,
        // since the tile gets its mark from checkedIndex when it is next filled.
        if (auto previous = std::dynamic_pointer_cast<BookCollectionViewCell>(
                grid.cellForItemAtIndexPath(NSIndexPath::indexPathForItem(from, 0))))
            previous->setChecked(false);
    }
    cell.setChecked(true);
    // The move is not stored here. The caller has to keep this item and let checkedIndex answer
    // it, or the next fill brings the old mark back.
    return item;
}

NSInteger BookGridSource::collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger) {
    // 5 books make 6 items with a new-book tile; an empty list still makes 1.
    return NSInteger(books_().size()) + (addTile_ == AddTile::None ? 0 : 1);
}

std::shared_ptr<UICollectionViewCell> BookGridSource::collectionViewCellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    auto tile = std::dynamic_pointer_cast<BookCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(
            BookCollectionViewCell::kReuseIdentifier, indexPath));
    if (!tile) return nullptr;
    const NSInteger item = indexPath.item();
    if (isAddTile(item)) {
        // Both branches write the flag, since a reused tile may carry it from its last use, and
        // both do so before the fill that reads it.
        tile->isAddButtonCell = true;
        tile->fillDataWithBook(nullptr);
    } else {
        tile->isAddButtonCell = false;
        auto book = bookAtItem(item);
        tile->fillDataWithBook(book);
        if (tiles_ == Tiles::Checkable) {
            if (auto count = tile->label_countInfo.lock()) count->setHidden(true);
            const bool checked = checkedIndex && item == checkedIndex();
            tile->setChecked(checked);
            // The book is tested because an item past the end of the list is filled with null and
            // has nothing to report.
            if (checked && book && didFillCheckedBook) didFillCheckedBook(*book);
        } else {
            if (auto count = tile->label_countInfo.lock()) count->setHidden(false);
            if (auto check = tile->btn_checkMark.lock()) check->setHidden(true);
        }
    }
    // Set on the new-book tile as well, so that its taps are heard too.
    tile->setCellDelegate(cellDelegate_);
    return tile;
}

std::optional<CGSize> BookGridSource::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView& collectionView, UICollectionViewLayout&, const NSIndexPath&) {
    // A grid 375 wide gives 375 / 2 - 5 = 182.5. Two tiles take 365, so the side insets may add up
    // to 10 before a row holds one tile.
    const CGFloat side = static_cast<UIView&>(collectionView).frame().size.width / 2 - 5;
    return CGSize::make(side, side);
}

std::optional<UIEdgeInsets> BookGridSource::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    return insets_;
}

std::optional<CGFloat> BookGridSource::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    return 0;
}

std::optional<CGFloat> BookGridSource::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    // Flow layout's usual gap of 10 between items would use up those 10 points and leave no room
    // for side insets.
    return 0;
}

std::optional<CGSize> BookGridSource::collectionViewLayoutReferenceSizeForHeaderInSection(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    return CGSizeZero;
}

std::optional<CGSize> BookGridSource::collectionViewLayoutReferenceSizeForFooterInSection(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    return CGSizeZero;
}
