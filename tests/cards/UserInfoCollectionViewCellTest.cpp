// Groups: the page (one's own: no follow button, three tabs; another user's: two); counts
// (negative ones unwritten, the card total, the editors' id line, the official account's
// followers with and without its switch); follow and unfollow against the local server
// (the request, the sheet before unfollowing, success moving both counts and saving the
// signed-in user, failure restoring the title with the server's message, taps ignored while
// a request runs, an accepted request counting after the header went); the "+ 1" rise;
// avatar taps.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/GlobalToDo.h"
#include "app/User.h"
#include "cards/UserInfoCollectionViewCell.h"
#include "tests/cards/CardServerTesting.h"
#include "tests/cards/CellTesting.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVPicViewer.h"
#include "ui/QVTextNotificationView.h"

namespace {

// Drives the header of a user page with made-up users and with users fetched from the local
// server, checking layout, counts, taps, following and the avatar. loadHeader() sets the page kind
// before the first layout; fillData() then hands over the user and books, and later reloads read
// that same user again. Follow tests hold or refuse the server's reply, wait for isFollowing() to
// drop, and compare the request sent with the models, labels and saved account. The account, the
// switches and the pending to-do flags are shared singletons, so tests set or empty what they
// depend on first. Animations are run through by advancing clock_.
class HeaderTaps : public UserInfoCellDelegate {
public:
    void onTapFans() override { heard.push_back("fans"); }
    void onTapSubsription() override { heard.push_back("subscriptions"); }
    void onTapZiju() override { heard.push_back("cards"); }
    void onTapMyComment() override { heard.push_back("comments"); }
    std::vector<std::string> heard;
};

// Looks through the window's direct subviews, in order, and returns the first of the wanted type,
// or null. Sheets, toasts and the picture viewer are found this way; a view nested deeper is not.
template <class T>
std::shared_ptr<T> headerFindInWindow(UIWindow& window) {
    for (const auto& v : window.subviews())
        if (auto t = std::dynamic_pointer_cast<T>(v)) return t;
    return nullptr;
}

// The card total is summed from cardCount, so the number is all that matters here; it also goes
// into the name to tell the books apart.
std::shared_ptr<Book> bookWithCards(int cards) {
    auto book = cards_test::makeBook("书" + std::to_string(cards));
    book->cardCount = cards;
    return book;
}

}  // namespace

class UserInfoCollectionViewCellTest : public CardServerTest {
protected:
    // A header as its screen sets it up: the page kind is known before the first layout.
    std::shared_ptr<UserInfoCollectionViewCell> loadHeader(bool homePage, double height = 232) {
        // at() throws when the layout file yields no view, so a broken file ends the test here
        // instead of reading past the end.
        auto cell = std::dynamic_pointer_cast<UserInfoCollectionViewCell>(
            UserInfoCollectionViewCell::nib()->instantiateWithOwner(nullptr).at(0));
        cell->isHomePage = homePage;
        cell->setFrame(CGRect::make(0, 0, 375, height));
        window_->addSubview(cell);
        cell->layoutIfNeeded();
        return cell;
    }
    // The signed-in user, shown on their own page.
    std::shared_ptr<User> me() {
        // This is the shared account's own user, not a copy, so what is set here is also what the
        // header sees as the signed-in user.
        auto me = AccountManager::sharedAccountManager()->mySelf();
        me->uid = "1";
        me->userName = "林间";
        return me;
    }
    // A button without a title reads as an empty string, so a comparison fails with a readable
    // message instead of throwing.
    std::string title(const UserInfoCollectionViewCell& cell) {
        return cell.followButton.lock()->titleForState(UIControlStateNormal).value_or("");
    }
    std::string text(const std::weak_ptr<UILabel>& label) { return label.lock()->text(); }
};

