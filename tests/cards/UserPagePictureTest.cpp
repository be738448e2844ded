// Pictures of a user's page for a person to look at, on the default 375 x 667 screen at
// scale 2 with the app's fonts, avatars and covers served by the local application server:
// one's own page (header without follow button, three tabs) over a grid of book tiles (a
// cover under its veil, a book without cover, the new-book tile, a checked tile), the
// load-more cells with the circle and with "- End -", and the settings header row; another
// user's page with its follow button over that user's books; the new book panel in create
// mode over its blurred backdrop and in read-only mode. Pixel probes: a veiled cover is
// darker than the same cover unveiled; the panel's backdrop has no hard edges where the
// page behind it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/User.h"
#include "cards/BookCollectionViewCell.h"
#include "cards/LoadMoreTableViewCell.h"
#include "cards/NewBookView.h"
#include "cards/UserInfoCollectionViewCell.h"
#include "cards/UserInfoSettingCell.h"
#include "tests/cards/CardServerTesting.h"
#include "tests/cards/CellTesting.h"
#include "tests/support/PictureFiles.h"

namespace {

double pageLuminance(const UIImage& image, const CGRect& rect) {
    double sum = 0;
    int n = 0;
    for (double y = rect.minY(); y < rect.maxY(); y += 1) {
        for (double x = rect.minX(); x < rect.maxX(); x += 1) {
            const uint32_t p = pixelAt(image, x, y);
            sum += 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
            ++n;
        }
    }
    return n ? sum / n : 0;
}

// The largest step between neighbouring pixels along the row at y (points), over the
// channels.
int largestStep(const UIImage& image, double y) {
    const auto& bitmap = *image.CGImage();
    const auto row = static_cast<size_t>(y * image.scale());
    int largest = 0;
    for (size_t x = 1; x < bitmap.width(); ++x) {
        const uint32_t a = bitmap.pixelAt(x - 1, row), b = bitmap.pixelAt(x, row);
        for (int shift = 0; shift < 24; shift += 8)
            largest =
                std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    }
    return largest;
}

}  // namespace

class UserPagePictureTest : public CardServerTest {
protected:
    std::shared_ptr<UserInfoCollectionViewCell> header(
        const std::shared_ptr<User>& user, const std::vector<std::shared_ptr<Book>>& books,
        bool homePage, double height) {
        auto cell = std::dynamic_pointer_cast<UserInfoCollectionViewCell>(
            UserInfoCollectionViewCell::nib()->instantiateWithOwner(nullptr).at(0));
        cell->isHomePage = homePage;
        cell->setFrame(CGRect::make(0, 20, 375, height));
        window_->addSubview(cell);
        cell->fillData(user, books);
        cell->layoutIfNeeded();
        return cell;
    }
    // A tile of the two-column grid under a header ending at top.
    std::shared_ptr<BookCollectionViewCell> tile(int index, double top,
                                                 const std::shared_ptr<Book>& book) {
        const CGRect frame =
            CGRect::make(index % 2 == 0 ? 12 : 193, top + 10 + (index / 2) * 130, 170, 120);
        auto cell = cards_test::loadCell<BookCollectionViewCell>(BookCollectionViewCell::nib(),
                                                                 *window_, frame);
        cell->isAddButtonCell = !book;
        cell->fillDataWithBook(book);
        if (book) cell->btn_checkMark.lock()->setHidden(true);  // the user page's mode
        return cell;
    }
    bool loaded(const std::weak_ptr<UIImageView>& view) { return view.lock()->image() != nullptr; }
};

