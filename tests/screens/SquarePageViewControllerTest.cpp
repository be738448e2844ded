// Groups: the group rows (labels and heights with the server's categories and with none);
// opening a group (the card list's title and list); search (focus, cancel and search switch
// the modes; results in user rows; nobody empties the list; focusing again shows the last
// results without a request; a failed search keeps mode and list); pictures of the groups
// and of the results.
#include <gtest/gtest.h>

#include "app/CMDManager.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "cards/CategoryTableViewCell.h"
#include "cards/FollowerCell.h"
#include "cards/SearchBoxTableViewCell.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"
#include "screens/SquarePageViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVCircleLoadFullScreenView.h"

namespace {

// Each test starts with the square page as the root screen, five categories loaded and the request
// record emptied. Tests then act through touches, typed keys or control events, let time pass with
// advance or waitFor, and read the outcome back from table_, square_ and proxy_. Section 0 of the
// table holds the search box and section 1 the rows that change with the mode, which is why the
// helpers read section 1 alone.
class SquarePageViewControllerTest : public ListScreenTest {
protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        // A fatal assertion in the base SetUp ends only that function, so without this check the
        // lines below would run on a half-built environment.
        if (HasFatalFailure()) return;
        // The categories come before the page is made, since the tests expect their rows without
        // reloading the table.
        useServerCategories();
        square_ = std::make_shared<SquarePageViewController>();
        showRoot(square_);
        advance(0.5);
        // The page hands out its table as a weak pointer; locking it here keeps the table alive
        // for the whole test.
        table_ = square_->mainTableView.lock();
        ASSERT_NE(table_, nullptr);
        // Requests made while the page opened are dropped, so counts and index 0 of sentTo refer
        // to what the test itself caused.
        proxy_->clearSent();
    }

    // The server's switches: "文字", "语录", "歌词", "电影" and the commercial "Brindel 书店".
    void useServerCategories() {
        auto categories = TextCategoryManager::sharedTextCategoryManager();
        CMDManager::sharedManager()->refreshFromServer();
        ASSERT_TRUE(waitFor([&] { return categories->categories().size() == 5; }));
    }
    // Reads the group labels from the cells themselves. A row without a CategoryTableViewCell
    // yields "(no cell)" in its place, so the comparison shows which row is wrong and no null is
    // dereferenced.
    std::vector<std::string> squareLabels() {
        std::vector<std::string> labels;
        table_->layoutIfNeeded();
        for (NSInteger row = 0; row < table_->numberOfRowsInSection(1); ++row) {
            // A table has cells only for rows in view, so each row is brought on screen first,
            // without animation so that the next line can already find its cell.
            table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row, 1),
                                           UITableViewScrollPositionNone, false);
            auto cell = std::dynamic_pointer_cast<CategoryTableViewCell>(
                table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 1)));
            auto label = cell ? cell->centerLabel.lock() : nullptr;
            labels.push_back(label ? label->text() : "(no cell)");
        }
        return labels;
    }
    // The counterpart for search mode: user names from the FollowerCell rows. It doesn't scroll,
    // so it suits short result lists; a row out of view would read "(no cell)".
    std::vector<std::string> squareUserRows() {
        std::vector<std::string> names;
        table_->layoutIfNeeded();
        for (NSInteger row = 0; row < table_->numberOfRowsInSection(1); ++row) {
            auto cell = std::dynamic_pointer_cast<FollowerCell>(
                table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 1)));
            auto label = cell ? cell->userNameLabel.lock() : nullptr;
            names.push_back(label ? label->text() : "(no cell)");
        }
        return names;
    }
    std::shared_ptr<UITextField> searchField() {
        auto cell = square_->searchCell();
        return cell ? cell->textField : nullptr;
    }
    // Taps the search field, which starts editing.
    void focusSearch() {
        auto field = searchField();
        ASSERT_NE(field, nullptr);
        // Converting to a null view gives window coordinates, so the tap lands on the field
        // wherever the table has placed it.
        const CGRect frame = field->convertRectToView(field->bounds(), nullptr);
        driver_.tap(CGPoint{frame.midX(), frame.midY()});
        advance(0.5);
    }
    // Types the query into the focused field and presses the search key.
    void searchFor(const std::string& query) {
        // Typing goes to whichever field has the focus, so focusSearch has to come first. The
        // reply arrives later, and callers wait for it themselves.
        ASSERT_TRUE(KeyboardDriver::typeText(query));
        ASSERT_TRUE(KeyboardDriver::pressReturn());
    }
    // Sends the button's event directly instead of touching the screen; the search cell must exist
    // at this point.
    void tapCancel() {
        auto button = square_->searchCell()->cancelButton;
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        advance(0.5);
    }

    std::shared_ptr<SquarePageViewController> square_;
    std::shared_ptr<UITableView> table_;
    TouchDriver driver_;
};

}  // namespace