TEST_F(UserInfoCollectionViewCellTest, OwnPageHasNoFollowButtonAndThreeTabs) {
    me();
    struct Case {
        const char* name;
        bool homePage;
        const char* uid;
        CGFloat buttonHeight;
        CGFloat tabWidth;
    };
    // Three tabs share the 375 points of width as 125 each, two tabs as 187.5 each. Without a
    // follow button its height is 0, not merely hidden.
    for (const Case& c : {Case{"own page", true, "1", 0, 125},
                          Case{"another user's page", false, "2", 28, 187.5}}) {
        SCOPED_TRACE(c.name);
        const double height = c.homePage ? 292 : 322;  // as the user page sizes it
        auto cell = loadHeader(c.homePage, height);
        auto user = cards_test::makeUser("Kestrel");
        user->uid = c.uid;
        cell->fillData(user, {});
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->tabMulti, c.homePage ? 3.0 : 2.0);
        EXPECT_DOUBLE_EQ(cell->followButton.lock()->frame().size.height, c.buttonHeight);
        EXPECT_DOUBLE_EQ(cell->zijuView.lock()->frame().size.width, c.tabWidth);
        // The comments tab lies within the row only on one's own page.
        const CGRect comments = cell->commentView.lock()->frame();
        // With two tabs the comments tab is pushed out past the right edge rather than removed.
        // The extra half point allows for rounding.
        EXPECT_EQ(comments.maxX() <= 375.5, c.homePage);
        // The tab row lies along the bottom; the block above it is centred in the room left.
        EXPECT_DOUBLE_EQ(cell->tabView.lock()->frame().origin.y, height - 56);
        const double blockTop = cell->topImageView.lock()->frame().origin.y;
        // The block ends with the follow button, or with the counts row when the button has no
        // height.
        const double blockBottom = c.buttonHeight > 0 ? cell->followButton.lock()->frame().maxY()
                                                      : cell->fansView.lock()->frame().maxY();
        // The tab row takes the lowest 56 points. Centred means that the gap above the block
        // equals the gap between it and the tab row, give or take a point of rounding.
        EXPECT_NEAR(blockTop, (height - 56) - blockBottom, 1.0);
        cell->removeFromSuperview();
    }
}

TEST_F(UserInfoCollectionViewCellTest, WritesCountsTheServerGave) {
    auto cell = loadHeader(false);
    auto user = cards_test::makeUser("Kestrel");
    user->fansCount = 12;
    user->followCount = 5;
    // The card total is 3 + 0 + 14 = 17, and the book without cards still counts as one of the 3
    // books.
    cell->fillData(user, {bookWithCards(3), bookWithCards(0), bookWithCards(14)});
    EXPECT_EQ(text(cell->label_fans), "12");
    EXPECT_EQ(text(cell->label_Follow), "5");
    EXPECT_EQ(text(cell->label_bookCount), "3");
    EXPECT_EQ(text(cell->label_textCardCount), "17");
    EXPECT_EQ(title(*cell), "+ 订阅");
    EXPECT_TRUE(cell->userIdLabel.lock()->isHidden()) << "not an editor";

    // A negative count leaves its label alone, so the old 12 and 5 stay. The book and card totals
    // come from the list passed in, so an empty list does write 0.
    user->fansCount = -1;
    user->followCount = -1;
    cell->fillData(user, {});
    EXPECT_EQ(text(cell->label_fans), "12") << "negative: left as it was";
    EXPECT_EQ(text(cell->label_Follow), "5");
    EXPECT_EQ(text(cell->label_bookCount), "0");
    EXPECT_EQ(text(cell->label_textCardCount), "0");
    // The two counts are judged separately: 13 is written while -2 is skipped in the same reload.
    user->fansCount = 13;
    user->followCount = -2;
    cell->reloadFollowCount();
    EXPECT_EQ(text(cell->label_fans), "13");
    EXPECT_EQ(text(cell->label_Follow), "5");

    // The id line depends on the signed-in user being an editor, not on the user shown. The
    // button's title, by contrast, comes from the shown user's hasFollowed.
    AccountManager::sharedAccountManager()->mySelf()->isEditor = true;
    user->hasFollowed = true;
    cell->fillData(user, {});
    EXPECT_FALSE(cell->userIdLabel.lock()->isHidden());
    EXPECT_EQ(text(cell->userIdLabel), "ID:u-Kestrel\n(仅管理员可见)");
    EXPECT_EQ(title(*cell), "已订阅");
}

