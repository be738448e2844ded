// Groups: values per state and their fallbacks, followed while a finger presses; the
// defaults of the button types; where the image and the title go (content, image and title
// insets, alignments) and the size asked for; a pressed custom button drawn darker.
#include <gtest/gtest.h>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

// Colours are written as 0xAARRGGBB, so both constants are fully opaque.
constexpr uint32_t kButtonRed = 0xFFFF0000;
constexpr uint32_t kButtonBlue = 0xFF0000FF;

// Compares colours by value, not by pointer. A null on either side counts as different, even when
// both are null.
bool sameColor(const std::shared_ptr<UIColor>& a, const std::shared_ptr<UIColor>& b) {
    return a && b && a->isEqual(*b);
}

class UIButtonTest : public ControlTest {};

TEST_F(UIButtonTest, ShowsTheValuesOfTheCurrentStateFallingBackToNormal) {
    auto button = std::make_shared<UIButton>(CGRect::make(20, 20, 120, 44));
    window_->addSubview(button);
    auto red = UIColor::redColor(), grey = UIColor::grayColor();
    // The images are later compared by pointer, which tells the very object that was set from a
    // copy made by the button.
    auto plain = solidImage(10, 10, kButtonBlue), chosen = solidImage(10, 10, kButtonRed);
    button->setTitle("Send", UIControlStateNormal);
    button->setTitle("Sending", UIControlStateHighlighted);
    button->setTitleColor(red, UIControlStateNormal);
    button->setTitleColor(grey, UIControlStateDisabled);
    button->setImage(plain, UIControlStateNormal);
    button->setImage(chosen, UIControlStateSelected);
    EXPECT_EQ(button->titleLabel()->text(), "Send");
    EXPECT_TRUE(sameColor(button->titleLabel()->textColor(), red));
    EXPECT_EQ(button->imageView()->image(), plain);

    TouchDriver driver;
    // Touches use window coordinates. The button covers x from 20 to 140 and y from 20 to 64, so
    // this point is inside it.
    driver.touchDown({80, 40});
    EXPECT_EQ(button->titleLabel()->text(), "Sending");
    EXPECT_TRUE(sameColor(button->titleLabel()->textColor(), red));  // from normal
    // No pressed image of its own: the normal one, darkened.
    ASSERT_NE(button->imageView()->image(), nullptr);
    // A different object of the same size shows that the darkened picture is a new image and that
    // the original is left alone.
    EXPECT_NE(button->imageView()->image(), plain);
    EXPECT_EQ(button->imageView()->image()->size(), plain->size());
    driver.touchUp({80, 40});
    EXPECT_EQ(button->titleLabel()->text(), "Send");
    EXPECT_EQ(button->imageView()->image(), plain);

    button->setEnabled(false);
    EXPECT_TRUE(sameColor(button->currentTitleColor(), grey));
    // Only a title colour was set for the disabled state, so the title itself falls back to the
    // normal one.
    EXPECT_EQ(button->currentTitle(), "Send");
    EXPECT_EQ(button->imageView()->alpha(), 0.5);  // faded, no disabled image of its own
    button->setEnabled(true);
    button->setSelected(true);
    EXPECT_EQ(button->imageView()->image(), chosen);
    EXPECT_EQ(button->imageView()->alpha(), 1);
    // titleForState reports just what was stored for that state and does not fall back, so it is
    // empty for selected while the button still shows the normal title.
    EXPECT_FALSE(button->titleForState(UIControlStateSelected).has_value());
    EXPECT_EQ(button->titleForState(UIControlStateHighlighted), "Sending");
}

