// Groups: the query (trimmed, 100 units whole, 101 cut to 99, a pair across the cut left
// out); the search key (blank: no search and a cancel); "取消" (one onLoseFocus); the end
// of editing (blank cancels, text keeps the button); the button's slides (two begins, one
// slide; a begin during the slide-out); frames on a 375-point screen.
#include <gtest/gtest.h>

#include "cards/SearchBoxTableViewCell.h"
#include "platform/foundation/NSString.h"
#include "platform/uikit/KeyboardDriver.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"

namespace {

class SearchEvents : public SearchCellDelegate {
public:
    void onFocus() override { heard.push_back("focus"); }
    void onLoseFocus() override { heard.push_back("lose"); }
    void onSearch(const std::string& query) override { heard.push_back("search:" + query); }
    std::vector<std::string> heard;
};

class SearchBoxTableViewCellTest : public CardViewTest {
protected:
    void SetUp() override {
        CardViewTest::SetUp();
        cell_ = cards_test::loadCell<SearchBoxTableViewCell>(
            SearchBoxTableViewCell::nib(), *window_, CGRect::make(0, 20, 375, 55));
        ASSERT_TRUE(cell_);
        events_ = std::make_shared<SearchEvents>();
        cell_->setDelegate(events_);
    }
    void beginEditing() {
        cards_test::tapOn(window_, *cell_->textField);
        clock_.advanceBy(1);
    }
    std::shared_ptr<SearchBoxTableViewCell> cell_;
    std::shared_ptr<SearchEvents> events_;
};

std::string searchRepeat(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

}  // namespace

TEST_F(SearchBoxTableViewCellTest, TheQueryIsTrimmedAndCutAtACodePoint) {
    const std::string pair = "😀";  // two UTF-16 units
    struct Case {
        const char* name;
        std::string text;
        std::string query;
    };
    const Case cases[] = {
        {"blanks and new lines", " \n\t ", ""},
        {"trimmed", "  林间 \n", "林间"},
        {"100 units whole", searchRepeat("a", 100), searchRepeat("a", 100)},
        {"101 units cut to 99", searchRepeat("b", 101), searchRepeat("b", 99)},
        {"a pair across the cut left out", searchRepeat("c", 98) + pair + "dd",
         searchRepeat("c", 98)},
        {"a pair before the cut kept", searchRepeat("c", 97) + pair + "dd",
         searchRepeat("c", 97) + pair},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string query = SearchBoxTableViewCell::searchQuery(c.text);
        EXPECT_EQ(query, c.query);
        EXPECT_TRUE(NSString::isValidUTF8(query));
    }
}

TEST_F(SearchBoxTableViewCellTest, TheSearchKeySearchesOrCancelsABlankField) {
    beginEditing();
    EXPECT_FALSE(cell_->cancelButton->isHidden());
    ASSERT_TRUE(KeyboardDriver::typeText("  林间 "));
    ASSERT_TRUE(KeyboardDriver::pressReturn());
    clock_.advanceBy(1);
    // With text: the search, and the button stays.
    EXPECT_EQ(events_->heard, (std::vector<std::string>{"focus", "search:林间"}));
    EXPECT_FALSE(cell_->cancelButton->isHidden());

    events_->heard.clear();
    cell_->textField->setText("   ");
    beginEditing();
    ASSERT_TRUE(KeyboardDriver::pressReturn());
    clock_.advanceBy(1);
    // Blank: no search; the end of editing acts as "取消".
    EXPECT_EQ(events_->heard, (std::vector<std::string>{"focus", "lose"}));
    EXPECT_TRUE(cell_->cancelButton->isHidden());
    EXPECT_EQ(cell_->textField->frame().size.width, 335);
}

TEST_F(SearchBoxTableViewCellTest, CancelReportsOnceAndSlidesTheButtonOut) {
    beginEditing();
    beginEditing();  // a second begin slides nothing more
    EXPECT_EQ(cell_->textField->frame(), CGRect::make(20, 20, 335 - 46, 30));
    EXPECT_EQ(cell_->cancelButton->frame(), CGRect::make(20 + 335 - 46, 20, 46, 30));
    ASSERT_TRUE(KeyboardDriver::typeText("林"));
    cards_test::tapOn(window_, *cell_->cancelButton);
    clock_.advanceBy(1);
    EXPECT_EQ(events_->heard, (std::vector<std::string>{"focus", "lose"}));
    EXPECT_TRUE(cell_->cancelButton->isHidden());
    EXPECT_FALSE(cell_->textField->isFirstResponder());
    EXPECT_EQ(cell_->textField->frame(), CGRect::make(20, 20, 335, 30));
}

TEST_F(SearchBoxTableViewCellTest, EndingWithTextKeepsTheSearch) {
    beginEditing();
    ASSERT_TRUE(KeyboardDriver::typeText("林"));
    cell_->textField->resignFirstResponder();
    clock_.advanceBy(1);
    EXPECT_EQ(events_->heard, (std::vector<std::string>{"focus"}));
    EXPECT_FALSE(cell_->cancelButton->isHidden());

    // Cancel, then begin again before the slide-out ends: the button stays.
    cell_->onSearchCancel();
    clock_.advanceBy(0.1);
    cell_->textField->becomeFirstResponder();  // a sliding field takes no touches
    clock_.advanceBy(1);
    EXPECT_FALSE(cell_->cancelButton->isHidden());
    EXPECT_EQ(cell_->cancelButton->alpha(), 1);
    EXPECT_EQ(cell_->textField->frame().size.width, 335 - 46);
}

TEST_F(SearchBoxTableViewCellTest, FramesOnA375PointScreen) {
    EXPECT_EQ(SearchBoxTableViewCell::cellHeight(), 55);
    EXPECT_EQ(cell_->textField->frame(), CGRect::make(20, 20, 335, 30));
    EXPECT_EQ(cell_->leftImageView->frame(), CGRect::make(0, 8, 36, 14));
    EXPECT_TRUE(cell_->cancelButton->isHidden());
    EXPECT_EQ(cell_->textField->returnKeyType(), UIReturnKeySearch);
}
