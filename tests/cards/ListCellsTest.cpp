// Groups: follower rows (name, avatar, a tap anywhere); category rows (a tap on the panel);
// slide-scale rows and the plain head cell (load from their files).
#include <gtest/gtest.h>

#include "cards/BookInfoHeadCell.h"
#include "cards/CategoryTableViewCell.h"
#include "cards/FollowerCell.h"
#include "cards/QVSlideScaleTableCell.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"

using cards_test::makeUser;

namespace {

// Records callbacks from both row types by name, in the order heard. Comparing the whole vector
// therefore checks the kind of tap and also that it was heard exactly once.
class ListTaps : public FollowerCellDelegate, public CategoryTabelViewCellDelegate {
public:
    void onTapCell(FollowerCell&) override { heard.push_back("follower"); }
    void onTapCategoryTableViewCell(CategoryTableViewCell&) override {
        heard.push_back("category");
    }
    std::vector<std::string> heard;
};

}  // namespace

using ListCellsTest = CardViewTest;

TEST_F(ListCellsTest, FollowerRowsShowTheUserAndTakeATapAnywhere) {
    server_.setReply("/avatar/f.png", cards_test::pictureReply(60, 60, /*hold=*/true));
    auto cell = cards_test::loadCell<FollowerCell>(FollowerCell::nib(), *window_,
                                                   CGRect::make(0, 40, 375, 50));
    cell->fillData(*makeUser("林间", pictureURL("/avatar/f.png")));
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "林间");
    // The avatar reply is held back, so once the request is counted it is still unanswered.
    // Without this wait the refill below could run before the request went out, and the late reply
    // would go untested.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0; }));
    cell->fillData(*makeUser("山月"));  // reused for a user without avatar
    server_.releaseHeldReplies();
    clock_.advanceBy(1);
    // The first user's picture has been released by now, but the row shows 山月, so a reply for the
    // earlier user must not fill the image view.
    EXPECT_EQ(cell->avatarImageView.lock()->image(), nullptr);

    auto taps = std::make_shared<ListTaps>();
    cell->setDelegate(taps);
    cards_test::tapOn(window_, *cell->userNameLabel.lock());
    EXPECT_EQ(taps->heard, std::vector<std::string>{"follower"});
}

TEST_F(ListCellsTest, CategoryRowsTakeATapOnTheirPanel) {
    auto cell = cards_test::loadCell<CategoryTableViewCell>(CategoryTableViewCell::nib(), *window_,
                                                            CGRect::make(0, 40, 375, 80));
    cell->centerLabel.lock()->setText("诗词");
    auto taps = std::make_shared<ListTaps>();
    cell->setDelegate(taps);
    // This point lies inside the cell's frame (x 0 to 375, y 40 to 120) but must stay unheard: if
    // it counted, the list below would hold "category" twice.
    TouchDriver(window_).tap(CGPoint{5, 80});  // beside the panel
    clock_.advanceBy(1);
    cards_test::tapOn(window_, *cell->outerView.lock());
    EXPECT_EQ(taps->heard, std::vector<std::string>{"category"});
    render();
    EXPECT_EQ(cell->outerView.lock()->layer()->shadowOffset(), (CGSize{0, 5}));
}

TEST_F(ListCellsTest, SlideScaleAndHeadCellsLoadFromTheirFiles) {
    auto slide = cards_test::loadCell<QVSlideScaleTableCell>(QVSlideScaleTableCell::nib(), *window_,
                                                             CGRect::make(0, 40, 375, 120));
    // A fatal check, because the lines below dereference mainView.
    ASSERT_TRUE(slide && slide->mainView && slide->myLabel);
    // The panel keeps margins of 20 at the sides and 12 above and below: 375 - 2 * 20 = 335 and
    // 120 - 2 * 12 = 96.
    EXPECT_EQ(slide->mainView->frame(), CGRect::make(20, 12, 335, 96));
    render();
    EXPECT_FLOAT_EQ(slide->mainView->layer()->shadowOpacity(), 0.5f);
    auto head = cards_test::loadCell<BookInfoHeadCell>(BookInfoHeadCell::nib(), *window_,
                                                       CGRect::make(0, 200, 375, 44));
    EXPECT_TRUE(head);
}
