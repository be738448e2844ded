// Groups: the string form (round trips, strings that fall back to the "vkv" preset, lenient
// codes, names holding "_"); presets as new objects; typefaces; the switches; sizes by screen.
#include <gtest/gtest.h>

#include <limits>

#include "app/TextCardLayoutType.h"
#include "platform/device/DeviceFacts.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// Checks how a card layout is read from and written to its string form, and what its presets, font
// names, switches and sizes answer. The expected name and four codes of a layout travel together
// in one value, in the order they have in the string, so a table row reads like the text it tests.
// Sizes are checked apart from the codes, since they follow the screen.
struct Codes {
    std::string name;
    int32_t top, layout, font, align;
};

Codes codesOf(const TextCardLayoutType& t) {
    return {t.name, t.topImageType, t.textLayoutType, t.fontType, t.textAlign};
}

void expectCodes(const TextCardLayoutType& t, const Codes& c) {
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.topImageType, c.top);
    EXPECT_EQ(t.textLayoutType, c.layout);
    EXPECT_EQ(t.fontType, c.font);
    EXPECT_EQ(t.textAlign, c.align);
}

}  // namespace

TEST(TextCardLayoutTypeTest, ParsesAndFormatsTheStringForm) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* text;
        Codes codes;
        std::string formatted;
    };
    // Fewer than five parts give the preset: "vkv_0_0" has three. With five or more, the first is
    // the name and the next four are the codes, so "my_t_0_1_0_0" gives name "my", then "t" read
    // as 0, then 0, 1, 0, and the last part is dropped. A code is read as far as it is a number: "
    // -3" gives -3, "1x" gives 1, and 99999999999 stops at the int32 maximum.
    const Case cases[] = {
        {"vkh_0_1_2_1", {"vkh", 0, 1, 2, 1}, "vkh_0_1_2_1"},
        {"vkv_0_0_0_0", {"vkv", 0, 0, 0, 0}, "vkv_0_0_0_0"},
        {"", {"vkv", 0, 0, 0, 0}, "vkv_0_0_0_0"},
        {"vkv_0_0", {"vkv", 0, 0, 0, 0}, "vkv_0_0_0_0"},
        {"abc", {"vkv", 0, 0, 0, 0}, "vkv_0_0_0_0"},
        {"x_a_b_c_d", {"x", 0, 0, 0, 0}, "x_0_0_0_0"},
        {"x_1_1_1_1_9_9", {"x", 1, 1, 1, 1}, "x_1_1_1_1"},
        {"my_t_0_1_0_0", {"my", 0, 0, 1, 0}, "my_0_0_1_0"},
        {"_1_1_0_1", {"", 1, 1, 0, 1}, "_1_1_0_1"},
        {"n_ -3_+2_99999999999_1x", {"n", -3, 2, kMax, 1}, "n_-3_2_2147483647_1"},
        {"n_5_9_-7_4", {"n", 5, 9, -7, 4}, "n_5_9_-7_4"},  // codes are not checked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto layout = TextCardLayoutType::textCardLayoutWithString(std::string_view(c.text));
        ASSERT_TRUE(layout);
        expectCodes(*layout, c.codes);
        EXPECT_EQ(layout->formatedString(), c.formatted);
        // What a card sends parses back to the same codes.
        auto again = TextCardLayoutType::textCardLayoutWithString(layout->formatedString());
        expectCodes(*again, codesOf(*layout));
    }
    // No string gives no layout, unlike the empty string above, which gives the preset.
    EXPECT_FALSE(TextCardLayoutType::textCardLayoutWithString(std::nullopt));
}