TEST_F(UIButtonTest, TypesHaveTheirOwnDefaultTitleColours) {
    auto custom = UIButton::buttonWithType(UIButtonTypeCustom);
    auto system = UIButton::buttonWithType(UIButtonTypeSystem);
    // The tint is set on the window, and the system button inside it takes it over as its title
    // colour.
    window_->setTintColor(UIColor::greenColor());
    window_->addSubview(system);
    EXPECT_TRUE(sameColor(custom->titleColorForState(UIControlStateNormal), UIColor::whiteColor()));
    EXPECT_TRUE(
        sameColor(custom->titleColorForState(UIControlStateHighlighted), UIColor::whiteColor()));
    EXPECT_TRUE(sameColor(system->titleColorForState(UIControlStateNormal), UIColor::greenColor()));
    // Starts at 1, so the check for 0.2 below can pass only if getRed really writes the alpha; the
    // colour parts are not needed and are passed as null.
    CGFloat alpha = 1;
    system->titleColorForState(UIControlStateHighlighted)
        ->getRed(nullptr, nullptr, nullptr, &alpha);
    EXPECT_NEAR(alpha, 0.2, 1e-6);
    EXPECT_FALSE(
        sameColor(system->titleColorForState(UIControlStateDisabled), UIColor::greenColor()));
    // A tint set later reaches the title that shows.
    system->setTitle("Go", UIControlStateNormal);
    window_->setTintColor(UIColor::redColor());
    EXPECT_TRUE(sameColor(system->titleLabel()->textColor(), UIColor::redColor()));
}

// One layout case: the button's bounds and insets, its content, and the expected result. Insets
// are given as top, left, bottom, right. An empty imageFrame means the image's position is not
// checked by itself.
struct Placement {
    const char* name = "";
    CGRect bounds{};
    UIEdgeInsets content{}, image{}, title{};
    UIControlContentHorizontalAlignment alignment = UIControlContentHorizontalAlignmentCenter;
    CGSize imageSize{};
    bool withTitle = false;
    CGRect imageFrame{};     // checked when not empty
    CGFloat titleShift = 0;  // the title's x minus the image's right edge
};

TEST_F(UIButtonTest, PlacesImageAndTitleByInsetsAndAlignment) {
    // Content insets narrow the area first: a left inset of 40 in a width of 100 leaves 40 to 100,
    // so a 20 wide image is centred at 70 and starts at 60. In the left-aligned case the image
    // starts at 5 + 3 = 8 and ends at 28, while the title ignores the image's inset and starts at
    // 5 + 20 = 25, hence the shift of -3.
    const Placement cases[] = {
        {.name = "insets shrink an image too big for the rest",
         .bounds = CGRect::make(0, 0, 40, 40),
         .image = {10, 10, 10, 10},
         .alignment = UIControlContentHorizontalAlignmentCenter,
         .imageSize = {40, 40},
         .withTitle = false,
         .imageFrame = CGRect::make(10, 10, 20, 20)},
        {.name = "a centred image alone",
         .bounds = CGRect::make(0, 0, 100, 60),
         .alignment = UIControlContentHorizontalAlignmentCenter,
         .imageSize = {20, 20},
         .withTitle = false,
         .imageFrame = CGRect::make(40, 20, 20, 20)},
        {.name = "content insets move the centre",
         .bounds = CGRect::make(0, 0, 100, 60),
         .content = {0, 40, 0, 0},
         .alignment = UIControlContentHorizontalAlignmentCenter,
         .imageSize = {20, 20},
         .withTitle = false,
         .imageFrame = CGRect::make(60, 20, 20, 20)},
        {.name = "a centred image moves by half its opposite insets",
         .bounds = CGRect::make(0, 0, 100, 60),
         .image = {0, 10, 0, -10},
         .alignment = UIControlContentHorizontalAlignmentCenter,
         .imageSize = {20, 20},
         .withTitle = false,
         .imageFrame = CGRect::make(50, 20, 20, 20)},
        {.name = "left-aligned with its inset",
         .bounds = CGRect::make(0, 0, 100, 60),
         .content = {0, 5, 0, 0},
         .image = {0, 3, 0, 0},
         .alignment = UIControlContentHorizontalAlignmentLeft,
         .imageSize = {20, 20},
         .withTitle = true,
         .imageFrame = CGRect::make(8, 20, 20, 20),
         .titleShift = -3},
        {.name = "a title moved by its own insets",
         .bounds = CGRect::make(0, 0, 200, 60),
         .title = {0, 10, 0, -10},
         .alignment = UIControlContentHorizontalAlignmentCenter,
         .imageSize = {20, 20},
         .withTitle = true,
         .titleShift = 10},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = std::make_shared<UIButton>(c.bounds);
        button->setImage(solidImage(static_cast<size_t>(c.imageSize.width),
                                    static_cast<size_t>(c.imageSize.height), kButtonRed),
                         UIControlStateNormal);
        if (c.withTitle) button->setTitle("Hi", UIControlStateNormal);
        button->setContentEdgeInsets(c.content);
        button->setImageEdgeInsets(c.image);
        button->setTitleEdgeInsets(c.title);
        button->setContentHorizontalAlignment(c.alignment);
        // The frames are set by the layout pass, so it has to run after all the setters and before
        // anything is read.
        button->layoutIfNeeded();
        const CGRect image = button->imageView()->frame();
        if (c.imageFrame.size.width > 0) {
            EXPECT_EQ(image, c.imageFrame);
        }
        if (!c.withTitle) continue;
        const CGRect title = button->titleLabel()->frame();
        EXPECT_NEAR(title.minX() - image.maxX(), c.titleShift, 1e-9);
        // The title must have its natural size, so in these cases it is moved by its insets but
        // not squeezed.
        EXPECT_EQ(title.size, button->titleLabel()->sizeThatFits({0, 0}));
        if (c.alignment == UIControlContentHorizontalAlignmentCenter) {
            // The pair is centred as a group (the title's shift aside).
            const CGFloat left = image.minX(), right = title.maxX() - c.titleShift;
            // Equal margins on both sides mean that the left edge plus the right edge equals the
            // width. The title's own shift of 10 is taken off first because it moves the title
            // without moving the image.
            EXPECT_NEAR(left + right, c.bounds.size.width, 1e-9);
        }
        EXPECT_NEAR(title.midY(), c.bounds.size.height / 2, 1e-9);
    }
}