TEST_F(UserInfoCollectionViewCellTest, OfficialAccountKeepsItsFollowersElsewhere) {
    struct Case {
        const char* name;
        bool homePage;
        int64_t showSwitch;
        bool written;
        bool tapHeard;
    };
    for (const Case& c : {
             // The switch brings back the number but not the tap: on a plain page the followers
             // column stays silent in both cases, and only the home page reports it.
             Case{"shown on a page", false, 0, false, false},
             Case{"shown on a page, switch on", false, 1, true, false},
             Case{"as the tab-bar home page", true, 0, true, true},
         }) {
        SCOPED_TRACE(c.name);
        // The switch lives in a shared manager, so each case writes its own value, including 0,
        // and nothing carries over from the case before.
        CMDManager::sharedManager()->updateWithDic(Value::dictionary(
            {{UserInfoCollectionViewCell::kShowOfficialFansSwitch, c.showSwitch}}));
        auto cell = loadHeader(c.homePage);
        auto taps = std::make_shared<HeaderTaps>();
        cell->setDelegate(taps);
        auto official = cards_test::makeUser("Vesk");
        official->uid = "9999";
        official->fansCount = 880;
        cell->fillData(official, {});
        cell->layoutIfNeeded();
        // Compares to a bool because a count that is held back just has to differ from 880; what
        // the label shows instead does not matter here.
        EXPECT_EQ(text(cell->label_fans) == "880", c.written);
        cards_test::tapOn(window_, *cell->fansView.lock());
        clock_.advanceBy(1);
        EXPECT_EQ(taps->heard.size(), c.tapHeard ? 1u : 0u);
        // The subscriptions column is not restricted, so it is heard in all three cases, whatever
        // happened to the followers tap.
        cards_test::tapOn(window_, *cell->followView.lock());
        clock_.advanceBy(1);
        EXPECT_EQ(taps->heard.back(), "subscriptions");
        cell->removeFromSuperview();
    }
}

TEST_F(UserInfoCollectionViewCellTest, TabsReachTheDelegate) {
    auto cell = loadHeader(true, 190);
    auto taps = std::make_shared<HeaderTaps>();
    cell->fillData(me(), {});
    cell->layoutIfNeeded();
    // The exact list checked below also shows that this tap was dropped and not kept for the
    // delegate set afterwards.
    cards_test::tapOn(window_, *cell->zijuView.lock());  // no delegate: nothing
    clock_.advanceBy(1);
    cell->setDelegate(taps);
    // Uses one's own page because the comments tab lies outside the row on other pages. The order
    // of the taps is the order expected in the recorder.
    for (const auto& view : {cell->fansView.lock(), cell->followView.lock(), cell->zijuView.lock(),
                             cell->commentView.lock()}) {
        cards_test::tapOn(window_, *view);
        clock_.advanceBy(1);
    }
    EXPECT_EQ(taps->heard,
              (std::vector<std::string>{"fans", "subscriptions", "cards", "comments"}));
    taps.reset();
    cards_test::tapOn(window_, *cell->commentView.lock());  // the delegate is gone
    clock_.advanceBy(1);
}

