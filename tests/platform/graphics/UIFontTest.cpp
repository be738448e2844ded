// Groups: the font table (application names keep their name, map to installed
// faces, unknown names fail); metrics (scale with size); fallback faces for
// characters a face lacks.
#include <gtest/gtest.h>

#include "platform/graphics/UIFont.h"
#include "platform/graphics/detail/FontFace.h"

// Checks the way from a font name to an installed face, and what a font reports about itself. A
// name looked up through UIFont gives a shared font or none, while CTFont substitutes a face. The
// later tests go from the font to its face, comparing metrics across sizes and looking for
// characters there or in a fallback face. They rely on the fonts named in the first table being
// installed.
TEST(UIFont, ApplicationNamesMapToInstalledFacesAndKeepTheirName) {
    struct Case {
        const char* name;
        const char* family;
    };
    constexpr Case kCases[] = {
        {.name = "FZQKBYSJW--GB1-0", .family = "LXGW WenKai"},
        {.name = "FZSYJW--GB1-0", .family = "Noto Serif CJK SC"},
        {.name = "FZZXHJW--GB1-0", .family = "Noto Sans CJK SC"},
        {.name = "HelveticaNeue", .family = "DejaVu Sans"},
        {.name = "HelveticaNeue-Light", .family = "DejaVu Sans"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto font = UIFont::fontWithName(c.name, 15);
        ASSERT_NE(font, nullptr);
        // The font goes on reporting the name asked for; only familyName shows which installed
        // family stands in.
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(font->pointSize(), 15);
        EXPECT_EQ(font->familyName(), c.family);
    }
    // The light face is another file than the regular one.
    EXPECT_NE(UIFont::fontWithName("HelveticaNeue-Light", 14)->face()->path(),
              UIFont::fontWithName("HelveticaNeue", 14)->face()->path());
}

TEST(UIFont, UnknownNameGivesNoFontButTheTextSystemFallsBack) {
    EXPECT_EQ(UIFont::fontWithName("NoSuchFont-Regular", 12), nullptr);
    // The substitute keeps the requested size of 9.
    auto font = CTFont::createWithName("NoSuchFont-Regular", 9);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pointSize(), 9);
}

TEST(UIFont, SameNameAndSizeIsOneObject) {
    // Identity is tested, not likeness: the pointers themselves must be equal.
    EXPECT_EQ(UIFont::fontWithName("FZSYJW--GB1-0", 17), UIFont::fontWithName("FZSYJW--GB1-0", 17));
    EXPECT_NE(UIFont::fontWithName("FZSYJW--GB1-0", 17), UIFont::fontWithName("FZSYJW--GB1-0", 18));
    // Resizing an existing font must lead to the same shared object as asking for that size
    // directly.
    EXPECT_EQ(UIFont::systemFontOfSize(8)->fontWithSize(7), UIFont::systemFontOfSize(7));
}

TEST(UIFont, SizeThatIsNotPositiveGivesTheDefaultSize) {
    // NaN is listed because it compares false with everything, so a test for size <= 0 alone would
    // let it through.
    for (double size : {0.0, -3.0, std::nan("")}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(UIFont::systemFontOfSize(size)->pointSize(), 12);
    }
}

TEST(UIFont, MetricsScaleWithSizeAndAddUp) {
    auto small = UIFont::fontWithName("FZQKBYSJW--GB1-0", 10);
    auto large = UIFont::fontWithName("FZQKBYSJW--GB1-0", 20);
    EXPECT_GT(small->ascender(), 0);
    EXPECT_LT(small->descender(), 0);
    // Metrics grow in proportion, without rounding to whole pixels at either size.
    EXPECT_DOUBLE_EQ(large->ascender(), 2 * small->ascender());
    EXPECT_DOUBLE_EQ(large->descender(), 2 * small->descender());
    // The descender is negative, so subtracting it adds its depth: 18, -5 and a leading of 1 would
    // make 24.
    EXPECT_DOUBLE_EQ(large->lineHeight(),
                     large->ascender() - large->descender() + large->leading());
    EXPECT_GT(large->capHeight(), large->xHeight());
    EXPECT_GT(large->lineHeight(), large->pointSize());
}

TEST(UIFont, SystemFontsAreRegularAndBoldFaces) {
    auto regular = UIFont::systemFontOfSize(14);
    auto bold = UIFont::boldSystemFontOfSize(14);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(regular->fontName(), bold->fontName());
    EXPECT_NE(regular->face(), bold->face());
    // The regular system face has Chinese characters of its own, without need of a fallback.
    EXPECT_TRUE(regular->face()->hasCharacter(U'中'));
}

TEST(UIFont, CharactersALatinFaceLacksComeFromAFallbackFace) {
    auto latin = UIFont::fontWithName("HelveticaNeue", 15);
    // Addresses are compared: for a character the face has, the very same face object must come
    // back.
    EXPECT_EQ(&latin->faceForCharacter(U'A'), latin->face().get());
    const textengine::FontFace& chinese = latin->faceForCharacter(U'字');
    EXPECT_NE(&chinese, latin->face().get());
    EXPECT_TRUE(chinese.hasCharacter(U'字'));
}

TEST(UIFont, FaceKnowsItsCharactersAsItsCharacterMapSays) {
    // Kept answers against the character map, asked twice (the second time from what is
    // kept), across the basic plane's blocks and beyond it.
    for (const char* name : {"FZQKBYSJW--GB1-0", "FZZXHJW--GB1-0", "HelveticaNeue"}) {
        SCOPED_TRACE(name);
        const auto& face = *UIFont::fontWithName(name, 17)->face();
        for (int pass = 0; pass < 2; ++pass) {
            size_t has = 0;
            // A step of 7 gives some 9,400 samples and still visits every run of 256 codes at
            // least 36 times.
            for (char32_t c = 0; c < 0x10000; c += 7) {
                // Glyph 0 is the font's missing glyph, so any other number means the character is
                // there.
                ASSERT_EQ(face.hasCharacter(c), face.glyphForCharacter(c) != 0) << int(c);
                has += face.hasCharacter(c);
            }
            // Without this, a face that found nothing would pass, since both sides above would
            // agree on false.
            EXPECT_GT(has, 10u);
            // These lie beyond 0xFFFF, in planes 2, 1 and 16; the last is the highest code point
            // there is.
            for (char32_t c : {U'\U00020000', U'\U0001F600', U'\U0010FFFF'})
                EXPECT_EQ(face.hasCharacter(c), face.glyphForCharacter(c) != 0) << int(c);
        }
    }
}
