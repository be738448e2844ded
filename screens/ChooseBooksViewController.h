#pragma once

#include <cstdint>
#include <memory>

#include "cards/BookCollectionViewCell.h"
#include "cards/BookGridSource.h"
#include "cards/NewBookView.h"
#include "platform/uikit/UICollectionView.h"
#include "screens/QVBaseViewController.h"

class TextCard;

// The second step of composing a card: a grid of the signed-in user's own books, one of
// them checked, and a last tile that opens the new-book panel. The composer pushes it two
// ways: with the card, the edit flag, the "完成" button and the title "『选择存入文集』" (its
// "完成" puts the chosen book into the card and pushes the template step), or bare, only to
// change the remembered book.
//
// The chosen book is remembered in one class-level index into AccountManager's own books
// (-1: none), which the composer reads and clamps too, so a new card goes into the book
// chosen last. It lives for the run of the app: a new device generation starts again at -1.
//
// Views come from the layout file "ChooseBooksViewController" (the grid over the whole
// view). The grid's tiles are a BookGridSource's: checkable, the new-book tile last, two
// square tiles a row, (width / 2 - 5) on each side, insets 5 at the top and sides.
// Thread: main thread only.
class ChooseBooksViewController : public QVBaseViewController,
                                  public BookCollectionViewCellDelegate,
                                  public NewBookViewDelegate {
public:
    static constexpr const char* kLayoutFileName = "ChooseBooksViewController";
    static constexpr const char* kNoBookMessage = "还未选择文集";
    static constexpr double kMessageDuration = 1.5;
    // What "完成" does: go on to the template step (the only function there is).
    static constexpr int64_t kDoneGoesToTemplates = 0;

    ChooseBooksViewController();
    ~ChooseBooksViewController() override;

    // The remembered book: an index into the own books, -1 for none.
    static int selectedBookIndex();
    static void setSelectedBookIndex(int index);

    const std::shared_ptr<TextCard>& textCard() const { return textCard_; }
    void setTextCard(std::shared_ptr<TextCard> card) { textCard_ = std::move(card); }
    bool isEditMode() const { return isEditMode_; }
    void setIsEditMode(bool edit) { isEditMode_ = edit; }
    int64_t rightButtonFunction() const { return rightButtonFunction_; }
    void setRightButtonFunction(int64_t function) { rightButtonFunction_ = function; }

    // Stores the function, then puts "完成" (HelveticaNeue 15, RGB 105/145/172) on the right
    // of the bar, calling onTapDone.
    void addRightDoneButtonWithFunction(int64_t function);

    // With function 0: a remembered book within the own books goes into the card and the
    // template step is pushed (animated) with the card and the edit flag; otherwise
    // "还未选择文集" shows for 1.5 s and the screen stays.
    void onTapDone();
    // The new-book tile opens the new-book panel over the window; a book tile other than
    // the chosen one moves the check to it and becomes the remembered book.
    void onTapCell(BookCollectionViewCell& cell) override;
    // The panel appended the new book to the own books: the grid shows it before the
    // new-book tile, and the choice stays where it was.
    void didNewBook() override;

    // The grid's data source and layout delegate.
    const std::shared_ptr<BookGridSource>& bookGridSource() const { return gridSource_; }

    // Outlet, filled by the layout file.
    std::weak_ptr<UICollectionView> bookCollectionView;

protected:
    void viewDidLoad() override;
    // In edit mode: the remembered book becomes the card's book (the last own book with its
    // id), or the first book when the card's book is not among the own books.
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

private:
    std::shared_ptr<TextCard> textCard_;
    std::shared_ptr<BookGridSource> gridSource_;
    bool isEditMode_ = false;
    int64_t rightButtonFunction_ = kDoneGoesToTemplates;
};