TEST_F(UserInfoCollectionViewCellTest, FollowsAndUnfollowsThroughTheServer) {
    signInAs("lin");
    auto account = AccountManager::sharedAccountManager();
    auto [kestrel, books] = userPage("2");
    // Signing in and loading the page talk to the server too. Emptying the log lets the request
    // counts below cover the follow alone.
    clearSent();
    ASSERT_EQ(kestrel->uid, "2");
    auto cell = loadHeader(false);
    cell->fillData(kestrel, books);
    cell->layoutIfNeeded();
    if (kestrel->hasFollowed) {  // the seed may have lin follow Kestrel: start from not
        cell->onTapFollow();
        clock_.advanceBy(0.5);
        auto sheet = headerFindInWindow<QVActionSheet>(*window_);
        ASSERT_TRUE(sheet);
        cards_test::tapOn(window_, *sheet->items.at(0));
        ASSERT_TRUE(waitFor([&] { return !cell->isFollowing(); }));
        clock_.advanceBy(1);
        clearSent();
    }
    ASSERT_FALSE(kestrel->hasFollowed);
    // The result is dropped on purpose: fetching empties a flag that may be left from earlier, so
    // the later check sees the one this follow sets.
    GlobalToDo::fetchToDo(GlobalToDo::kJustReloadFollowCnt);
    // Taken after the possible unfollow above, since that changes both numbers.
    const int32_t fans = kestrel->fansCount, follows = account->mySelf()->followCount;

    // Following goes at once; a second tap while it runs sends nothing.
    holdReplies(true);
    // With the reply held, the request stays open for as long as the test needs, so the waiting
    // title and the ignored second tap can be observed.
    cards_test::tapOn(window_, *cell->followButton.lock());
    EXPECT_EQ(title(*cell), "···");
    ASSERT_TRUE(waitForSent(1));
    clock_.advanceBy(0.3);
    cards_test::tapOn(window_, *cell->followButton.lock());
    clock_.advanceBy(0.3);
    EXPECT_EQ(title(*cell), "···");
    // The second tap must not open the unfollow sheet either: the user does not count as followed
    // until the server has answered.
    EXPECT_FALSE(headerFindInWindow<QVActionSheet>(*window_));
    holdReplies(false);
    ASSERT_TRUE(waitFor([&] { return !cell->isFollowing(); }));
    clock_.settle();
    auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].endpoint, "follow");
    // fid is the uid of the user shown. A follow carries no cancel field; that is what tells it
    // apart from the unfollow checked further down.
    EXPECT_EQ(requests[0].fields, (std::map<std::string, std::string>{{"fid", "2"}, {"v", "2"}}));
    EXPECT_TRUE(kestrel->hasFollowed);
    EXPECT_EQ(kestrel->fansCount, fans + 1);
    EXPECT_EQ(account->mySelf()->followCount, follows + 1);
    EXPECT_EQ(title(*cell), "已订阅");
    EXPECT_EQ(text(cell->label_fans), std::to_string(fans + 1));
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kJustReloadFollowCnt), Value(1));
    {
        // A second manager reads the stored data afresh, so this checks what was written to the
        // defaults and not the user still in memory.
        AccountManager saved;
        saved.readUserDefaultsData();
        EXPECT_EQ(saved.mySelf()->followCount, follows + 1) << "the signed-in user is saved";
    }
    EXPECT_EQ(userPage("2").first->fansCount, fans + 1) << "the server agrees";
    // The page fetched just above was a request as well, and the unfollow below expects an empty
    // log.
    clearSent();

    // Unfollowing asks first, in a sheet of one red item.
    cards_test::tapOn(window_, *cell->followButton.lock());
    // Lets the sheet finish coming in before it is looked up and its item tapped.
    clock_.advanceBy(0.5);
    auto sheet = headerFindInWindow<QVActionSheet>(*window_);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->items.size(), 1u);
    auto item = std::dynamic_pointer_cast<QVActioinSheetItem>(sheet->items[0]);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->titleForState(UIControlStateNormal), "取消关注");
    EXPECT_TRUE(sent().empty()) << "nothing sent before the choice";
    cards_test::tapOn(window_, *item);
    ASSERT_TRUE(waitFor([&] { return !cell->isFollowing(); }));
    clock_.advanceBy(1);
    requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    // Unfollowing sends the same fields as following plus cancel = 1.
    EXPECT_EQ(requests[0].fields,
              (std::map<std::string, std::string>{{"fid", "2"}, {"cancel", "1"}, {"v", "2"}}));
    EXPECT_FALSE(kestrel->hasFollowed);
    // Both counts are back at their starting values: one step up for the follow, one step down for
    // the unfollow.
    EXPECT_EQ(kestrel->fansCount, fans);
    EXPECT_EQ(account->mySelf()->followCount, follows);
    EXPECT_EQ(title(*cell), "+ 订阅");
    EXPECT_EQ(text(cell->label_fans), std::to_string(fans));
    EXPECT_FALSE(headerFindInWindow<QVActionSheet>(*window_)) << "the sheet went";
}

