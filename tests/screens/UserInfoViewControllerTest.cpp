// Groups: the list (sections, items, the add tile, header heights and tile sizes for the own
// page, the own user reached from a list and another user); refreshing (the same User object
// and the books refilled, the own page's save read back after a restart, a failure or a reply
// without "user" changing nothing, the follow button off meanwhile); the own page's one-shot
// flags and their order; the follow hint and the edit dot; the navigation from the header and
// the tiles; the pictures of lin's own page and of Kestrel's page as lin sees it, also on
// each phone screen the shell offers.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/GlobalToDo.h"
#include "app/MainViewController.h"
#include "app/SystemConfigManager.h"
#include "app/User.h"
#include "cards/BookCollectionViewCell.h"
#include "cards/NewBookView.h"
#include "cards/UserInfoCollectionViewCell.h"
#include "images/WIWebImageDownloader.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UITabBar.h"
#include "screens/CommentViewController.h"
#include "screens/FollowerPageController.h"
#include "screens/SettingPageControllerViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PhoneScreens.h"
#include "tests/support/PictureFiles.h"
#include "ui/BadgeCircleView.h"
#include "ui/BadgeHub.h"
#include "ui/QVHint.h"
#include "ui/QVVerticalCharRefreshControl.h"

namespace {

// The fixture behind the user page tests. Its helpers open a page in one of two ways: with the
// account's user and books, which sends no request, or with a bare user that makes the page load
// itself. The rest wait for that load or read the grid after a layout. Tests compare request
// counts, so they must know what was sent since the last clearSent.
class UserInfoViewControllerTest : public ListScreenTest {
protected:
    // Lin's own page as the fourth tab makes it: the account's user and books.
    std::shared_ptr<UserInfoViewController> openOwnPage() {
        auto account = AccountManager::sharedAccountManager();
        auto page = std::make_shared<UserInfoViewController>();
        // The page gets the account's own User object, not a copy, so a refresh through the page
        // changes what the account holds. Several tests compare the pointers.
        page->setUser(account->mySelf());
        page->setBooksToOwnBooks();
        page->setShouldShowTabBar(true);
        page->setIsHomePage(true);
        showRoot(page);
        advance(1);
        return page;
    }
    // A user's page as a list opens it: the user as passed in, loading itself.
    std::shared_ptr<UserInfoViewController> openUserPage(std::shared_ptr<User> user) {
        auto page = std::make_shared<UserInfoViewController>();
        // This is what makes a pushed page ask for its user. openOwnPage leaves it out, and the
        // layout test expects one request here against none there.
        page->setShouldAutoRefresh(true);
        page->setUser(std::move(user));
        push(page);
        return page;
    }
    // Just the id and the name are filled in. Counts, avatar and books stay at their defaults, so
    // whatever else a test later finds in the object came from a reply.
    static std::shared_ptr<User> userPageUser(const std::string& uid, const std::string& name) {
        auto user = std::make_shared<User>();
        user->uid = uid;
        user->userName = name;
        return user;
    }
    static bool followButtonOn(UserInfoViewController& page) {
        // With no header cell or no button the answer is false, so waiting for true also waits
        // until the header has been laid out.
        auto cell = page.userInfoCell();
        auto button = cell ? cell->followButton.lock() : nullptr;
        return button && button->isEnabled();
    }
    // Waits for count user page requests and the last reply's arrival.
    void waitForUserPageReplies(UserInfoViewController& page, size_t count) {
        // The count is of requests sent since the last clearSent, not of replies. A test that
        // opens a second loading page without clearing must therefore pass 2.
        ASSERT_TRUE(
            waitFor([&] { return proxy_->sentTo("getuserinfoandbooklist").size() >= count; }));
        // The page turns the button off for the length of a refresh, so its return marks the end
        // of the reply's handling, after a failure as well as a success.
        ASSERT_TRUE(waitFor([&] { return followButtonOn(page); }));
        advance(1.5);  // the refresh control's departure
    }
    static std::vector<std::string> bookNames(const std::vector<std::shared_ptr<Book>>& books) {
        std::vector<std::string> names;
        for (const auto& book : books) names.push_back(book->bookName);
        return names;
    }
    static std::shared_ptr<UICollectionView> userPageList(UserInfoViewController& page) {
        auto list = page.mainCollectionView.lock();
        // Cells and frames exist once the list has been laid out, so each reader goes through this
        // layout first and sees the state after the latest reload.
        list->layoutIfNeeded();
        return list;
    }
    // The item counts tiles, not books. On the tab's own page item 0 is the add tile, so item 2 is
    // books()[1]; on a pushed page item 0 is books()[0].
    static std::shared_ptr<BookCollectionViewCell> userPageTile(UserInfoViewController& page,
                                                                NSInteger item) {
        return std::dynamic_pointer_cast<BookCollectionViewCell>(
            userPageList(page)->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 1)));
    }
    std::shared_ptr<QVHint> userPageHint() const {
        // The hint hangs on the window, above the page, so searching the page's own view would
        // miss it.
        for (const auto& view : window_->subviews())
            if (auto hint = std::dynamic_pointer_cast<QVHint>(view)) return hint;
        return nullptr;
    }
    static bool userPageConfigSet(const char* key) {
        // Tells whether the key was ever stored, whatever its value.
        return SystemConfigManager::sharedManager()->getConfig(key).has_value();
    }
};