TEST(TextCardLayoutTypeTest, PresetsAreNewObjectsEachTime) {
    auto vkv = TextCardLayoutType::vkvTextCardLayoutType();
    auto vkh = TextCardLayoutType::vkhTextCardLayoutType();
    EXPECT_EQ(vkv->formatedString(), "vkv_0_0_0_0");
    EXPECT_EQ(vkh->formatedString(), "vkh_0_1_0_0");
    // If presets were shared, this switch would show as font 1 in the next one asked for.
    vkv->switchFont();
    EXPECT_EQ(TextCardLayoutType::vkvTextCardLayoutType()->fontType, 0);
    TextCardLayoutType plain;
    expectCodes(plain, {"", 0, 0, 0, 0});
}

TEST(TextCardLayoutTypeTest, NamesTheTypefaceOfEachFontCode) {
    struct Case {
        int32_t font;
        const char* name;
    };
    // Codes 3 and -1 are outside the known range and fall back to the typeface of code 0.
    for (const Case& c :
         {Case{0, "FZQKBYSJW--GB1-0"}, Case{1, "FZSYJW--GB1-0"}, Case{2, "HelveticaNeue"},
          Case{3, "FZQKBYSJW--GB1-0"}, Case{-1, "FZQKBYSJW--GB1-0"}}) {
        SCOPED_TRACE(c.font);
        TextCardLayoutType layout;
        layout.fontType = c.font;
        EXPECT_EQ(layout.getFontString(), c.name);
    }
}

TEST(TextCardLayoutTypeTest, SwitchesCycleTheirCodes) {
    struct Case {
        int32_t from;
        int32_t font, top, align;
    };
    // The font code goes up by one and returns to 0 from 2, but 5 becomes 6. The int32 maximum
    // goes to 0 instead of overflowing. For the other two codes 1 becomes 0 and the other starting
    // values become 1.
    const Case cases[] = {
        {.from = 0, .font = 1, .top = 1, .align = 1},
        {.from = 1, .font = 2, .top = 0, .align = 0},
        {.from = 2, .font = 0, .top = 1, .align = 1},
        {.from = 5, .font = 6, .top = 1, .align = 1},
        {.from = std::numeric_limits<int32_t>::max(), .font = 0, .top = 1, .align = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        TextCardLayoutType layout;
        layout.fontType = layout.topImageType = layout.textAlign = c.from;
        layout.switchFont();
        layout.switchTopImageType();
        layout.switchTextAlign();
        EXPECT_EQ(layout.fontType, c.font);
        EXPECT_EQ(layout.topImageType, c.top);
        EXPECT_EQ(layout.textAlign, c.align);
    }
}

TEST(TextCardLayoutTypeTest, SizesComeFromTheScreenNotTheString) {
    struct Case {
        const char* name;
        double width, height;
        double title, content, from, lineSpacing;
    };
    // The last row swaps width and height and expects the sizes of the 414 row, so the shorter
    // side decides.
    const Case cases[] = {
        {"375", 375, 667, 18, 15, 14, 8},
        {"414", 414, 736, 21, 17, 15, 9},
        {"320", 320, 568, 17, 14, 12, 7},
        {"414 in landscape", 736, 414, 21, 17, 15, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDevice device;
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& facts) {
            facts.screenWidth = c.width;
            facts.screenHeight = c.height;
        }));
        // Four ways to get a layout: parsed, fallen back, preset and plainly constructed. Each
        // must carry the screen's sizes, whatever its codes are.
        for (const auto& layout : {TextCardLayoutType::textCardLayoutWithString("vkh_1_1_2_1"),
                                   TextCardLayoutType::textCardLayoutWithString("bad"),
                                   TextCardLayoutType::vkhTextCardLayoutType(),
                                   std::make_shared<TextCardLayoutType>()}) {
            EXPECT_EQ(layout->titleFontSize, c.title);
            EXPECT_EQ(layout->contentFontSize, c.content);
            EXPECT_EQ(layout->fromFontSize, c.from);
            EXPECT_EQ(layout->v_lineSpacing, c.lineSpacing);
            EXPECT_EQ(layout->h_lineSpacing, c.lineSpacing);
            EXPECT_EQ(layout->v_paraSpacing, 0);
            EXPECT_EQ(layout->h_paraSpacing, 0);
        }
    }
}
