/*
 * Checks that addRightButtons turns a list of pictures into right bar button items in the same
 * order, and that another call replaces the earlier items instead of adding to them.
 */
#include <gtest/gtest.h>

#include "app/UIViewController+RightButtons.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIViewController.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/UIImage+CreateColorImage.h"

namespace {

class UIViewControllerRightButtonsTest : public UIKitTest {};

}  // namespace

TEST_F(UIViewControllerRightButtonsTest, PutsOnePlainPictureItemPerImageInOrder) {
    auto controller = std::make_shared<UIViewController>();
    const std::vector<std::shared_ptr<UIImage>> pictures = {
        imageWithColor(*UIColor::redColor(), CGSize{20, 20}),
        imageWithColor(*UIColor::blueColor(), CGSize{24, 20})};
    addRightButtons(*controller, pictures);
    const auto& items = controller->navigationItem()->rightBarButtonItems();
    // Stops the test on a wrong count, before the loop indexes both lists with the same position.
    ASSERT_EQ(items.size(), 2u);
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->image(), pictures[i]);
        EXPECT_EQ(items[i]->style(), UIBarButtonItemStylePlain);
        EXPECT_FALSE(items[i]->hasAction()) << "the caller sets target and action";
    }

    // Two items are in place here, so a count of one afterwards can only come from replacing them.
    addRightButtons(*controller, {pictures[1]});
    ASSERT_EQ(controller->navigationItem()->rightBarButtonItems().size(), 1u);
    EXPECT_EQ(controller->navigationItem()->rightBarButtonItems()[0]->image(), pictures[1]);

    // An empty list is a valid request and clears the buttons.
    addRightButtons(*controller, {});
    EXPECT_TRUE(controller->navigationItem()->rightBarButtonItems().empty());
}