TEST_F(UIButtonTest, AsksForItsContentPlusContentInsets) {
    auto button = std::make_shared<UIButton>();
    button->setImage(solidImage(20, 16, kButtonRed), UIControlStateNormal);
    button->setTitle("OK", UIControlStateNormal);
    button->setContentEdgeInsets({4, 6, 4, 6});
    const CGSize title = button->titleLabel()->sizeThatFits({0, 0});
    const CGSize size = button->intrinsicContentSize();
    // The image and the title stand side by side, so their widths add up, plus 6 on each side. The
    // height needs only the taller of the two, plus 4 above and 4 below.
    EXPECT_EQ(size.width, 20 + title.width + 12);
    EXPECT_EQ(size.height, std::max<CGFloat>(16, title.height) + 8);
    button->sizeToFit();
    EXPECT_EQ(button->bounds().size, size);
}

TEST_F(UIButtonTest, APressedCustomButtonDrawsItsBackgroundDarker) {
    auto button = std::make_shared<UIButton>(CGRect::make(50, 50, 100, 40));
    button->setBackgroundImage(solidImage(4, 4, kButtonRed), UIControlStateNormal);
    window_->addSubview(button);
    // The sampled point is the centre of the button, which covers x from 50 to 150 and y from 50
    // to 90.
    const uint32_t normal = pixelAt(*window_->renderImage(), 100, 70);
    EXPECT_TRUE(colorsNear(normal, kButtonRed));

    TouchDriver driver;
    driver.touchDown({100, 70});
    const uint32_t pressed = pixelAt(*window_->renderImage(), 100, 70);
    // Red falls from 255 to 171 (0xAB), about two thirds, while alpha stays full; the 4 allows for
    // small differences in drawing.
    EXPECT_TRUE(colorsNear(pressed, 0xFFAB0000, 4)) << std::hex << pressed;
    driver.touchUp({100, 70});
    // Releasing brings back the full colour, so the darkening lasts only as long as the press.
    EXPECT_TRUE(colorsNear(pixelAt(*window_->renderImage(), 100, 70), kButtonRed));

    // A pressed image of its own is shown as it is.
    button->setBackgroundImage(solidImage(4, 4, kButtonBlue), UIControlStateHighlighted);
    driver.touchDown({100, 70});
    // Pure blue shows that the highlighted image replaces the normal one and is not darkened on
    // top.
    EXPECT_TRUE(colorsNear(pixelAt(*window_->renderImage(), 100, 70), kButtonBlue));
    driver.touchUp({100, 70});
}

}  // namespace