// The server took the request: the models agree with it even when the page closed first.
TEST_F(UserInfoCollectionViewCellTest, AcceptedFollowCountsAfterTheHeaderWent) {
    signInAs("kestrel");
    auto [nanfeng, books] = userPage("3");
    clearSent();
    // The follow below must be a new one, otherwise the counts would not go up by one.
    ASSERT_FALSE(nanfeng->hasFollowed);
    const int32_t fans = nanfeng->fansCount;
    const int32_t follows = AccountManager::sharedAccountManager()->mySelf()->followCount;
    auto cell = loadHeader(false);
    cell->fillData(nanfeng, books);
    holdReplies(true);
    // Called directly, as no tap is needed here; the cell has not even been laid out.
    cell->doFollow();
    ASSERT_TRUE(waitForSent(1));
    // The weak pointer shows that the header is really destroyed while its request is still open.
    // If the pending request kept the cell alive, this test would prove nothing about a reply
    // arriving after it.
    std::weak_ptr<UserInfoCollectionViewCell> gone = cell;
    cell->removeFromSuperview();
    cell.reset();
    ASSERT_TRUE(gone.expired());
    holdReplies(false);
    // There is no cell left to ask whether it is following, so the wait is on the model. The
    // capture makes a named copy because a structured binding cannot be captured directly before
    // C++20.
    ASSERT_TRUE(waitFor([nanfeng = nanfeng] { return nanfeng->hasFollowed; }));
    EXPECT_EQ(nanfeng->fansCount, fans + 1);
    EXPECT_EQ(AccountManager::sharedAccountManager()->mySelf()->followCount, follows + 1);
    EXPECT_TRUE(GlobalToDo::fetchToDo(GlobalToDo::kJustReloadFollowCnt));
}

TEST_F(UserInfoCollectionViewCellTest, FailedFollowRestoresTheButtonAndSaysWhy) {
    signInAs("kestrel");
    auto [lin, books] = userPage("1");
    clearSent();
    auto cell = loadHeader(false);
    cell->fillData(lin, books);
    cell->layoutIfNeeded();
    GlobalToDo::fetchToDo(GlobalToDo::kJustReloadFollowCnt);
    // The seed data decides whether this user is already followed, so the test records the state
    // and expects exactly that state back after each refusal.
    const bool followed = lin->hasFollowed;
    const int32_t fans = lin->fansCount;
    const std::string before = title(*cell);
    struct Case {
        const char* name;
        const char* refusal;  // the server's "errormsg"
        const char* shown;
    };
    // An empty message from the server falls back to the header's own text, so the toast is never
    // blank.
    for (const Case& c : {Case{"server's message", "操作太频繁", "操作太频繁"},
                          Case{"no message", "", "sorry,请重试 :("}}) {
        SCOPED_TRACE(c.name);
        // Set up again in each round, as it refuses just the next follow request.
        refuseNext("follow", c.refusal);
        // For a followed user, a tap on the button would open the sheet and send nothing yet, so
        // the request is started directly.
        if (followed)
            cell->doFollow();  // what the sheet's item does
        else
            cards_test::tapOn(window_, *cell->followButton.lock());
        ASSERT_TRUE(waitFor([&] { return !cell->isFollowing(); }));
        clock_.settle();
        // The title had changed to the waiting dots; after the refusal it is the earlier one
        // again, and neither the follow state nor the count has moved.
        EXPECT_EQ(title(*cell), before);
        EXPECT_EQ(lin->hasFollowed, followed);
        EXPECT_EQ(lin->fansCount, fans);
        auto toast = headerFindInWindow<QVTextNotificationView>(*window_);
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->messageLabel.lock()->text(), c.shown);
        EXPECT_EQ(toast->position, 1);
        // Runs past the toast's 2 seconds and its fade. It has to be gone before the next round,
        // or the lookup could find the old toast with the old message.
        clock_.advanceBy(2.3);
        EXPECT_FALSE(headerFindInWindow<QVTextNotificationView>(*window_)) << "gone after 2 s";
    }
    // The flag was emptied before the loop, so finding it unset shows that a refused follow asks
    // no other screen to reload.
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kJustReloadFollowCnt));
}