class UserPageOnEveryScreen : public UserInfoViewControllerTest, public PhoneScreenParam {
protected:
    void SetUp() override {
        // The screen is chosen before the base SetUp, so that what the base prepares is already
        // made for this phone.
        usePhoneScreen(GetParam());
        UserInfoViewControllerTest::SetUp();
    }
};

}  // namespace

TEST_F(UserInfoViewControllerTest, LaysOutTheHeaderAndTheTilesForEachKindOfPage) {
    // 375 * 0.5 - 5 is 182.5, so two tiles take 365 and leave 5 at each side of the screen.
    const CGFloat side = 375 * 0.5 - 5;
    struct Case {
        const char* name;
        bool own;  // the tab's own page, else pushed from a list
        const char* uid;
        bool settings;  // a settings button at the right of the bar
        // The height follows whose page it is, not how it was reached: 292 for lin in both rows,
        // 30 more for another user.
        CGFloat headerHeight;
        std::vector<std::string> tiles;  // "+" for the add tile
    } cases[] = {
        {"lin's own page", true, "1", true, 292, {"+", "山水之间", "夜读"}},
        {"lin reached from a list", false, "1", false, 292, {"山水之间", "夜读"}},
        {"Kestrel as lin sees him", false, "2", false, 322, {"路上"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, because the last check of the loop wants an exact number of
        // requests for that row alone.
        proxy_->clearSent();
        auto page = c.own ? openOwnPage() : openUserPage(userPageUser(c.uid, ""));
        // The own page sends nothing by itself, so waiting for a request there would run into the
        // timeout.
        if (!c.own) waitForUserPageReplies(*page, 1);
        // Being one's own page depends on the uid alone. The second row shows the difference from
        // the settings button, which lin's page reached from a list does not have.
        EXPECT_EQ(page->isMyself(), std::string(c.uid) == "1");
        EXPECT_EQ(page->navigationItem()->rightBarButtonItem() != nullptr, c.settings);
        EXPECT_EQ(page->navigationItem()->leftBarButtonItem() != nullptr, !c.own) << "back arrow";
        auto list = userPageList(*page);
        ASSERT_EQ(list->numberOfSections(), 2);
        ASSERT_EQ(list->numberOfItemsInSection(0), 1);
        ASSERT_EQ(list->numberOfItemsInSection(1), NSInteger(c.tiles.size()));
        const CGRect header =
            list->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0))->frame();
        EXPECT_EQ(header, CGRect::make(0, 0, 375, c.headerHeight));
        std::vector<std::string> tiles;
        for (NSInteger i = 0; i < NSInteger(c.tiles.size()); ++i) {
            auto tile = userPageTile(*page, i);
            ASSERT_NE(tile, nullptr);
            tiles.push_back(tile->isAddButtonCell ? "+" : tile->book()->bookName);
            const CGRect frame =
                list->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 1))
                    ->frame();
            // Two squares a row, 5 in from the sides, 5 under the header; a lone tile stands
            // in the middle of its row.
            const bool alone = i % 2 == 0 && i + 1 == NSInteger(c.tiles.size());
            // For lin's three tiles x is 5, then 187.5, then 96.25 for the lone third one, which
            // is (375 - 182.5) / 2.
            const CGFloat x = alone ? (375 - side) / 2 : i % 2 == 0 ? 5 : 5 + side;
            // The integer division i / 2 is the row. Lin's third tile has i = 2, so row 1, and
            // stands at y = 292 + 5 + 182.5 = 479.5.
            EXPECT_EQ(frame,
                      CGRect::make(x, c.headerHeight + 5 + side * CGFloat(i / 2), side, side));
            if (!tile->isAddButtonCell) {
                EXPECT_FALSE(tile->label_countInfo.lock()->isHidden());
                EXPECT_TRUE(tile->btn_checkMark.lock()->isHidden());
            }
        }
        EXPECT_EQ(tiles, c.tiles);
        // The own page never loads by itself.
        EXPECT_EQ(proxy_->sentTo("getuserinfoandbooklist").size(), c.own ? 0u : 1u);
    }
}

