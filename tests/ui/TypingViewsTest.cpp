// The text view (hint, growing up to maxLines written lines, shrinking, the height
// delegate), the keyboard arrow bar, and the view riding on the keyboard through the kit's
// keyboard notifications.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/KeyBoardArrowView.h"
#include "ui/KeyBoardUpperView.h"
#include "ui/QVTextView.h"

namespace {

// Checks views used while typing: a text view that fits its height to its text, a bar with a
// button, and a bar that moves with the keyboard. Text is set from code or inserted through the
// first responder, and the resulting frame, hint and reported height changes are compared.
// Keyboard movement starts when a text field gains or gives up first responder status; the virtual
// clock then runs the animation. The last test counts notification observers to make sure that
// destroyed views leave none behind.
class TypingViewsTestHeights : public QVTextViewHeightDelegate {
public:
    std::vector<double> changes;
    void onHeightChanged(CGFloat change) override { changes.push_back(change); }
};

class TypingViewsTest : public WidgetTest {};

TEST_F(TypingViewsTest, TextViewGrowsUpToMaxLinesAndAlwaysShrinks) {
    auto view = std::make_shared<QVTextView>(CGRect::make(10, 100, 300, 30));
    window_->addSubview(view);
    view->setFont(UIFont::systemFontOfSize(15));
    auto heights = std::make_shared<TypingViewsTestHeights>();
    view->setHeightDelegate(heights);
    view->setMaxLines(3);
    EXPECT_EQ(view->hintLabel()->frame(), CGRect::make(4, 8, 80, 20));

    view->setText("一");
    EXPECT_TRUE(view->hintLabel()->isHidden());
    const double one = view->frame().size.height;
    view->setText("一\n二\n三");
    const double three = view->frame().size.height;
    EXPECT_GT(three, one);
    // Heights depend on the font, so the test compares them with each other, and compares the
    // number of reports before and after the fourth line.
    const size_t reports = heights->changes.size();
    view->setText("一\n二\n三\n四");  // a fourth written line: no growth, no report
    EXPECT_EQ(view->frame().size.height, three);
    EXPECT_EQ(heights->changes.size(), reports);
    view->setText("");
    EXPECT_FALSE(view->hintLabel()->isHidden());
    EXPECT_LT(view->frame().size.height, three);
    ASSERT_FALSE(heights->changes.empty());
    // The delegate gets the signed difference, new height minus old, so shrinking reports a
    // negative number.
    EXPECT_NEAR(heights->changes.back(), view->frame().size.height - three, 1e-9);
    EXPECT_EQ(view->frame().origin, (CGPoint{10, 100}));
}

TEST_F(TypingViewsTest, TypedTextUpdatesLikeTextFromCode) {
    auto view = std::make_shared<QVTextView>(CGRect::make(10, 100, 300, 30));
    window_->addSubview(view);
    // Setting an empty text first gives a fitted height to compare with, in place of the 30 points
    // passed in.
    view->setText("");
    const double empty = view->frame().size.height;
    ASSERT_TRUE(view->becomeFirstResponder());
    view->insertText("写");
    EXPECT_TRUE(view->hintLabel()->isHidden());
    view->insertText("\n");
    view->insertText("下");
    EXPECT_GT(view->frame().size.height, empty);
}

TEST_F(TypingViewsTest, HintFollowsItsWidth) {
    QVTextView view(CGRect::make(0, 0, 300, 30));
    view.setHintText("写下你的感悟，与作者交流");
    // 80 is the label's starting width; a long hint widens it and a short one narrows it, while
    // origin and height stay fixed.
    EXPECT_GT(view.hintLabel()->frame().size.width, 80);
    EXPECT_EQ(view.hintLabel()->frame().origin, (CGPoint{4, 8}));
    EXPECT_EQ(view.hintLabel()->frame().size.height, 20);
    view.setHintText("写");
    EXPECT_LT(view.hintLabel()->frame().size.width, 80);
}

TEST_F(TypingViewsTest, ArrowBarSitsAtTheBottomWithItsButtonAtTheRight) {
    int taps = 0;
    auto bar = KeyBoardArrowView::keyboardArrowViewWithColor(
        true, [&](UIControl&, const UIEvent*) { ++taps; });
    // The bar fills the screen's width and ends at its bottom: 667 - 40 = 627. The button ends at
    // 325 + 40 = 365, 10 points short of the right edge.
    EXPECT_EQ(bar->frame(), CGRect::make(0, 627, 375, 40));
    std::shared_ptr<UIButton> button;
    for (const auto& sub : bar->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(sub)) button = b;
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), CGRect::make(325, 0, 40, 40));
    EXPECT_TRUE(button->imageForState(UIControlStateNormal));
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
}

TEST_F(TypingViewsTest, UpperViewRidesOnTheKeyboard) {
    for (const bool shouldHide : {false, true}) {
        SCOPED_TRACE(shouldHide);
        auto page = std::make_shared<UIView>(window_->bounds());
        window_->addSubview(page);
        auto bar = std::make_shared<KeyBoardUpperView>(CGRect::make(0, 617, 375, 50));
        bar->setShouldHide(shouldHide);
        page->addSubview(bar);
        EXPECT_EQ(bar->isHidden(), shouldHide);
        auto field = std::make_shared<UITextField>(CGRect::make(10, 100, 200, 30));
        page->addSubview(field);

        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_FALSE(bar->isHidden());
        // The bar's bottom edge meets the keyboard's top; a keyboard of 200 points would put the
        // bar at 667 - 200 - 50 = 417. The frame has this value at once, and the shown position
        // follows after the animation.
        EXPECT_EQ(bar->frame().origin.y, 667 - UIKeyboard::kHeight - 50);
        clock_.advanceBy(0.5);
        EXPECT_EQ(shownFrame(*bar).origin.y, 667 - UIKeyboard::kHeight - 50);

        field->resignFirstResponder();
        clock_.advanceBy(0.5);
        EXPECT_EQ(bar->frame().origin.y, 617);
        // With shouldHide the bar goes back into hiding after the keyboard has gone; without it,
        // the bar only returns to its place.
        EXPECT_EQ(bar->isHidden(), shouldHide);
        ASSERT_TRUE(field->becomeFirstResponder());  // and back with the next keyboard
        EXPECT_FALSE(bar->isHidden());
        field->resignFirstResponder();
        clock_.advanceBy(0.5);
        // Takes this page out of the window so that the next pass does not meet the old bar and
        // field.
        page->removeFromSuperview();
    }
}

TEST_F(TypingViewsTest, DestroyedViewsStopObserving) {
    // Other objects may be observing already, so the counts are taken relative to this one. The
    // inner block destroys both views before the last check; together they add three observers.
    const size_t before = NSNotificationCenter::defaultCenter()->observerCount();
    {
        QVTextView text(CGRect::make(0, 0, 100, 30));
        KeyBoardUpperView upper(CGRect::make(0, 0, 100, 30));
        EXPECT_EQ(NSNotificationCenter::defaultCenter()->observerCount(), before + 3);
    }
    EXPECT_EQ(NSNotificationCenter::defaultCenter()->observerCount(), before);
}

}  // namespace