TEST_F(UserInfoCollectionViewCellTest, PlusOneRisesOverTheCardsTabAndHides) {
    auto cell = loadHeader(true, 190);
    cell->fillData(me(), {});
    cell->layoutIfNeeded();
    cell->showPlusOneAnimation();
    auto label = cell->plusOneLabel;
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "+ 1");
    // The tab sits inside the row, so its bounds are converted to the cell's coordinates before
    // being compared with the label's frame.
    const CGRect tab =
        cell->zijuView.lock()->convertRectToView(cell->zijuView.lock()->bounds(), cell.get());
    EXPECT_DOUBLE_EQ(label->frame().origin.y, tab.origin.y - 60) << "the model is at the end";
    EXPECT_DOUBLE_EQ(label->frame().origin.x, tab.origin.x);
    // Half a second in, the label is still showing; at 1.1 seconds in total it is hidden, with its
    // alpha left at the final 0.5.
    clock_.advanceBy(0.5);
    EXPECT_FALSE(label->isHidden());
    clock_.advanceBy(0.6);
    EXPECT_TRUE(label->isHidden());
    EXPECT_DOUBLE_EQ(label->alpha(), 0.5);
    cell->showPlusOneAnimation();  // again: the same label, shown anew
    EXPECT_EQ(cell->plusOneLabel, label);
    EXPECT_FALSE(label->isHidden());
    // Again 60 above the tab, not 120: each run starts from the tab and not from where the last
    // one ended.
    EXPECT_DOUBLE_EQ(label->frame().origin.y, tab.origin.y - 60);
    // Plays the second run to its end, so no animation is left pending when the test finishes.
    clock_.advanceBy(1.1);
}

TEST_F(UserInfoCollectionViewCellTest, AvatarOpensOnlyAShownPicture) {
    auto cell = loadHeader(false);
    auto user = cards_test::makeUser("Kestrel");
    cell->fillData(user, {});
    cell->layoutIfNeeded();
    cards_test::tapOn(window_, *cell->topImageView.lock());
    clock_.advanceBy(1);
    EXPECT_FALSE(headerFindInWindow<QVPicViewer>(*window_)) << "no picture: nothing";

    // The path is set on the user the cell was filled with. reloadAvatar() picks it up without
    // another fill, since the cell shares that object.
    user->smallAvatarPath = serverPicture("seed-avatar-2-s.png");
    cell->reloadAvatar();
    // The picture loads asynchronously, and a tap before it is there would open nothing, as shown
    // above.
    ASSERT_TRUE(waitFor([&] { return cell->topImageView.lock()->image() != nullptr; }));
    cards_test::tapOn(window_, *cell->topImageView.lock());
    clock_.advanceBy(1);
    auto viewer = headerFindInWindow<QVPicViewer>(*window_);
    ASSERT_TRUE(viewer);
    // The viewer shows the very image the header already holds.
    EXPECT_EQ(viewer->imageView->image(), cell->topImageView.lock()->image());
    viewer->hide();
    clock_.advanceBy(1);

    // An emptied path has to clear the picture at once, with no waiting, or the old avatar would
    // stay.
    user->smallAvatarPath.clear();
    cell->reloadAvatar();
    EXPECT_FALSE(cell->topImageView.lock()->image()) << "no path: cleared";
}
