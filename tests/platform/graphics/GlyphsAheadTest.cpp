// Gathering the glyphs a drawing's text would draw, without drawing it: what is gathered
// (the text inside the size, at the scale), that nothing is drawn or made while gathering,
// that drawing goes on as before afterwards, and the masks made then or in the background.
#include <gtest/gtest.h>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/GlyphsAhead.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/detail/GlyphMasks.h"

namespace {

using textengine::GlyphMasks;

std::shared_ptr<CTLine> lineOf(const std::string& text) {
    return CTLine::createWithAttributedString(NSAttributedString(
        text, TextAttributes{{NSFontAttributeName, UIFont::fontWithName("FZSYJW--GB1-0", 17)}}));
}

// Draws the line with its baseline at y points down the context, as labels draw.
void drawAt(CGContext& context, const CTLine& line, CGFloat y) {
    context.setTextMatrix(CGAffineTransform::makeScale(1, -1));
    context.setTextPosition(4, y);
    line.draw(context);
}

// The masks made while the line is drawn at y into a 200 x 60 point image at scale 2;
// whether it inked the image, into inked.
uint64_t masksMadeDrawing(const CTLine& line, CGFloat y, bool* inked = nullptr) {
    const uint64_t before = GlyphMasks::shared().made();
    UIGraphics::beginImageContextWithOptions({200, 60}, false, 2);
    drawAt(*UIGraphics::getCurrentContext(), line, y);
    if (inked) {
        const auto image = UIGraphics::getImageFromCurrentImageContext()->CGImage();
        *inked = false;
        for (size_t row = 0; row < image->height() && !*inked; ++row)
            for (size_t column = 0; column < image->width() && !*inked; ++column)
                *inked = image->pixelAt(column, row) != 0;
    }
    UIGraphics::endImageContext();
    return GlyphMasks::shared().made() - before;
}

}  // namespace

TEST(GlyphsAhead, GathersTheTextADrawingWouldDrawAndMakesItsMasksAhead) {
    GlyphMasks::shared().clear();
    auto inside = lineOf("鹦鹉螺蜗牛");
    auto below = lineOf("蟾蜍蝙蝠");  // drawn past the bottom of the size
    auto later = lineOf("麋鹿骆驼");

    const uint64_t before = GlyphMasks::shared().made();
    const CGContext* gathering = nullptr;
    const CGContext* current = nullptr;
    GlyphsAhead ahead = GlyphsAhead::gather({200, 60}, 2, [&](CGContext& context) {
        gathering = &context;
        current = UIGraphics::getCurrentContext().get();
        drawAt(context, *inside, 40);
        drawAt(context, *below, 200);
    });
    EXPECT_EQ(current, gathering) << "the drawing's current context";
    EXPECT_EQ(GlyphMasks::shared().made(), before) << "gathering makes nothing";
    EXPECT_EQ(ahead.count(), 5u) << "the five glyphs inside the size, each once";
    EXPECT_EQ(UIGraphics::getCurrentContext(), nullptr) << "the gathering context is gone";

    ahead.make();
    EXPECT_EQ(GlyphMasks::shared().made(), before + 5);
    bool inked = false;
    EXPECT_EQ(masksMadeDrawing(*inside, 40, &inked), 0u) << "drawn at the scale gathered";
    EXPECT_TRUE(inked) << "text draws again once the gathering is over";
    EXPECT_GT(masksMadeDrawing(*below, 40), 0u) << "not gathered: outside the size";

    // In the background.
    GlyphsAhead::gather({200, 60}, 2, [&](CGContext& context) {
        drawAt(context, *later, 40);
    }).makeSoon();
    GlyphsAhead::waitUntilMade();
    EXPECT_EQ(masksMadeDrawing(*later, 40), 0u);
}