TEST_F(UserInfoViewControllerTest, AnotherUsersPageRefillsThePassedUserWhenTheReplyComes) {
    // Replies are held back so that the page can be examined while its request is under way.
    // Without this the reply could arrive before the first checks.
    proxy_->holdReplies(true);
    auto kestrel = userPageUser("2", "Kestrel");
    auto page = openUserPage(kestrel);
    ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getuserinfoandbooklist").size() == 1; }));
    // Before the reply: no tiles, the header shows the user as passed in, no following.
    auto list = userPageList(*page);
    EXPECT_EQ(list->numberOfItemsInSection(1), 0);
    EXPECT_EQ(page->title(), "Kestrel");
    ASSERT_NE(page->userInfoCell(), nullptr);
    // The header holds the very object the list passed in, which is why refilling that object is
    // enough to bring the header up to date.
    EXPECT_EQ(page->userInfoCell()->user(), kestrel);
    EXPECT_FALSE(followButtonOn(*page)) << "off while refreshing";
    const auto sent = proxy_->sentTo("getuserinfoandbooklist");
    EXPECT_EQ(sent[0].method, "GET");
    // The whole map is compared, so an additional field in the request fails the test too.
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"uid", "2"}, {"v", "2"}}));

    proxy_->holdReplies(false);
    waitForUserPageReplies(*page, 1);
    EXPECT_EQ(page->user(), kestrel) << "the same object";
    // The expected values are taken from the proxy's own answer for uid 2, so the test keeps
    // holding when the served counts or books change.
    const auto [served, servedBooks] = proxy_->userPage("2");
    EXPECT_EQ(kestrel->fansCount, served->fansCount);
    EXPECT_EQ(kestrel->followCount, served->followCount);
    EXPECT_EQ(kestrel->smallAvatarPath, served->smallAvatarPath);
    EXPECT_EQ(bookNames(page->books()), bookNames(servedBooks));
    EXPECT_EQ(userPageList(*page)->numberOfItemsInSection(1), NSInteger(servedBooks.size()));
    EXPECT_EQ(bookNames(AccountManager::sharedAccountManager()->myBooks()),
              (std::vector<std::string>{"山水之间", "夜读"}))
        << "another user's books stay out of the account";
}

TEST_F(UserInfoViewControllerTest, TheOwnPageRefillsAndSavesTheAccountsUserAndBooks) {
    auto account = AccountManager::sharedAccountManager();
    // A stale saved state: an old name and no books.
    me_->userName = "旧名";
    // Zeroed so that the later check for more than 0 can pass only through the reply.
    me_->fansCount = 0;
    // myBooks() hands out the account's own vector, so clearing it here empties what the page will
    // show.
    account->myBooks().clear();
    // The stale state is written to storage as well. Otherwise the check after the restart could
    // succeed on data saved before the test, without the refresh having saved anything.
    account->saveMyself();
    account->saveMyBooks();
    auto page = openOwnPage();
    EXPECT_EQ(page->title(), "旧名");
    EXPECT_EQ(userPageList(*page)->numberOfItemsInSection(1), 1) << "only the add tile";

    // The refresh goes through the control, as a user's pull would, while the failure test calls
    // onRefresh directly.
    page->refreshControl()->startRefresh();
    advance(1);  // the control's scroll, whose end runs the refresh
    waitForUserPageReplies(*page, 1);
    EXPECT_EQ(account->mySelf(), me_) << "refilled in place";
    EXPECT_EQ(me_->userName, "林间");
    EXPECT_EQ(page->title(), "林间");
    EXPECT_GT(me_->fansCount, 0);
    EXPECT_EQ(bookNames(account->myBooks()), (std::vector<std::string>{"山水之间", "夜读"}));
    EXPECT_EQ(userPageList(*page)->numberOfItemsInSection(1), 3);

    // Saved: a restarted app reads the new user and books.
    const int64_t fans = me_->fansCount;
    // The page is held here, by the window and by the navigation controller. All three let go
    // before the restart, so no screen of the first run lives on into the next one.
    page.reset();
    window_->setRootViewController(nullptr);
    navigation_.reset();
    device_.restart();
    // Asked for again after the restart instead of using the earlier pointer, so that the values
    // checked are those read back from storage.
    auto restarted = AccountManager::sharedAccountManager();
    ASSERT_NE(restarted->mySelf(), nullptr);
    EXPECT_EQ(restarted->mySelf()->userName, "林间");
    EXPECT_EQ(restarted->mySelf()->fansCount, fans);
    EXPECT_EQ(bookNames(restarted->myBooks()), (std::vector<std::string>{"山水之间", "夜读"}));
}

