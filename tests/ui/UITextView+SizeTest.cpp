/*
 * Checks that a text view's content height follows its text and frame width, not its frame height,
 * and agrees with sizeThatFits given unlimited height.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/uikit/UITextView.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/UITextView+Size.h"

namespace {
class UITextViewSizeTest : public UIKitTest {};
}  // namespace

TEST_F(UITextViewSizeTest, IsTheHeightTheTextNeedsAtTheFrameWidth) {
    UITextView view(CGRect::make(0, 0, 200, 30));
    const CGFloat empty = getContentHeight(view);
    EXPECT_GT(empty, 0) << "one line's height";

    view.setText(
        "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。"
        "骊山语罢清宵半，泪雨零铃终不怨。");
    const CGFloat wide = getContentHeight(view);
    EXPECT_GT(wide, 30) << "not bounded by the frame's height";
    EXPECT_EQ(wide, view.sizeThatFits({200, std::numeric_limits<CGFloat>::max()}).height);

    // Half the width wraps the same text onto more lines, so the height must grow.
    view.setFrame(CGRect::make(0, 0, 100, 30));
    EXPECT_GT(getContentHeight(view), wide);
}
