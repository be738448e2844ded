// Groups: the delegate hearing every measurement (explicit ones and the one each draw starts
// with; held weakly or by responder pointer; gone or absent); the height of a stack of blocks
// holding a whole text (nil, empty, fitting, two and three blocks, a block too small for one
// character).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/ShortTextCardVerticalContentLabel.h"
#include "tests/cards/CardLabelTesting.h"

namespace {

NSAttributedString ideographRun(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "永";
    return NSAttributedString(
        text, {{NSFontAttributeName, UIFont::fontWithName("FZQKBYSJW--GB1-0", 20)}});
}

class RecordingDelegate : public VerticalContentLabelDelegate {
public:
    void didCalculateTextRectSize(CGSize size) override { sizes.push_back(size); }
    std::vector<CGSize> sizes;
};

// A card view as the card views are: it makes its label and becomes its delegate while it
// is being built, before anything can hold it by shared_ptr.
class CardView : public UIView, public VerticalContentLabelDelegate {
public:
    explicit CardView(const CGRect& frame) : UIView(frame) {
        label = std::make_shared<ShortTextCardVerticalContentLabel>(
            CGRect::make(0, 0, frame.size.width, frame.size.height));
        label->setCalculateTextRectDelegate(this);
        addSubview(label);
    }
    void didCalculateTextRectSize(CGSize size) override { sizes.push_back(size); }

    std::shared_ptr<ShortTextCardVerticalContentLabel> label;
    std::vector<CGSize> sizes;
};

class ShortTextCardVerticalContentLabelTest : public CardLabelTest {};

}  // namespace

TEST_F(ShortTextCardVerticalContentLabelTest, TellsItsDelegateEveryMeasurement) {
    auto label =
        std::make_shared<ShortTextCardVerticalContentLabel>(CGRect::make(20, 20, 100, 110));
    label->setAttributedText(ideographRun(4));
    // No delegate: measuring works alone.
    EXPECT_EQ(label->calculateTextRectSize(CGRect::make(0, 0, 100, 110)), (CGSize{20, 80}));

    auto delegate = std::make_shared<RecordingDelegate>();
    label->setCalculateTextRectDelegate(delegate);
    EXPECT_EQ(label->calculateTextRectDelegate(), delegate);
    label->calculateTextRectSize(CGRect::make(0, 0, 100, 110));
    window_->addSubview(label);
    render();  // the draw measures the bounds
    label->setAttributedText(NSAttributedString());
    label->calculateTextRectSize(CGRect::make(0, 0, 50, 50));
    ASSERT_EQ(delegate->sizes.size(), 3u);
    EXPECT_EQ(delegate->sizes[0], (CGSize{20, 80}));
    EXPECT_EQ(delegate->sizes[1], (CGSize{20, 80}));
    EXPECT_EQ(delegate->sizes[2], CGSizeZero);

    // Not kept alive, and not called once gone.
    std::weak_ptr<RecordingDelegate> watch = delegate;
    delegate.reset();
    EXPECT_TRUE(watch.expired());
    label->setAttributedText(ideographRun(2));
    EXPECT_EQ(label->calculateTextRectSize(CGRect::make(0, 0, 100, 110)), (CGSize{20, 40}));
    EXPECT_EQ(label->calculateTextRectDelegate(), nullptr);
}

TEST_F(ShortTextCardVerticalContentLabelTest, AViewMayBecomeTheDelegateWhileItIsBuilt) {
    auto view = std::make_shared<CardView>(CGRect::make(20, 20, 100, 110));
    view->label->setAttributedText(ideographRun(12));
    window_->addSubview(view);
    render();
    ASSERT_EQ(view->sizes.size(), 1u);
    EXPECT_EQ(view->sizes[0], (CGSize{60, 110}));

    // The label outlives its view: the delegate reads empty.
    auto label = view->label;
    view->removeFromSuperview();
    view.reset();
    EXPECT_EQ(label->calculateTextRectDelegate(), nullptr);
    label->calculateTextRectSize(CGRect::make(0, 0, 100, 110));
}

TEST_F(ShortTextCardVerticalContentLabelTest, StacksBlocksUntilTheWholeTextIsHeld) {
    // Blocks of two columns of four characters: eight characters each.
    const CGRect block = CGRect::make(0, 0, 40, 85);
    const NSAttributedString empty;
    struct Case {
        const char* name;
        NSAttributedString text;
        bool nil;
        CGRect rect;
        double spacing;
        double height;
    };
    const Case cases[] = {
        {.name = "nil", .text = empty, .nil = true, .rect = block, .spacing = 10, .height = 0},
        {.name = "empty", .text = empty, .nil = false, .rect = block, .spacing = 10, .height = 85},
        {.name = "fits",
         .text = ideographRun(8),
         .nil = false,
         .rect = block,
         .spacing = 10,
         .height = 85},
        {.name = "two blocks",
         .text = ideographRun(9),
         .nil = false,
         .rect = block,
         .spacing = 10,
         .height = 2 * 85 + 10},
        {.name = "three blocks",
         .text = ideographRun(20),
         .nil = false,
         .rect = block,
         .spacing = 10,
         .height = 3 * 85 + 2 * 10},
        {.name = "three full blocks",
         .text = ideographRun(24),
         .nil = false,
         .rect = block,
         .spacing = 0,
         .height = 3 * 85},
        // Not one character fits a block: the stack ends instead of growing for ever.
        {.name = "too narrow for a column",
         .text = ideographRun(20),
         .nil = false,
         .rect = CGRect::make(0, 0, 15, 85),
         .spacing = 10,
         .height = 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ShortTextCardVerticalContentLabel::calculateHeightForWrappingAllText(
                             c.nil ? nullptr : &c.text, c.rect, c.spacing),
                         c.height);
    }
}