TEST_F(UserInfoViewControllerTest, AFailureOrAReplyWithoutAUserChangesNothing) {
    struct Case {
        const char* name;
        std::optional<DevServerProxy::Reply> reply;  // nullopt: refused with "查无此人"
        std::vector<std::string> notices;
    } cases[] = {
        {"refused", std::nullopt, {"查无此人"}},
        {"server error", DevServerProxy::Reply{500, "oops", "text/plain"}, {"sorry,请重试 :("}},
        {"no user",
         DevServerProxy::Reply::json(Value::dictionary(
             {{"booklist",
               Value::array({Value::dictionary({{"bookid", "9"}, {"bookname", "新"}})})}})),
         {}},
        {"empty", DevServerProxy::Reply::json(Value::emptyDictionary()), {}},
    };
    auto account = AccountManager::sharedAccountManager();
    auto page = openOwnPage();
    // A copy of the pointers, not of the books. The comparison at the end of each row therefore
    // also fails when the list is refilled with new objects of the same names.
    const std::vector<std::shared_ptr<Book>> before = account->myBooks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        advance(3);  // earlier notices gone
        // Each row waits for one request, so those of the row before must not count.
        proxy_->clearSent();
        // The name differs from the one the server holds, so an ordinary reply taken by mistake
        // would show up as a changed name.
        me_->userName = "林间的旧名";
        if (c.reply) {
            // The answer is set before the refresh starts, since the request leaves during
            // onRefresh or soon after it.
            proxy_->answerNext("getuserinfoandbooklist", *c.reply);
        } else {
            proxy_->refuseNext("getuserinfoandbooklist", "查无此人");
        }
        page->onRefresh();
        // Checked with no turn of the main loop in between: onRefresh itself turns the button off,
        // before any reply can come.
        EXPECT_FALSE(followButtonOn(*page));
        waitForUserPageReplies(*page, 1);
        EXPECT_EQ(notices(), c.notices);
        EXPECT_EQ(account->mySelf(), me_);
        EXPECT_EQ(me_->userName, "林间的旧名");
        // This matters most for the "no user" row, whose reply does carry a book. Without a user
        // the books must be left alone too.
        EXPECT_EQ(account->myBooks(), before);
    }
}