TEST_F(SquarePageViewControllerTest, GroupRowsShowAllOriginalAndEachCategory) {
    EXPECT_EQ(square_->title(), "广场");
    EXPECT_EQ(table_->numberOfSections(), 2);
    // Two fixed rows come before the categories, so five categories make seven rows and category i
    // stands in row i + 2.
    EXPECT_EQ(squareLabels(),
              (std::vector<std::string>{"「 所有 」", "「 原创 」", "「 文字 」", "「 语录 」",
                                        "「 歌词 」", "「 电影 」", "「 Brindel 书店 」"}));
    EXPECT_DOUBLE_EQ(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height,
                     SearchBoxTableViewCell::cellHeight());
    // Row 3 is a category row: 335 * 9 / 16.0 = 188.4375. The 16.0 keeps the fraction, which
    // integer division would cut to 188.
    EXPECT_DOUBLE_EQ(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 1)).size.height,
                     (375 - 40) * 9 / 16.0);

    // The server took the categories away: all cards and original cards stay.
    CMDManager::sharedManager()->updateWithDic(
        Value::dictionary({{"CMD_VeskTag", Value::emptyArray()}}));
    // The manager takes up the changed switches here, and the table asks for its rows again only
    // on reloadData.
    TextCategoryManager::sharedTextCategoryManager()->getNewestCategories();
    table_->reloadData();
    EXPECT_EQ(squareLabels(), (std::vector<std::string>{"「 所有 」", "「 原创 」"}));
}

TEST_F(SquarePageViewControllerTest, AGroupOpensItsCardListTitledInCornerBrackets) {
    // Rows count the two fixed ones: row 4 is the third category, row 6 the fifth. The two kinds
    // of category differ in endpoint and in the name of the field that carries their number.
    struct Case {
        const char* name;
        NSInteger row;
        const char* title;
        const char* endpoint;
        std::map<std::string, std::string> fields;
    } cases[] = {
        {"all cards", 0, "『所有』", "getalltextcard", {{"v", "2"}}},
        {"original cards", 1, "『原创』", "getoriginaltextcard", {{"v", "2"}}},
        {"a public category",
         4,
         "『歌词』",
         "getalltextcard",
         {{"category", "2.000000"}, {"v", "2"}}},
        {"a commercial tag",
         6,
         "『Brindel 书店』",
         "getcommercialtagtextcarad",
         {{"commercialtag", "5.000000"}, {"v", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases use "getalltextcard", so without clearing, index 0 below would still be the
        // request of the first case.
        proxy_->clearSent();
        // The middle position brings the whole row into view, so the centre of its cell can be
        // tapped even for the last rows.
        table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(c.row, 1),
                                       UITableViewScrollPositionMiddle, false);
        settle();
        auto cell = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(c.row, 1));
        ASSERT_NE(cell, nullptr);
        const CGRect frame = cell->convertRectToView(cell->bounds(), nullptr);
        driver_.tap(CGPoint{frame.midX(), frame.midY()});
        advance(1);
        auto list = std::dynamic_pointer_cast<TagTextCardListViewController>(
            navigation_->topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->title(), c.title);
        ASSERT_TRUE(waitFor([&] { return !proxy_->sentTo(c.endpoint).empty(); }));
        // The whole map is compared, so an additional field fails the test just as a missing one
        // does.
        EXPECT_EQ(proxy_->sentTo(c.endpoint)[0].fields, c.fields);
        // Waiting for the cards means the reply has been handled before the list is left and the
        // next case begins.
        ASSERT_TRUE(waitFor([&] { return !list->textCardList().empty(); }));
        navigation_->popViewControllerAnimated(false);
        advance(1.5);
    }
}

TEST_F(SquarePageViewControllerTest, FocusCancelAndSearchSwitchTheModes) {
    focusSearch();
    EXPECT_EQ(square_->pageMode(), SquarePageViewController::kModeSearch);
    EXPECT_EQ(table_->numberOfRowsInSection(1), 0);  // no search yet
    tapCancel();
    EXPECT_EQ(square_->pageMode(), SquarePageViewController::kModeGroups);
    // The two fixed rows and the five categories are back.
    EXPECT_EQ(table_->numberOfRowsInSection(1), 7);

    // "u" with the query as typed (trimmed); the users found in user rows, 60 high.
    focusSearch();
    searchFor("  南  ");
    ASSERT_TRUE(waitFor([&] { return !square_->userList().empty(); }));
    advance(0.5);
    // Asserted rather than expected, because the next lines index the first request.
    ASSERT_EQ(proxy_->sentTo("search").size(), 1u);
    EXPECT_EQ(proxy_->sentTo("search")[0].method, "GET");
    EXPECT_EQ(proxy_->sentTo("search")[0].fields,
              (std::map<std::string, std::string>{{"u", "南"}, {"v", "2"}}));
    EXPECT_EQ(squareUserRows(), (std::vector<std::string>{"南风"}));
    EXPECT_DOUBLE_EQ(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)).size.height,
                     60);
    EXPECT_FALSE(searchField()->isFirstResponder());  // the keyboard went away
    EXPECT_EQ(square_->pageMode(), SquarePageViewController::kModeSearch);

    // Back to the groups and into the field again: the last results at once, no request.
    tapCancel();
    EXPECT_EQ(square_->pageMode(), SquarePageViewController::kModeGroups);
    focusSearch();
    EXPECT_EQ(squareUserRows(), (std::vector<std::string>{"南风"}));
    // Nothing clears the record during this test, so a count still at 1 proves that focusing sent
    // no second search.
    EXPECT_EQ(proxy_->sentTo("search").size(), 1u);

    // Nobody by that name: the list empties.
    searchFor("没有这个人");
    // The list still holds the earlier result here, so its becoming empty can only come from the
    // new search.
    ASSERT_TRUE(waitFor([&] { return square_->userList().empty(); }));
    advance(0.5);
    EXPECT_EQ(table_->numberOfRowsInSection(1), 0);
    EXPECT_EQ(square_->pageMode(), SquarePageViewController::kModeSearch);
}

