// Groups: the three states of both twins (text: "- End -" for no text, a blank kept, the
// circle hidden but breathing; circle; nothing: the circle stopped); the picture of the
// circle and the end mark.
#include <gtest/gtest.h>

#include "anim/NSObject+MO.h"
#include "cards/LoadMoreTableViewCell.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVAnimationManager.h"

namespace {

// Looks for the animation under its key on the circle's layer, not for movement in a picture, so
// it can also answer for a hidden circle.
bool loadMoreBreathing(const QVCircleLoadingView& circle) {
    return mo_animationForKey(MOObject(circle.layer()), QVAnimationManager::kBreathingScaleKey) !=
           nullptr;
}

}  // namespace

using LoadMoreTableViewCellTest = CardViewTest;

TEST_F(LoadMoreTableViewCellTest, EachCallPutsTheCellWhollyInOneState) {
    auto table = cards_test::loadCell<LoadMoreTableViewCell>(LoadMoreTableViewCell::nib(), *window_,
                                                             CGRect::make(0, 100, 375, 50));
    auto collection = cards_test::loadCell<LoadMoreCollectionViewCell>(
        LoadMoreCollectionViewCell::nib(), *window_, CGRect::make(0, 200, 375, 50));
    ASSERT_TRUE(table && collection);
    // Puts both cells behind the same callbacks, since their circle outlets have different names
    // (circleLoadingView and circleView). The lambdas capture table and collection by reference,
    // so both must outlive the array.
    struct Twin {
        const char* name;
        std::function<void(std::string_view)> showText;
        std::function<void()> showCircle, showNothing;
        std::shared_ptr<QVCircleLoadingView> circle;
        std::shared_ptr<UILabel> label;
    };
    const Twin twins[] = {
        {"table", [&](std::string_view t) { table->showText(t); }, [&] { table->showCircleView(); },
         [&] { table->showNothing(); }, table->circleLoadingView.lock(),
         table->centerTextLabel.lock()},
        {"collection", [&](std::string_view t) { collection->showText(t); },
         [&] { collection->showCircleView(); }, [&] { collection->showNothing(); },
         collection->circleView.lock(), collection->centerTextLabel.lock()},
    };
    for (const Twin& t : twins) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(loadMoreBreathing(*t.circle)) << "breathing from the start";
        struct Case {
            const char* text;
            const char* shown;
        };
        // The cases run on one cell without a reset, so each call has to replace the text before
        // it. Only empty text becomes the end mark; a single space is not empty and stays as it
        // is.
        for (const Case& c :
             {Case{"", "- End -"}, Case{" ", " "}, Case{"没有更多了", "没有更多了"}}) {
            t.showText(c.text);
            EXPECT_EQ(t.label->text(), c.shown);
            EXPECT_FALSE(t.label->isHidden());
            EXPECT_TRUE(t.circle->isHidden());
            EXPECT_TRUE(loadMoreBreathing(*t.circle)) << "hidden, still breathing";
        }
        // Follows a text state, in which the circle is hidden but still animated, so this call has
        // to remove the animation itself.
        t.showNothing();
        EXPECT_TRUE(t.label->isHidden());
        EXPECT_TRUE(t.circle->isHidden());
        EXPECT_FALSE(loadMoreBreathing(*t.circle));
        // Comes right after showNothing, so showing the circle must also start the breathing
        // again, not just unhide the view.
        t.showCircle();
        EXPECT_TRUE(t.label->isHidden());
        EXPECT_FALSE(t.circle->isHidden());
        EXPECT_TRUE(loadMoreBreathing(*t.circle));
    }
    // The loop left both cells showing the circle; giving them different states puts both looks
    // into one picture.
    table->showCircleView();
    collection->showText("");
    clock_.advanceBy(0.3);
    auto image = render();
    writePicture(*image, "LoadMoreCells.png");
    // Both areas are centred on x = 187.5, the middle of the 375-wide cells: 170 + 35 / 2 here and
    // 150 + 75 / 2 for the wider end mark.
    EXPECT_GT(inkIn(*image, CGRect::make(170, 110, 35, 30)), 255 * 50) << "the circle";
    EXPECT_GT(inkIn(*image, CGRect::make(150, 210, 75, 30)), 255 * 50) << "the end mark";
}