TEST_F(UserInfoViewControllerTest, TheOwnPageTakesItsFlagsInOrder) {
    auto account = AccountManager::sharedAccountManager();
    auto page = openOwnPage();
    auto list = userPageList(*page);
    ASSERT_EQ(list->numberOfItemsInSection(1), 3);
    // Shows the page again, as after a pushed screen was popped.
    auto appearAgain = [&] {
        // Pushing an empty screen and popping it makes the page appear again, which is when it
        // looks at its flags. No animation is used, so settle is enough.
        navigation_->pushViewController(std::make_shared<UIViewController>(), false);
        settle();
        navigation_->popViewControllerAnimated(false);
        settle();
        list->layoutIfNeeded();
    };
    // Changes the account's books without telling the page. The grid's count thus moves only when
    // the page reloads, which makes it a measure of reloads.
    auto addBook = [&](const std::string& id) {
        auto book = std::make_shared<Book>();
        book->bookId = id;
        book->bookName = "文集" + id;
        account->myBooks().push_back(book);
    };

    // Both card flags: one reload now, the second flag taken at the next appearance.
    GlobalToDo::addToDo(GlobalToDo::kDidAddCard, Value(1));
    GlobalToDo::addToDo(GlobalToDo::kReLoadUserCenter, Value(1));
    addBook("10");
    appearAgain();
    // The add tile and three books. If this appearance had spent both flags, book 11 would not
    // show at the next one and the count there would stay at 4.
    EXPECT_EQ(list->numberOfItemsInSection(1), 4);
    addBook("11");
    appearAgain();
    EXPECT_EQ(list->numberOfItemsInSection(1), 5);
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter).has_value());
    addBook("12");
    appearAgain();
    // The account now has five books, so a reload would have given 6 items.
    EXPECT_EQ(list->numberOfItemsInSection(1), 5) << "no flag, no reload";

    // The three header actions.
    auto cell = page->userInfoCell();
    ASSERT_NE(cell, nullptr);
    // An unusual number, so that finding it in the label proves the label was written anew and not
    // left from the first layout.
    me_->followCount = 4321;
    me_->userName = "林间新名";
    GlobalToDo::addToDo(GlobalToDo::kJustReloadFollowCnt, Value(1));
    GlobalToDo::addToDo(GlobalToDo::kJustReloadUserImageAndUserName, Value(1));
    GlobalToDo::addToDo(GlobalToDo::kUPPOA, Value(1));
    // One appearance takes all three of these flags, unlike the two card flags above, which need
    // two.
    appearAgain();
    EXPECT_NE(cell->label_Follow.lock()->text().find("4321"), std::string::npos);
    EXPECT_EQ(page->title(), "林间新名");
    ASSERT_NE(cell->plusOneLabel, nullptr);
    EXPECT_FALSE(cell->plusOneLabel->isHidden()) << "the plus-one rises";
    for (const char* key : {GlobalToDo::kJustReloadFollowCnt,
                            GlobalToDo::kJustReloadUserImageAndUserName, GlobalToDo::kUPPOA})
        EXPECT_FALSE(GlobalToDo::fetchToDo(key).has_value()) << key;

    // Another user's page leaves the flags alone.
    GlobalToDo::addToDo(GlobalToDo::kDidAddCard, Value(1));
    // The flag is set before this page is pushed, so the page's first appearance has the chance to
    // take it and must not.
    openUserPage(userPageUser("2", "Kestrel"));
    EXPECT_TRUE(GlobalToDo::fetchToDo(GlobalToDo::kDidAddCard).has_value());
}

TEST_F(UserInfoViewControllerTest, TheFollowHintShowsOnceOnAnotherUsersPage) {
    // Neither one's own page nor one's own user reached from a list shows it.
    openOwnPage();
    openUserPage(userPageUser("1", "林间"));
    EXPECT_EQ(userPageHint(), nullptr);
    EXPECT_FALSE(userPageConfigSet(SystemConfigManager::kHasShowHintFollowMe));

    openUserPage(userPageUser("2", "Kestrel"));
    auto hint = userPageHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->centerLabel->text(), "点击「+订阅」按钮可关注该作者");
    // Stored when the hint is shown, not when it is dismissed: the check stands before hide().
    EXPECT_TRUE(userPageConfigSet(SystemConfigManager::kHasShowHintFollowMe));
    hint->hide();
    advance(1);
    // The old hint has to be gone from the window first, or the searches below would find it and
    // take it for a new one.
    ASSERT_EQ(userPageHint(), nullptr);

    // Not again, in this run or the next.
    openUserPage(userPageUser("3", "南风"));
    EXPECT_EQ(userPageHint(), nullptr);
    // The restart shows that the flag was saved and not merely kept in memory. Lin signs in again
    // because the page needs an account to compare its user with.
    device_.restart();
    proxy_->signInAs("lin");
    openUserPage(userPageUser("2", "Kestrel"));
    EXPECT_EQ(userPageHint(), nullptr);
}

