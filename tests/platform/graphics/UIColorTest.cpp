// Groups: components of grey and RGB colours; reading them back; named colours.
#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"

// Checks that a colour keeps the form it was made in: grey as white and alpha, RGB as three
// channels and alpha. The getters read those components back, and isEqual is tried across the two
// forms. Most comparisons are exact, so stored values must not be rounded on the way.
TEST(UIColorTest, GreyColoursHaveTwoComponentsAndRGBFour) {
    auto grey = UIColor::colorWithWhite(0.5, 0.25);
    ASSERT_EQ(grey->CGColor()->numberOfComponents(), 2u);
    EXPECT_EQ(grey->CGColor()->components(), (std::vector<CGFloat>{0.5, 0.25}));
    EXPECT_EQ(grey->CGColor()->colorSpace()->model(), CGColorSpaceModel::Monochrome);

    auto rgb = UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1);
    ASSERT_EQ(rgb->CGColor()->numberOfComponents(), 4u);
    EXPECT_DOUBLE_EQ(rgb->CGColor()->components()[1], 145 / 255.0);
    // The colour space counts channels without alpha, hence 3 here against the colour's own 4
    // components.
    EXPECT_EQ(rgb->CGColor()->colorSpace()->numberOfComponents(), 3u);
}

TEST(UIColorTest, ReadsBackComponentsAsThePlatformDoes) {
    // No component can be -1 in these colours, so an output that was not written shows up.
    CGFloat r = -1, g = -1, b = -1, a = -1, w = -1;
    ASSERT_TRUE(UIColor::colorWithWhite(0.3, 0.6)->getRed(&r, &g, &b, &a));
    // Grey answers as RGB by giving its white value to all three channels.
    EXPECT_EQ((std::vector<CGFloat>{r, g, b, a}), (std::vector<CGFloat>{0.3, 0.3, 0.3, 0.6}));
    ASSERT_TRUE(UIColor::colorWithWhite(0.3, 0.6)->getWhite(&w, &a));
    EXPECT_EQ(w, 0.3);
    // An RGB colour is not turned into grey.
    w = -1;
    EXPECT_FALSE(UIColor::redColor()->getWhite(&w, &a));
    // A refused read leaves the caller's variable as it was.
    EXPECT_EQ(w, -1);
    // A null pointer is accepted for a component the caller does not want.
    ASSERT_TRUE(UIColor::orangeColor()->getRed(&r, &g, &b, nullptr));
    EXPECT_EQ((std::vector<CGFloat>{r, g, b}), (std::vector<CGFloat>{1, 0.5, 0}));

    auto faded = UIColor::blueColor()->colorWithAlphaComponent(0.6);
    ASSERT_TRUE(faded->getRed(&r, &g, &b, &a));
    EXPECT_EQ(a, 0.6);
    // Blue stays 1, not 0.6: colours are not premultiplied by their alpha.
    EXPECT_EQ(b, 1);
}

TEST(UIColorTest, NamedColoursUseThePlatformValues) {
    const struct {
        const char* name;
        std::shared_ptr<UIColor> colour;
        std::vector<CGFloat> components;
    } cases[] = {
        {"black", UIColor::blackColor(), {0, 1}},
        {"white", UIColor::whiteColor(), {1, 1}},
        {"gray", UIColor::grayColor(), {0.5, 1}},
        {"darkGray", UIColor::darkGrayColor(), {1.0 / 3, 1}},
        {"lightGray", UIColor::lightGrayColor(), {2.0 / 3, 1}},
        {"clear", UIColor::clearColor(), {0, 0}},
        {"red", UIColor::redColor(), {1, 0, 0, 1}},
        {"purple", UIColor::purpleColor(), {0.5, 0, 0.5, 1}},
        {"brown", UIColor::brownColor(), {0.6, 0.4, 0.2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of components is compared as well, so a grey stored as four equal-looking RGB
        // values would fail.
        EXPECT_EQ(c.colour->CGColor()->components(), c.components);
    }
    EXPECT_TRUE(UIColor::colorWithWhite(1, 1)->isEqual(*UIColor::whiteColor()));
    // Both look white, but {1, 1, 1, 1} in RGB and {1, 1} in grey are different colours to
    // isEqual.
    EXPECT_FALSE(UIColor::colorWithRed(1, 1, 1, 1)->isEqual(*UIColor::whiteColor()));
    EXPECT_EQ(UIColor::colorWithCGColor(nullptr), nullptr);
}
