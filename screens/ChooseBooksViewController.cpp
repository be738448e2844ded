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
    if (auto* screen = dynamic_cast<ChooseBooksViewController*>(owner)) {
        screen->bookCollectionView = grid;
    }
    return {root};
}

std::vector<std::shared_ptr<Book>>& ownBooks() {
    return AccountManager::sharedAccountManager()->myBooks();
}

}  // namespace

ChooseBooksViewController::ChooseBooksViewController() : QVBaseViewController() {
    if (!UINib::hasLayout(kLayoutFileName)) {
        UINib::registerLayout(kLayoutFileName, buildChooseBooksLayout);
    }
}

ChooseBooksViewController::~ChooseBooksViewController() = default;

int ChooseBooksViewController::selectedBookIndex() { return rememberedBook().index; }

void ChooseBooksViewController::setSelectedBookIndex(int index) {
    rememberedBook().index = index;
}

void ChooseBooksViewController::viewDidLoad() {
    QVBaseViewController::viewDidLoad();
    addBackButton(*this);
    auto grid = bookCollectionView.lock();
    if (!grid) return;
    grid->setDataSource(this);
    grid->setDelegate(this);
    grid->registerNib(BookCollectionViewCell::nib(), kCellIdentifier);
    if (auto navigation = navigationController()) {
        if (auto edge = edgePanGesture(*navigation)) {
            grid->panGestureRecognizer()->requireGestureRecognizerToFail(edge);
        }
    }
}

void ChooseBooksViewController::viewWillAppear(bool animated) {
    QVBaseViewController::viewWillAppear(animated);
    if (!isEditMode_ || !textCard_ || !textCard_->originBook) return;
    const std::string& bookId = textCard_->originBook->bookId;
    if (bookId.empty()) return;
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
        item->setTarget(this, &ChooseBooksViewController::onTapDone);
    }
}

void ChooseBooksViewController::onTapDone() {
    if (rightButtonFunction_ != kDoneGoesToTemplates) return;
    const int index = selectedBookIndex();
    const auto& books = ownBooks();
    if (index < 0 || static_cast<size_t>(index) >= books.size() || !textCard_) {
        QVTextNotificationView::initWithMessage(kNoBookMessage, 0, 1, true)
            ->showInWindow(view()->window(), kMessageDuration);
        return;
    }
    textCard_->originBook = books[static_cast<size_t>(index)];
    auto templates = std::make_shared<ChooseTemplateViewController>();
    templates->setTextCard(textCard_);
    templates->setIsEditMode(isEditMode_);
    if (auto navigation = navigationController()) navigation->pushViewController(templates, true);
}

void ChooseBooksViewController::onTapCell(BookCollectionViewCell& cell) {
    if (cell.isAddButtonCell) {
        auto window = view()->window();
        auto panel = NewBookView::initWithFrame(view()->bounds());
        if (!panel || !window) return;
        panel->setDelegate(this);
        window->addSubview(panel);
        return;
    }
    auto grid = bookCollectionView.lock();
    if (!grid) return;
    const std::optional<NSIndexPath> path = grid->indexPathForCell(cell);
    if (!path) return;
    const int row = static_cast<int>(path->item());
    const int old = selectedBookIndex();
    if (row == old) return;
    if (old >= 0) {
        auto previous = std::dynamic_pointer_cast<BookCollectionViewCell>(
            grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(old, 0)));
        if (previous) previous->setChecked(false);
    }
    cell.setChecked(true);
    setSelectedBookIndex(row);
}

void ChooseBooksViewController::didNewBook() {
    if (auto grid = bookCollectionView.lock()) grid->reloadData();
}

NSInteger ChooseBooksViewController::numberOfSectionsInCollectionView(UICollectionView&) {
    return 1;
}

NSInteger ChooseBooksViewController::collectionViewNumberOfItemsInSection(UICollectionView&,
                                                                          NSInteger) {
    return static_cast<NSInteger>(ownBooks().size()) + 1;
}

std::shared_ptr<UICollectionViewCell>
ChooseBooksViewController::collectionViewCellForItemAtIndexPath(UICollectionView& collectionView,
                                                                const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<BookCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
    if (!cell) return nullptr;
    const auto& books = ownBooks();
    const auto row = static_cast<size_t>(indexPath.item());
    if (row < books.size()) {
        cell->isAddButtonCell = false;
        cell->fillDataWithBook(books[row]);
        cell->setChecked(indexPath.item() == selectedBookIndex());
        if (auto count = cell->label_countInfo.lock()) count->setHidden(true);
    } else {
        cell->isAddButtonCell = true;
        cell->fillDataWithBook(nullptr);
    }
    cell->setCellDelegate(this);
    return cell;
}

std::optional<CGSize> ChooseBooksViewController::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView& collectionView, UICollectionViewLayout&, const NSIndexPath&) {
    const CGFloat side = static_cast<UIView&>(collectionView).frame().size.width / 2 - 5;
    return CGSize::make(side, side);
}

std::optional<UIEdgeInsets> ChooseBooksViewController::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    return UIEdgeInsets::make(5, 5, 0, 5);
}

std::optional<CGFloat>
ChooseBooksViewController::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    return 0;
}

std::optional<CGFloat>
ChooseBooksViewController::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    return 0;
}

std::optional<CGSize> ChooseBooksViewController::collectionViewLayoutReferenceSizeForHeaderInSection(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    return CGSizeZero;
}

std::optional<CGSize> ChooseBooksViewController::collectionViewLayoutReferenceSizeForFooterInSection(
    UICollectionView&, UICollectionViewLayout&, NSInteger) {
    return CGSizeZero;
}