TEST_F(UserInfoViewControllerTest, TheEditDotShowsOnceAndTheSettingsButtonClearsIt) {
    auto page = openOwnPage();
    // The page makes a hub only when the dot is due. A cleared dot is a hub with count 0, and a
    // spent one is no hub at all.
    ASSERT_NE(page->hub(), nullptr);
    EXPECT_EQ(page->hub()->count(), 1u);
    EXPECT_FALSE(page->hub()->redCircle()->isHidden());
    EXPECT_TRUE(page->hub()->countLabel()->isHidden()) << "a plain dot";
    const CGFloat width = page->navigationItem()->rightBarButtonItem()->view()->frame().size.width;
    // The dot starts 14 in from the button's right edge and is 8 wide, which leaves 6 between the
    // two.
    EXPECT_EQ(page->hub()->redCircle()->frame(), CGRect::make(width - 14, 2, 8, 8));
    // Spent as soon as the dot is shown, before the button is tapped.
    EXPECT_TRUE(userPageConfigSet(SystemConfigManager::kHasShowDotEdit));
    page->onTapSetting();
    // The dot is cleared within the tap itself; only the pushed screen needs the time that
    // follows.
    EXPECT_EQ(page->hub()->count(), 0u);
    EXPECT_TRUE(page->hub()->redCircle()->isHidden());
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<SettingPageControllerViewController>(
        navigation_->topViewController()))
        << "the settings screen is pushed";

    // Spent: another own page shows no dot.
    EXPECT_EQ(openOwnPage()->hub(), nullptr);
}

TEST_F(UserInfoViewControllerTest, TheFirstPageShownSpendsTheEditDot) {
    // Kestrel's page shows no settings button, yet its opening stores the flag. Lin's page opened
    // afterwards then has no dot to show.
    openUserPage(userPageUser("2", "Kestrel"));
    EXPECT_TRUE(userPageConfigSet(SystemConfigManager::kHasShowDotEdit));
    EXPECT_EQ(openOwnPage()->hub(), nullptr);
}

