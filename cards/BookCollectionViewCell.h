#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "ui/QVCheckBox.h"

class Book;
class BookCollectionViewCell;
class UINib;

// Hears a tap on a book tile.
class BookCollectionViewCellDelegate {
public:
    virtual ~BookCollectionViewCellDelegate() = default;
    virtual void onTapCell(BookCollectionViewCell& cell) = 0;
};

// A tile of a grid of books: the cover as background, the book's name and card count, and
// a check mark for hosts that let the user pick a book; or, with isAddButtonCell, the
// new-book tile that shows only its caption. A tap anywhere on the tile (the check mark
// takes no touches of its own) goes to the delegate. From the layout file
// "BookCollectionViewCell"; hosts register it under kReuseIdentifier.
//
// Every fill resets the tile (no picture, no veil, black texts) and cancels the cover load
// of its previous fill, so a late cover never lands on a refilled tile; the dark veil and
// white texts come once the new cover load has ended, failed or not. The cell keeps neither
// its delegate nor its outlets alive. Thread: main thread only.
class BookCollectionViewCell : public UICollectionViewCell {
public:
    static constexpr const char* kNibName = "BookCollectionViewCell";
    static constexpr const char* kReuseIdentifier = "BookCell";
    static constexpr double kVeilAlpha = 0.5;

    using UICollectionViewCell::UICollectionViewCell;
    ~BookCollectionViewCell() override;

    static std::shared_ptr<UINib> nib();

    // Shows book (null for the new-book tile, with isAddButtonCell set first).
    void fillDataWithBook(std::shared_ptr<Book> book);
    void onTap(UIGestureRecognizer& recognizer);
    void setChecked(bool checked);
    // true: the veil at kVeilAlpha, shown; false: hidden (its alpha kept).
    void showBlackMaskView(bool show);
    void awakeFromNib() override;

    void setCellDelegate(std::weak_ptr<BookCollectionViewCellDelegate> delegate) {
        cellDelegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             BookCollectionViewCellDelegate, T>) void setCellDelegate(T* delegate) {
        cellDelegate_.set(delegate);
    }
    std::shared_ptr<BookCollectionViewCellDelegate> cellDelegate() const {
        return cellDelegate_.lock();
    }
    const std::shared_ptr<Book>& book() const { return book_; }

    bool isAddButtonCell = false;
    // Outlets, filled by the layout file.
    std::weak_ptr<UIImageView> bgImageView;
    std::weak_ptr<UILabel> label_bookTitle;
    std::weak_ptr<QVCheckBox> btn_checkMark;
    std::weak_ptr<UILabel> label_countInfo;
    std::weak_ptr<UIView> wrapContentView;
    std::weak_ptr<UILabel> label_newBook;
    std::weak_ptr<UIView> blackMaskView;

private:
    // The look of a cover whose load has ended: white texts over the veil.
    void showCoverLook();

    DelegateRef<BookCollectionViewCellDelegate> cellDelegate_;
    std::shared_ptr<Book> book_;
};
