/*
 * Shows the account's books as a grid with one checked and hands that book on to the template
 * screen. The checked index lives in a static record and not in the controller, so it outlasts the
 * screen: the grid source reads it through checkedIndex, and taps write it through
 * setSelectedBookIndex. In edit mode viewWillAppear first sets it from the card's own book. The
 * done button turns the index into a book, stores it in the card and pushes the next screen.
 */
#include "screens/ChooseBooksViewController.h"

#include <string>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/TextCard.h"
#include "app/UINavigationController+GetEdgePanGesture.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "screens/ChooseTemplateViewController.h"
#include "ui/QVTextNotificationView.h"
#include "ui/UIViewController+BackButton.h"
#include "ui/UIViewController+RightTextButton.h"

namespace {

// The remembered book of this run of the app; a new device generation starts at -1.
struct RememberedBook {
    int index = -1;
    uint64_t generation = 0;
};

// Reads and writes of the index both pass through here, so one left from an earlier generation is
// reset to -1 before it can be used.
RememberedBook& rememberedBook() {
    static RememberedBook remembered;
    if (remembered.generation != DeviceFolder::generation()) {
        remembered = RememberedBook{-1, DeviceFolder::generation()};
    }
    return remembered;
}

// The layout file "ChooseBooksViewController": a white view with the grid of books over
// all of it, scrolling vertically.
std::vector<std::shared_ptr<UIView>> buildChooseBooksLayout(UINibBuilder& b, UIResponder* owner) {
    const CGRect whole = UIScreen::mainScreen()->bounds();
    auto root = b.make<UIView>(whole);
    root->setBackgroundColor(UIColor::whiteColor());
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirectionVertical);
    auto grid = b.make<UICollectionView>(whole, layout);
    grid->setBackgroundColor(UIColor::whiteColor());
    grid->setAlwaysBounceVertical(true);
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(grid);
    // The screen keeps only a weak reference, as its use of lock() shows; the view tree owns the
    // grid. For an owner of another class the cast gives null and the layout is returned
    // unconnected.
    if (auto* screen = dynamic_cast<ChooseBooksViewController*>(owner)) {
        screen->bookCollectionView = grid;
    }
    return {root};
}

// Hands out the account's list itself and not a copy, so the grid source, which calls this
// function, sees later changes.
std::vector<std::shared_ptr<Book>>& ownBooks() {
    return AccountManager::sharedAccountManager()->myBooks();
}

}  // namespace

ChooseBooksViewController::ChooseBooksViewController()
    : QVBaseViewController(),
      gridSource_(std::make_shared<BookGridSource>(ownBooks, BookGridSource::Tiles::Checkable,
                                                   BookGridSource::AddTile::Last,
                                                   UIEdgeInsets::make(5, 5, 0, 5))) {
    // The layout is registered by name for the whole program, so only the first controller needs
    // to do it.
    if (!UINib::hasLayout(kLayoutFileName)) {
        UINib::registerLayout(kLayoutFileName, buildChooseBooksLayout);
    }
    // Captures nothing, as the index is static; the grid source therefore holds no reference back
    // to the screen here.
    gridSource_->checkedIndex = [] { return NSInteger(selectedBookIndex()); };
}

ChooseBooksViewController::~ChooseBooksViewController() = default;

int ChooseBooksViewController::selectedBookIndex() { return rememberedBook().index; }

void ChooseBooksViewController::setSelectedBookIndex(int index) { rememberedBook().index = index; }

void ChooseBooksViewController::viewDidLoad() {
    QVBaseViewController::viewDidLoad();
    addBackButton(*this);
    auto grid = bookCollectionView.lock();
    if (!grid) return;
    // Done here because sharedFromThis needs a shared owner, which does not exist yet in the
    // constructor.
    gridSource_->setCellDelegate(std::static_pointer_cast<BookCollectionViewCellDelegate>(
        sharedFromThis<ChooseBooksViewController>()));
    grid->setDataSource(gridSource_);
    grid->setDelegate(gridSource_);
    BookGridSource::registerCells(*grid);
    if (auto navigation = navigationController()) {
        if (auto edge = edgePanGesture(*navigation)) {
            // The grid's pan waits until the edge recognizer has failed, so a swipe from the
            // screen's edge is not taken for scrolling.
            grid->panGestureRecognizer()->requireGestureRecognizerToFail(edge);
        }
    }
}

void ChooseBooksViewController::viewWillAppear(bool animated) {
    QVBaseViewController::viewWillAppear(animated);
    if (!isEditMode_ || !textCard_ || !textCard_->originBook) return;
    const std::string& bookId = textCard_->originBook->bookId;
    if (bookId.empty()) return;
    // A book missing from the list leaves index 0, and among equal ids the last wins: with ids a,
    // b, c and a card of b the result is 1. Coming back from the template screen keeps the choice,
    // since onTapDone has stored it in the card by then.
    int found = 0;
    const auto& books = ownBooks();
    for (size_t i = 0; i < books.size(); ++i) {
        if (books[i] && books[i]->bookId == bookId) found = static_cast<int>(i);
    }
    setSelectedBookIndex(found);
}

void ChooseBooksViewController::didReceiveMemoryWarning() {
    QVBaseViewController::didReceiveMemoryWarning();
}

void ChooseBooksViewController::addRightDoneButtonWithFunction(int64_t function) {
    rightButtonFunction_ = function;
    addRightTextButton(*this, "完成", UIFont::fontWithName("HelveticaNeue", 15),
                       UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    if (auto item = navigationItem()->rightBarButtonItem()) {
        // Directs the new button's tap to onTapDone, where the code kept in rightButtonFunction_
        // decides whether anything happens.
        item->setTarget(this, &ChooseBooksViewController::onTapDone);
    }
}

void ChooseBooksViewController::onTapDone() {
    if (rightButtonFunction_ != kDoneGoesToTemplates) return;
    const int index = selectedBookIndex();
    const auto& books = ownBooks();
    // -1 means that no book was chosen. The upper bound also catches the 0 that viewWillAppear
    // sets when the list is empty.
    if (index < 0 || static_cast<size_t>(index) >= books.size() || !textCard_) {
        QVTextNotificationView::initWithMessage(kNoBookMessage, 0, 1, true)
            ->showInWindow(view()->window(), kMessageDuration);
        return;
    }
    // The card gets its book before it is passed on, so the template screen starts with both.
    textCard_->originBook = books[static_cast<size_t>(index)];
    auto templates = std::make_shared<ChooseTemplateViewController>();
    templates->setTextCard(textCard_);
    templates->setIsEditMode(isEditMode_);
    if (auto navigation = navigationController()) navigation->pushViewController(templates, true);
}

void ChooseBooksViewController::onTapCell(BookCollectionViewCell& cell) {
    // The add tile stands for no book, so tapping it must leave the checked index alone.
    if (cell.isAddButtonCell) return NewBookView::showOver(*this);
    auto grid = bookCollectionView.lock();
    if (!grid) return;
    // Without a row in the answer the remembered choice stays as it was.
    if (auto row = BookGridSource::moveCheck(*grid, cell, selectedBookIndex()))
        setSelectedBookIndex(static_cast<int>(*row));
}

void ChooseBooksViewController::didNewBook() {
    // A reload is enough, since the grid source reads the account's list itself; the checked index
    // is not changed.
    if (auto grid = bookCollectionView.lock()) grid->reloadData();
}