TEST_F(SquarePageViewControllerTest, AFailedSearchKeepsModeAndList) {
    focusSearch();
    searchFor("Kes");
    // One successful search first, so that there is a list for the failures to leave alone.
    ASSERT_TRUE(waitFor([&] { return square_->userList().size() == 1; }));
    advance(0.5);

    // Both replies have status 400. The first carries an errormsg, which is shown as it is; the
    // second has no readable message, so the fixed text appears.
    struct Case {
        const char* name;
        DevServerProxy::Reply reply;
        const char* text;
    } cases[] = {
        {"refused with a message",
         DevServerProxy::Reply::json(Value::dictionary({{"errormsg", "搜索太频繁"}}), 400),
         "搜索太频繁"},
        {"not JSON",
         DevServerProxy::Reply{.status = 400, .body = "<html>", .contentType = "text/html"},
         "sorry,请重试 :("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focusSearch();
        // Set before the search key is pressed, since it applies to the next request to that
        // endpoint.
        proxy_->answerNext("search", c.reply);
        searchFor("南");
        ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
        EXPECT_EQ(notices().back(), c.text);
        EXPECT_EQ(square_->pageMode(), SquarePageViewController::kModeSearch);
        // A successful search for "南" would show "南风", so "Kestrel" proves that the old rows
        // stayed.
        EXPECT_EQ(squareUserRows(), (std::vector<std::string>{"Kestrel"}));
        EXPECT_EQ(QVCircleLoadFullScreenView::sharedView()->superview(), nullptr);  // hidden
        advance(2.5);
        KeyboardDriver::pressDelete(1);
    }
}

TEST_F(SquarePageViewControllerTest, PicturesOfTheGroupsAndOfTheResults) {
    advance(0.5);
    writePicture(*window_->renderImage(), "SquarePageViewController-groups.png");

    focusSearch();
    searchFor("r");  // Kestrel, Orion
    ASSERT_TRUE(waitFor([&] { return square_->userList().size() == 2; }));
    // Avatars arrive after the rows. Each poll lays the table out again, and a missing cell or
    // image means another try, so the picture isn't taken with empty avatars.
    ASSERT_TRUE(waitFor([&] {
        table_->layoutIfNeeded();
        for (NSInteger row = 0; row < 2; ++row) {
            auto cell = std::dynamic_pointer_cast<FollowerCell>(
                table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 1)));
            auto avatar = cell ? cell->avatarImageView.lock() : nullptr;
            if (!avatar || !avatar->image()) return false;
        }
        return true;
    }));
    advance(0.5);
    writePicture(*window_->renderImage(), "SquarePageViewController-search-results.png");
}

TEST_F(SquarePageViewControllerTest, AUserFoundOpensTheUserPage) {
    focusSearch();
    searchFor("Kes");
    ASSERT_TRUE(waitFor([&] { return square_->userList().size() == 1; }));
    advance(0.5);
    auto row = std::dynamic_pointer_cast<FollowerCell>(
        table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)));
    ASSERT_NE(row, nullptr);
    // Leaves out the search requests, so that what is recorded from here on comes from opening the
    // user page.
    proxy_->clearSent();
    // Calls the page's tap handler with the cell itself; no touch is involved.
    square_->onTapCell(*row);
    advance(1);
    auto page = std::dynamic_pointer_cast<UserInfoViewController>(navigation_->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->user(), square_->userList()[0]);
    ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getuserinfoandbooklist").size() == 1; }));
    // The uid sent has to be that of the user found; at() throws when the field is missing, which
    // also fails the test.
    EXPECT_EQ(proxy_->sentTo("getuserinfoandbooklist")[0].fields.at("uid"), "2");
}