TEST_F(UserPagePictureTest, UserPagesAndTheNewBookPanel) {
    signInAs("lin");
    auto account = AccountManager::sharedAccountManager();
    auto me = account->mySelf();
    auto own = account->myBooks();
    ASSERT_EQ(own.size(), 2u);
    auto [kestrel, theirs] = userPage("2");
    ASSERT_FALSE(theirs.empty());

    // One's own page: three tabs, no follow button; tiles in each look.
    auto ownHeader = header(me, own, true, 190);
    const double gridTop = 210;
    auto covered = tile(0, gridTop, own[0]);
    auto plain = tile(1, gridTop, own[1]);
    auto adder = tile(2, gridTop, nullptr);
    auto checked = tile(3, gridTop, theirs[0]);
    checked->label_countInfo.lock()->setHidden(true);  // the book chooser's mode
    checked->btn_checkMark.lock()->setHidden(false);
    checked->setChecked(true);
    auto circle = cards_test::loadCell<LoadMoreTableViewCell>(
        LoadMoreTableViewCell::nib(), *window_, CGRect::make(0, gridTop + 270, 375, 50));
    circle->showCircleView();
    auto end = cards_test::loadCell<LoadMoreCollectionViewCell>(
        LoadMoreCollectionViewCell::nib(), *window_, CGRect::make(0, gridTop + 320, 375, 50));
    end->showText("");
    auto settings = cards_test::loadCell<UserInfoSettingCell>(
        UserInfoSettingCell::nib(), *window_, CGRect::make(0, gridTop + 370, 375, 80));
    settings->fillData();
    ASSERT_TRUE(waitFor([&] {
        return loaded(ownHeader->topImageView) && loaded(covered->bgImageView) &&
               loaded(checked->bgImageView) && loaded(settings->avatarImageView) &&
               !covered->blackMaskView.lock()->isHidden() &&
               !checked->blackMaskView.lock()->isHidden();
    }));
    clock_.advanceBy(1);
    auto ownPage = render();
    writePicture(*ownPage, "UserPageOwn.png");
    EXPECT_GT(inkIn(*ownPage, CGRect::make(170, gridTop + 283, 35, 25)), 255 * 50) << "circle";
    EXPECT_GT(inkIn(*ownPage, CGRect::make(150, gridTop + 330, 75, 30)), 255 * 50) << "end mark";

    // The veil darkens the cover: the same tile without it is brighter.
    const CGRect patch = CGRect::make(20, gridTop + 20, 60, 12);  // above the texts
    const double veiledLight = pageLuminance(*ownPage, patch);
    covered->showBlackMaskView(false);
    const double bareLight = pageLuminance(*render(), patch);
    EXPECT_LT(veiledLight, bareLight * 0.7);
    covered->showBlackMaskView(true);

    // The new book panel over the own page, in create mode.
    auto panel = NewBookView::initWithFrame(window_->bounds());
    ASSERT_TRUE(panel);
    window_->addSubview(panel);
    clock_.advanceBy(0.5);
    auto backdrop = panel->backgroundImageView.lock()->image();
    ASSERT_TRUE(backdrop);
    writePicture(*render(), "NewBookPanelCreate.png");
    // Across the tiles' edges the page steps hard; the blurred backdrop does not.
    for (double y : {gridTop + 60, gridTop + 190}) {
        SCOPED_TRACE(y);
        EXPECT_GT(largestStep(*ownPage, y), 90);
        EXPECT_LT(largestStep(*backdrop, y), 24);
    }
    panel->onTapClose();
    clock_.advanceBy(0.5);
    ASSERT_FALSE(panel->superview());

    // Another user's page: the follow button and two tabs over that user's books.
    for (const auto& v : std::vector(window_->subviews())) v->removeFromSuperview();
    auto theirHeader = header(kestrel, theirs, false, 232);
    std::vector<std::shared_ptr<BookCollectionViewCell>> tiles;
    for (size_t i = 0; i < theirs.size(); ++i) tiles.push_back(tile(int(i), 252, theirs[i]));
    ASSERT_TRUE(waitFor([&] { return loaded(theirHeader->topImageView); }));
    clock_.advanceBy(1);
    writePicture(*render(), "UserPageOther.png");

    // The panel showing that user's book, read-only.
    auto shown = NewBookView::initWithFrame(window_->bounds());
    shown->fillDataWithBook(theirs[0], NewBookView::kModeShow);
    window_->addSubview(shown);
    ASSERT_TRUE(waitFor([&] { return loaded(shown->topImageView); }));
    clock_.advanceBy(0.5);
    writePicture(*render(), "NewBookPanelShow.png");
}
