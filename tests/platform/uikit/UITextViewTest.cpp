// Groups: typing through the delegate (line breaks included, a delegate that ends the
// editing on return) and the text-did-change notification, which setText does not post;
// the size that fits the text; read-only views.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UITextView.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

using Log = std::vector<std::string>;

class TextViewDelegate : public UITextViewDelegate {
public:
    explicit TextViewDelegate(Log& log) : log_(log) {}
    bool returnEndsEditing = false;
    void textViewDidBeginEditing(UITextView&) override { log_.push_back("didBegin"); }
    void textViewDidEndEditing(UITextView&) override { log_.push_back("didEnd"); }
    bool textViewShouldChangeTextInRange(UITextView& view, NSRange range,
                                         const std::string& text) override {
        log_.push_back("change " + std::to_string(range.location) + " '" + text + "'");
        if (returnEndsEditing && text == "\n") {
            view.resignFirstResponder();
            return false;
        }
        return true;
    }
    void textViewDidChange(UITextView&) override { log_.push_back("didChange"); }

private:
    Log& log_;
};

class UITextViewTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        view_ = std::make_shared<UITextView>(CGRect::make(20, 40, 200, 100));
        window_->addSubview(view_);
        delegate_ = std::make_shared<TextViewDelegate>(log_);
        view_->setDelegate(delegate_);
        NSNotificationCenter::defaultCenter()->addObserver(
            this, [this](const NSNotification&) { log_.push_back("notified"); },
            UITextViewTextDidChangeNotification, NotificationObject(view_));
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(this);
        view_.reset();
        ControlTest::TearDown();
    }
    Log log_;
    std::shared_ptr<UITextView> view_;
    std::shared_ptr<TextViewDelegate> delegate_;
};

TEST_F(UITextViewTest, TypingGoesThroughTheDelegateAndPostsTheChange) {
    TouchDriver().tap({100, 80});
    ASSERT_TRUE(view_->isEditing());
    log_.clear();
    KeyboardDriver::typeText("a\nb");
    EXPECT_EQ(log_, (Log{"change 0 'a'", "didChange", "notified", "change 1 '\n'", "didChange",
                         "notified", "change 2 'b'", "didChange", "notified"}));
    EXPECT_EQ(view_->text(), "a\nb");

    // Code changes the text silently.
    log_.clear();
    view_->setText("set");
    EXPECT_TRUE(log_.empty());

    // A delegate that takes the return key to end the editing.
    delegate_->returnEndsEditing = true;
    KeyboardDriver::pressReturn();
    EXPECT_EQ(log_, (Log{"change 3 '\n'", "didEnd"}));
    EXPECT_EQ(view_->text(), "set");
    EXPECT_FALSE(view_->isFirstResponder());
}

TEST_F(UITextViewTest, TheSizeThatFitsGrowsWithTheLines) {
    view_->setFont(UIFont::systemFontOfSize(15));
    const CGFloat line = view_->font()->lineHeight();
    const CGFloat insets = 16;  // 8 at top and bottom
    EXPECT_EQ(view_->sizeThatFits({200, 0}), (CGSize{200, std::ceil(line + insets)}));
    view_->setText("one");
    const CGFloat one = view_->sizeThatFits({200, 0}).height;
    view_->setText("one\ntwo");
    const CGFloat two = view_->sizeThatFits({200, 0}).height;
    EXPECT_GT(two, one);
    view_->setText("one\ntwo\n");  // the caret's new line counts
    EXPECT_NEAR(view_->sizeThatFits({200, 0}).height - two, line, 1);
    // Narrower, the same words take more lines.
    view_->setText("a few words that wrap");
    EXPECT_GT(view_->sizeThatFits({60, 0}).height, view_->sizeThatFits({400, 0}).height);
}

TEST_F(UITextViewTest, AReadOnlyViewDoesNotEdit) {
    view_->setEditable(false);
    EXPECT_FALSE(view_->becomeFirstResponder());
    view_->setEditable(true);
    ASSERT_TRUE(view_->becomeFirstResponder());
    view_->setEditable(false);  // ends the editing under way
    EXPECT_FALSE(view_->isEditing());
    EXPECT_FALSE(view_->isFirstResponder());
    EXPECT_EQ(log_, (Log{"didBegin", "didEnd"}));
}

// While the view edits, a caret stands after the last character (on the next line after a
// final line break, at the start of an empty view); it goes when the editing ends.
TEST_F(UITextViewTest, ACaretStandsAfterTheLastCharacterWhileEditing) {
    view_->setFont(UIFont::systemFontOfSize(15));
    EXPECT_EQ(view_->caretRect(), CGRectZero);
    view_->becomeFirstResponder();
    const UIEdgeInsets inset = view_->textContainerInset();
    const CGFloat left = inset.left + UITextView::kLinePadding;
    const CGFloat line = view_->font()->lineHeight();
    const TextAttributes font{{NSFontAttributeName, view_->font()}};
    struct Case {
        const char* name;
        const char* text;
        CGFloat x;
        int line;  // the caret's line, from 0
    };
    const Case kCases[] = {
        {.name = "empty", .text = "", .x = left, .line = 0},
        {.name = "one line",
         .text = "春眠",
         .x = left + sizeWithAttributes("春眠", font).width,
         .line = 0},
        {.name = "after a line break", .text = "春眠\n", .x = left, .line = 1},
        // Ideographs are one em (15) wide: 12 fill the 190-point line, 3 go on the next.
        {.name = "a wrapped second line",
         .text = "春眠不觉晓处处闻啼鸟夜来风雨声",
         .x = left + 3 * 15,
         .line = 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        view_->setText(c.text);
        const CGRect caret = view_->caretRect();
        EXPECT_NEAR(caret.minX(), c.x, 0.5);
        EXPECT_NEAR(caret.minY(), inset.top + c.line * line, 2);
        auto image = window_->renderImage();
        EXPECT_GT(tintBlueIn(*image, view_->convertRectToView(caret, nullptr).inset(0, 2)), 10);
    }
    view_->resignFirstResponder();
    EXPECT_EQ(
        tintBlueIn(*window_->renderImage(), view_->convertRectToView(view_->bounds(), nullptr)), 0);
}

}  // namespace