TEST_F(UserInfoViewControllerTest, OpensFollowerListsCardListsAndBooks) {
    auto main = MainViewController::mainController();
    struct Case {
        const char* name;
        bool own;
        std::function<void(UserInfoViewController&)> tap;
        // Gets the screen on top after the tap and the page it was tapped on, so that a row can
        // compare the objects handed from one to the other.
        std::function<void(UIViewController&, UserInfoViewController&)> check;
    } cases[] = {
        {"readers", false, [](auto& p) { p.onTapFans(); },
         [](UIViewController& top, UserInfoViewController& p) {
             // The cast to a reference throws std::bad_cast when another kind of screen was
             // pushed, and the test fails there.
             auto& list = dynamic_cast<FollowerPageController&>(top);
             EXPECT_EQ(list.function, FollowerPageController::kFunctionReaders);
             EXPECT_EQ(list.user, p.user());
             EXPECT_EQ(list.title(), "读者");
         }},
        {"subscriptions", false, [](auto& p) { p.onTapSubsription(); },
         [](UIViewController& top, UserInfoViewController& p) {
             auto& list = dynamic_cast<FollowerPageController&>(top);
             EXPECT_EQ(list.function, FollowerPageController::kFunctionWriters);
             EXPECT_EQ(list.user, p.user());
             EXPECT_EQ(list.title(), "订阅");
         }},
        {"the own comments", true, [](auto& p) { p.onTapMyComment(); },
         [this](UIViewController& top, UserInfoViewController&) {
             auto& comments = dynamic_cast<CommentViewController&>(top);
             EXPECT_TRUE(comments.isMyComment);
             // Opened to refresh: the own comments are asked for at its first appearance.
             EXPECT_TRUE(waitFor([&] { return !proxy_->sentTo("getcommentbyuser").empty(); }));
         }},
        {"another user's cards", false, [](auto& p) { p.onTapZiju(); },
         [](UIViewController& top, UserInfoViewController& p) {
             auto& list = dynamic_cast<TagTextCardListViewController&>(top);
             EXPECT_EQ(list.user, p.user());
             EXPECT_FALSE(list.isInMyBook);
         }},
        {"the own cards", true, [](auto& p) { p.onTapZiju(); },
         [](UIViewController& top, UserInfoViewController& p) {
             auto& list = dynamic_cast<TagTextCardListViewController&>(top);
             EXPECT_EQ(list.user, p.user());
             EXPECT_TRUE(list.isInMyBook);
         }},
        {"another user's book", false, [](auto& p) { p.onTapCell(*userPageTile(p, 0)); },
         [](UIViewController& top, UserInfoViewController& p) {
             auto& list = dynamic_cast<TagTextCardListViewController&>(top);
             EXPECT_EQ(list.book, p.books()[0]);
             EXPECT_FALSE(list.isInMyBook);
             EXPECT_EQ(list.rightBarButtonFunction(), 0);
             EXPECT_FALSE(list.shouldCheckShowHint);
             // The page remembers which tile was tapped, by its place in the grid and not by the
             // book's index.
             EXPECT_EQ(p.indexPath(), NSIndexPath::indexPathForItem(0, 1));
         }},
        {"an own book", true, [](auto& p) { p.onTapCell(*userPageTile(p, 2)); },
         [](UIViewController& top, UserInfoViewController& p) {
             auto& list = dynamic_cast<TagTextCardListViewController&>(top);
             EXPECT_EQ(list.book->bookName, "夜读");
             // Item 2 was tapped and book 1 opens, because the add tile takes item 0.
             EXPECT_EQ(list.book, p.books()[1]);
             EXPECT_TRUE(list.isInMyBook);
             EXPECT_EQ(list.rightBarButtonFunction(), 1);
             EXPECT_TRUE(list.shouldCheckShowHint);
             EXPECT_EQ(p.indexPath(), NSIndexPath::indexPathForItem(2, 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the stack of the row before, so the top screen checked below can only come from
        // this row's tap.
        navigation_.reset();
        auto page = c.own ? openOwnPage() : openUserPage(userPageUser("2", "Kestrel"));
        // Nothing clears the sent requests between rows, so the total is simply passed back in.
        // That part of the wait holds at once, and the follow button's return does the real
        // waiting.
        if (!c.own) waitForUserPageReplies(*page, proxy_->sentTo("getuserinfoandbooklist").size());
        // Shown first, so that finding it hidden after the tap proves that opening the screen hid
        // it.
        main->hideTabBar(false);
        c.tap(*page);
        advance(1);
        auto top = navigation_->topViewController();
        // Makes sure that something was pushed before the row's check casts the top screen.
        ASSERT_NE(top, page);
        c.check(*top, *page);
        EXPECT_TRUE(main->tabBar()->isHidden());
    }

    // The add tile opens the new-book panel over the window and pushes nothing.
    auto page = openOwnPage();
    auto addTile = userPageTile(*page, 0);
    ASSERT_TRUE(addTile->isAddButtonCell);
    page->onTapCell(*addTile);
    advance(1);
    EXPECT_EQ(navigation_->topViewController(), page);
    std::shared_ptr<NewBookView> panel;
    for (const auto& view : window_->subviews())
        if (auto found = std::dynamic_pointer_cast<NewBookView>(view)) panel = found;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frame(), page->view()->bounds());
    // The page has several base classes, so its delegate part may lie at another address than the
    // page itself. The cast compares like with like.
    EXPECT_EQ(panel->delegate().get(), static_cast<NewBookViewDelegate*>(page.get()));
    panel->removeFromSuperview();
}

// A book made through the add tile shows at once in the grid and in the header's book count.
TEST_F(UserInfoViewControllerTest, ABookMadeThroughTheAddTileCountsInTheHeader) {
    auto page = openOwnPage();
    auto bookCount = [&] {
        // Lays out the list first, so that a reload still waiting for layout reaches the header
        // before its label is read.
        userPageList(*page);
        auto label = page->userInfoCell()->label_bookCount.lock();
        return label ? label->text() : std::string();
    };
    // The add tile is not a book: the grid has three items here and the header says 2.
    ASSERT_EQ(bookCount(), "2");
    auto addTile = userPageTile(*page, 0);
    ASSERT_TRUE(addTile && addTile->isAddButtonCell);
    page->onTapCell(*addTile);
    advance(1);
    std::shared_ptr<NewBookView> panel;
    for (const auto& view : window_->subviews())
        if (auto found = std::dynamic_pointer_cast<NewBookView>(view)) panel = found;
    ASSERT_NE(panel, nullptr);
    panel->tfield_bookName.lock()->setText("行旅");
    panel->onTapDoneButton();
    // The name goes to the server first. The book joins the account's list only when the reply is
    // handled, which the next wait covers.
    ASSERT_TRUE(proxy_->waitForSent(1));
    auto account = AccountManager::sharedAccountManager();
    ASSERT_TRUE(waitFor([&] { return account->myBooks().size() == 3; }));
    advance(1);  // the panel's fade
    EXPECT_EQ(panel->superview(), nullptr);
    // No screen was pushed or popped, so the page did not appear again. The grid and the header
    // have to follow the new book without that.
    EXPECT_EQ(userPageList(*page)->numberOfItemsInSection(1), 4) << "the add tile and three books";
    EXPECT_EQ(bookCount(), "3");
    writePicture(*window_->renderImage(), "UserPageOwn-after-new-book.png");
}

TEST_F(UserInfoViewControllerTest, PicturesOfLinsPageAndKestrelsWithTheFollowHint) {
    auto downloader = WIWebImageDownloader::sharedDownloader();
    auto render = [&](const char* name) {
        clock_.advanceBy(1);
        // Pictures still loading would make the rendered image depend on timing, so the downloads
        // must be finished first.
        EXPECT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
        advance(1);
        auto image = window_->renderImage();
        EXPECT_EQ(image->scale(), 2);
        // Sizes are in points: at scale 2 the picture is 750 by 1334 pixels.
        EXPECT_EQ(image->size(), CGSize::make(375, 667));
        writePicture(*image, name);
    };
    auto own = openOwnPage();
    own->refreshControl()->startRefresh();
    advance(1);
    waitForUserPageReplies(*own, 1);
    render("UserPageOwn.png");

    auto kestrel = openUserPage(userPageUser("2", "Kestrel"));
    // The second request in all, after the refresh of lin's page above.
    waitForUserPageReplies(*kestrel, 2);
    // The picture is meant to include the hint, so the test stops here if it is not on the window.
    ASSERT_NE(userPageHint(), nullptr);
    render("UserPageKestrelWithHint.png");
}

// Lin's own page and Kestrel's: the counts under the avatar stand either side of their
// separator in the middle, and the header and the tiles fit the screen's width.
TEST_P(UserPageOnEveryScreen, TheHeaderAndTheTilesFitTheScreen) {
    const PhoneScreen& phone = GetParam();
    auto downloader = WIWebImageDownloader::sharedDownloader();
    auto check = [&](UserInfoViewController& page, const char* picture) {
        clock_.advanceBy(1);
        EXPECT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
        advance(1);
        writePicture(*window_->renderImage(), phonePictureName(picture, phone));
        auto header = page.userInfoCell();
        ASSERT_TRUE(header);
        auto box = [](const std::weak_ptr<UIView>& view) {
            auto v = view.lock();
            // Converting to no view gives window coordinates, which makes boxes from different
            // parents comparable. A view that is gone gives an empty box at the origin.
            return v ? v->convertRectToView(v->bounds(), nullptr) : CGRectZero;
        };
        const CGRect fans = box(header->fansView), split = box(header->followCountSplitView),
                     follows = box(header->followView);
        EXPECT_LE(fans.maxX(), split.minX()) << "the readers' count left of the separator";
        EXPECT_LE(split.maxX(), follows.minX()) << "the subscriptions right of it";
        // One point of tolerance leaves room for rounding on screens whose width does not halve
        // evenly.
        EXPECT_NEAR(split.midX(), phone.width / 2, 1) << "the separator in the middle";
        // The numbers read toward the separator: the readers' ends at its label's right edge,
        // the subscriptions' starts at its label's left edge; both show whole.
        auto fansNumber = header->label_fans.lock(), followNumber = header->label_Follow.lock();
        const CGRect fansBox = box(fansNumber), followBox = box(followNumber);
        EXPECT_GE(fansBox.maxX() - fansNumber->intrinsicContentSize().width, 0);
        EXPECT_LE(followBox.minX() + followNumber->intrinsicContentSize().width, phone.width);
        auto list = userPageList(page);
        for (NSInteger item = 0; item < list->numberOfItemsInSection(1); ++item) {
            auto tile = list->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 1));
            // Tiles scrolled out of sight have no cell, so just the visible ones are measured.
            if (!tile) continue;
            const CGRect frame = tile->frame();
            EXPECT_GE(frame.minX(), 0);
            EXPECT_LE(frame.maxX(), phone.width);
        }
    };
    auto own = openOwnPage();
    own->refreshControl()->startRefresh();
    advance(1);
    waitForUserPageReplies(*own, 1);
    check(*own, "UserPageOwn");
    auto kestrel = openUserPage(userPageUser("2", "Kestrel"));
    waitForUserPageReplies(*kestrel, 2);
    // Hidden so that the picture shows the header without it. The hint shows only once, so its
    // absence is accepted here.
    if (auto hint = userPageHint()) hint->hide();
    check(*kestrel, "UserPageKestrel");
}

// Runs the layout test once for each entry of kPhoneScreens, with phoneScreenName giving each run
// its name.
INSTANTIATE_TEST_SUITE_P(Phones, UserPageOnEveryScreen, kPhoneScreens, phoneScreenName);
