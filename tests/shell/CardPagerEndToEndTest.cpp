// The card pager driven by the headless runner against the local server, opened on a card
// further along the home feed: a sheet, a push and a pop over it, and the taps after them.
// Its pages rest at multiples of the page width, where paging puts them, so every touch
// lift leaves the page where it was and a tap lands on the control drawn under it. Each step
// leaves a picture (pictures/card-pager/NN-step.png).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "shell/ScreenQuery.h"
#include "tests/shell/AppOnDevServerTest.h"
#include "ui/RotatedTableView.h"

namespace {

// The pager's table on screen (turned, paging sideways), or nullptr.
std::shared_ptr<RotatedTableView> pagerTableOnScreen() {
    std::function<std::shared_ptr<RotatedTableView>(const std::shared_ptr<UIView>&)> find =
        [&](const std::shared_ptr<UIView>& view) -> std::shared_ptr<RotatedTableView> {
        if (view->isHidden()) return nullptr;
        if (auto table = std::dynamic_pointer_cast<RotatedTableView>(view)) return table;
        for (const auto& subview : view->subviews())
            if (auto found = find(subview)) return found;
        return nullptr;
    };
    for (const auto& window : UIWindow::allWindows())
        if (auto found = find(window)) return found;
    return nullptr;
}

}  // namespace

class CardPagerEndToEndTest : public AppOnDevServerTest {
protected:
    void SetUp() override {
        AppOnDevServerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(server_->signInAs("lin"));
        launchApp(pictureFolder() / "card-pager");
    }

    // The pager shows one whole page: its offset is where that page starts, at a multiple
    // of the page width (where paging rests), so nothing of the pages beside it shows.
    void expectWholePage(const char* after) {
        SCOPED_TRACE(after);
        auto table = pagerTableOnScreen();
        ASSERT_TRUE(table);
        const double width = UIScreen::mainScreen()->bounds().size.width;
        const double offset = table->contentOffset().y;
        const auto rows = table->indexPathsForVisibleRows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.size(), 1u) << "a page beside the current one shows";
        EXPECT_EQ(table->rectForRowAtIndexPath(rows.front()).origin.y, offset);
        EXPECT_EQ(std::fmod(offset, width), 0) << "offset " << offset;
        EXPECT_EQ(offset, rows.front().row() * width);
    }
};

TEST_F(CardPagerEndToEndTest, APageFurtherAlongStaysWholeThroughASheetAPushAndAPop) {
    ASSERT_NO_FATAL_FAILURE(step("feed", {"wait-for \"「右划刷新」\" 10", "drag 40 360 340 360 0.4",
                                          "wait-for \"落霞与孤鹜齐飞，秋水共长天一色。\" 10",
                                          "wait-for 2", "drag 300 360 60 360 0.3", "wait-for 2",
                                          "drag 300 360 60 360 0.3", "wait-for 2"}));
    ASSERT_NO_FATAL_FAILURE(
        step("opened", {"tap 187 360", "wait-for 2", "tap 知道了", "wait-for 1"}));
    auto table = pagerTableOnScreen();
    ASSERT_TRUE(table);
    ASSERT_FALSE(table->indexPathsForVisibleRows().empty());
    const NSInteger opened = table->indexPathsForVisibleRows().front().row();
    EXPECT_GE(opened, 2) << "the card opened lies further along the feed";
    expectWholePage("opened");

    ASSERT_NO_FATAL_FAILURE(step("sheet", {"tap 355 645", "wait-for 1", "expect 取消"}));
    ASSERT_NO_FATAL_FAILURE(step("sheet-cancelled", {"tap 取消", "wait-for 1", "expect-not 取消"}));
    expectWholePage("the sheet");
    ASSERT_NO_FATAL_FAILURE(step("comments", {"tap 270 645", "wait-for 2", "expect 写下感悟"}));
    ASSERT_NO_FATAL_FAILURE(step("back-from-comments", {"tap 12 22", "wait-for 2"}));
    ASSERT_TRUE(pagerTableOnScreen());
    expectWholePage("the comments' push and pop");
    EXPECT_EQ(pagerTableOnScreen()->indexPathsForVisibleRows().front().row(), opened);

    // "…" at the bar's right end opens the sheet again; the heart beside it stays untouched.
    server_->clearSent();
    ASSERT_NO_FATAL_FAILURE(step("sheet-again", {"tap 355 645", "wait-for 1", "expect 取消"}));
    EXPECT_TRUE(server_->sentTo("newlike").empty());
    ASSERT_NO_FATAL_FAILURE(step("sheet-again-cancelled", {"tap 取消", "wait-for 1"}));
    expectWholePage("the second sheet");
    EXPECT_TRUE(reports_.empty()) << reports_;
}
