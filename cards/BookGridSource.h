#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cards/BookCollectionViewCell.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"

class Book;

// The tiles of a grid of books, as a collection view's data source and flow-layout delegate:
// one BookCollectionViewCell per book, in the order of the list, and the new-book tile before
// or after them (or none). Tiles are squares of half the grid's width less 5, two a row, with
// no spacing between them, inside the section insets given; no header or footer.
//
// Two kinds of tile:
//  - Checkable (a screen where the user picks a book): the check mark on the book at
//    checkedIndex() and off on the others, no card count;
//  - Counted (a user's books): the card count, no check mark.
//
// A screen whose grid is only this section sets the source as the grid's data source and
// delegate; one with more sections forwards this section's calls to it (the item of an
// index path is all the source reads). The screen keeps the source alive; the source keeps
// neither the screen nor the book list, which it reads through books() on every call.
// Thread: main thread only.
class BookGridSource : public UICollectionViewDataSource,
                       public UICollectionViewDelegateFlowLayout {
public:
    enum class AddTile { None, First, Last };
    enum class Tiles { Checkable, Counted };
    using BookList = std::function<const std::vector<std::shared_ptr<Book>>&()>;

    BookGridSource(BookList books, Tiles tiles, AddTile addTile, const UIEdgeInsets& insets);
    ~BookGridSource() override;

    void setAddTile(AddTile addTile) { addTile_ = addTile; }
    AddTile addTile() const { return addTile_; }
    // Told of a tap on any tile the source fills; held weakly.
    void setCellDelegate(std::weak_ptr<BookCollectionViewCellDelegate> delegate) {
        cellDelegate_ = std::move(delegate);
    }
    // Checkable tiles: the index of the checked book in books(), -1 for none; asked at each
    // fill. Unset: no tile is checked.
    std::function<NSInteger()> checkedIndex;
    // Checkable tiles: called with the book each time its checked tile is filled.
    std::function<void(const Book&)> didFillCheckedBook;

    // Registers the tile's layout file with grid under BookCollectionViewCell::kReuseIdentifier.
    static void registerCells(UICollectionView& grid);
    // The book of the tile at item, or null for the new-book tile or an item past the books.
    std::shared_ptr<Book> bookAtItem(NSInteger item) const;
    // Moves the check mark from the tile at item from (-1: none) to cell, when cell is another
    // tile of grid, and answers cell's item; nullopt when cell is the checked tile already or
    // not in grid.
    static std::optional<NSInteger> moveCheck(UICollectionView& grid, BookCollectionViewCell& cell,
                                              NSInteger from);

    NSInteger numberOfSectionsInCollectionView(UICollectionView&) override { return 1; }
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView& collectionView,
                                                   NSInteger section) override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& collectionView, const NSIndexPath& indexPath) override;
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        const NSIndexPath& indexPath) override;
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;
    std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;
    std::optional<CGFloat> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;
    std::optional<CGSize> collectionViewLayoutReferenceSizeForHeaderInSection(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;
    std::optional<CGSize> collectionViewLayoutReferenceSizeForFooterInSection(
        UICollectionView& collectionView, UICollectionViewLayout& layout,
        NSInteger section) override;

private:
    bool isAddTile(NSInteger item) const;

    BookList books_;
    Tiles tiles_;
    AddTile addTile_;
    UIEdgeInsets insets_;
    std::weak_ptr<BookCollectionViewCellDelegate> cellDelegate_;
};
