// Groups: the signed-in user shown (an avatar kept without a path); taps on the button and
// on the row each reaching the delegate once; the row's picture.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/User.h"
#include "cards/UserInfoSettingCell.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"
#include "tests/support/PictureFiles.h"

namespace {

// Counts calls only: the button and the row end in the same callback, so the running total is what
// shows that each tap arrived once.
class SettingTaps : public UserInfoSettingCellDelegate {
public:
    void onTapSetUserInfo() override { ++taps; }
    int taps = 0;
};

}  // namespace

using UserInfoSettingCellTest = CardViewTest;

TEST_F(UserInfoSettingCellTest, ShowsTheSignedInUserAndTakesTaps) {
    server_.setReply("/avatar/me.png", cards_test::pictureReply(80, 80));
    // The cell's fillData() takes no user, so the test changes this shared account object and
    // fills again.
    auto me = AccountManager::sharedAccountManager()->mySelf();
    me->userName = "林间";
    me->smallAvatarPath = pictureURL("/avatar/me.png");
    auto cell = cards_test::loadCell<UserInfoSettingCell>(UserInfoSettingCell::nib(), *window_,
                                                          CGRect::make(0, 60, 375, 80));
    ASSERT_TRUE(cell);
    cell->fillData();
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "林间");
    // The avatar comes from the server after fillData() returns, so the test waits for it before
    // keeping the pointer for comparison.
    ASSERT_TRUE(waitFor([&] { return cell->avatarImageView.lock()->image() != nullptr; }));
    auto shown = cell->avatarImageView.lock()->image();

    me->smallAvatarPath.clear();
    // The new name proves that the second fill ran; without it, an unchanged avatar would show
    // nothing.
    me->userName = "山月";
    cell->fillData();
    EXPECT_EQ(cell->userNameLabel.lock()->text(), "山月");
    EXPECT_EQ(cell->avatarImageView.lock()->image(), shown) << "no path keeps the avatar";

    auto taps = std::make_shared<SettingTaps>();
    cell->setDelegate(taps);
    cards_test::tapOn(window_, *cell->editButton.lock());
    EXPECT_EQ(taps->taps, 1);
    clock_.advanceBy(1);
    cards_test::tapOn(window_, *cell->userNameLabel.lock());
    // The count is cumulative: 1 from the button plus 1 from the row.
    EXPECT_EQ(taps->taps, 2);
    writePicture(*render(), "UserInfoSettingCell.png");
}
