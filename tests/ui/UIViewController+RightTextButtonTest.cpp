/*
 * Checks the navigation item's right button after a title, font and colour are handed over: a
 * single plain item that carries them and has no action. Calling again must replace that item, not
 * add another beside it.
 */
#include <gtest/gtest.h>

#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIViewController.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/UIViewController+RightTextButton.h"

namespace {
class UIViewControllerRightTextButtonTest : public UIKitTest {};
}  // namespace

TEST_F(UIViewControllerRightTextButtonTest, PutsAPlainTitleItemWithoutActionOnTheRight) {
    auto controller = std::make_shared<UIViewController>();
    auto font = UIFont::fontWithName("FZSYJW--GB1-0", 15);
    auto colour = UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1);
    addRightTextButton(*controller, "完成", font, colour);
    auto item = controller->navigationItem()->rightBarButtonItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(controller->navigationItem()->rightBarButtonItems().size(), 1u);
    EXPECT_EQ(item->title(), "完成");
    EXPECT_EQ(item->style(), UIBarButtonItemStylePlain);
    // These are shared pointers, so equality means the very same colour object, and likewise the
    // same font below, not merely an equal one.
    EXPECT_EQ(item->tintColor(), colour);
    EXPECT_EQ(
        item->titleTextAttributesForState(UIControlStateNormal).object<UIFont>(NSFontAttributeName),
        font);
    EXPECT_FALSE(item->hasAction());

    // A second call replaces the item.
    addRightTextButton(*controller, "保存", font, colour);
    // The count is checked along with the title, since a new item placed beside the old one could
    // also show the new title.
    EXPECT_EQ(controller->navigationItem()->rightBarButtonItem()->title(), "保存");
    EXPECT_EQ(controller->navigationItem()->rightBarButtonItems().size(), 1u);
}
