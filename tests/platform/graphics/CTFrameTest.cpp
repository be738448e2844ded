// Groups: drawing (ink where the line origins say, colours); vertical glyphs (upright
// ideographs, sideways Latin letters, punctuation in its vertical form), probed in
// rendered pixels; emoji in their own colours; pictures of a vertical card text and a
// horizontal text written for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/graphics/CTFrame.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

namespace {

const TextAttributes kVertical{{kCTFrameProgressionAttributeName, kCTFrameProgressionRightToLeft}};

// A white y-up bitmap (the text system's own space) that frames draw into.
class Canvas {
public:
    Canvas(size_t width, size_t height)
        : context_(CGBitmapContext::create(width, height, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaPremultipliedFirst)) {
        context_->setRGBFillColor(1, 1, 1, 1);
        context_->fillRect(CGRect::make(0, 0, double(width), double(height)));
    }
    CGBitmapContext& context() { return *context_; }

    // Ink: a pixel clearly darker than the white ground. x, y in the y-up user space.
    bool ink(int x, int y) {
        if (x < 0 || y < 0 || x >= int(context_->width()) || y >= int(context_->height()))
            return false;
        const uint32_t p = context_->pixelAt(size_t(x), context_->height() - 1 - size_t(y));
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r + g + b < 3 * 160;
    }
    uint32_t rgb(int x, int y) {
        return context_->pixelAt(size_t(x), context_->height() - 1 - size_t(y)) & 0xFFFFFF;
    }
    // The box of the ink inside area (user space, y up); null when there is none.
    CGRect inkBox(CGRect area) {
        CGRect box = CGRect::null();
        for (int y = int(area.minY()); y < int(area.maxY()); ++y)
            for (int x = int(area.minX()); x < int(area.maxX()); ++x)
                if (ink(x, y)) box = box.unionRect(CGRect::make(x, y, 1, 1));
        return box;
    }
    int inkCount(CGRect area) {
        int n = 0;
        for (int y = int(area.minY()); y < int(area.maxY()); ++y)
            for (int x = int(area.minX()); x < int(area.maxX()); ++x) n += ink(x, y);
        return n;
    }
    CGRect all() const {
        return CGRect::make(0, 0, double(context_->width()), double(context_->height()));
    }

private:
    std::shared_ptr<CGBitmapContext> context_;
};

std::shared_ptr<CTFrame> drawFrame(Canvas& canvas, const NSAttributedString& text, CGRect rect,
                                   bool vertical) {
    auto frame = CTFramesetter::createWithAttributedString(text)->createFrame(
        NSMakeRange(0, 0), CGPath::createWithRect(rect), vertical ? &kVertical : nullptr);
    canvas.context().setTextMatrix(CGAffineTransformIdentity);
    frame->draw(canvas.context());
    return frame;
}

TextAttributes fontOnly(const char* name, double size) {
    return {{NSFontAttributeName, UIFont::fontWithName(name, size)}};
}

// Where a person can look at the pictures: $VESK_TEST_OUTPUT_DIR, else "pictures" in
// the working folder (the build folder under ctest).
std::filesystem::path pictureFolder() {
    const char* dir = std::getenv("VESK_TEST_OUTPUT_DIR");
    std::filesystem::path folder = dir && *dir ? dir : "pictures";
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

TEST(CTFrame, DrawsInkWhereTheLineOriginsSay) {
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Canvas canvas(300, 200);
        NSAttributedString text("永和九年岁在癸丑暮春之初会于会稽山阴之兰亭",
                                fontOnly("FZQKBYSJW--GB1-0", 20));
        const CGRect rect = CGRect::make(20, 10, 200, 150);
        auto frame = drawFrame(canvas, text, rect, vertical);
        ASSERT_GE(frame->getLines().size(), 2u);
        CGRect expected = CGRect::null();
        for (size_t i = 0; i < frame->getLines().size(); ++i) {
            SCOPED_TRACE(i);
            const auto& line = *frame->getLines()[i];
            const CGPoint o{rect.origin.x + frame->lineOrigins()[i].x,
                            rect.origin.y + frame->lineOrigins()[i].y};
            // The line's typographic box on the page, and the ink inside it.
            const CGRect box = line.getBoundsWithOptions(0);
            const CGRect page = vertical ? CGRect::make(o.x + box.minY(), o.y - box.maxX(),
                                                        box.height(), box.width())
                                         : box.offset(o.x, o.y);
            const CGRect ink = canvas.inkBox(page.inset(-1, -1));
            ASSERT_FALSE(ink.isNull());
            EXPECT_GT(ink.width() * ink.height(), 0.5 * page.width() * page.height());
            expected = expected.unionRect(page);
        }
        // Nothing is drawn outside the lines' boxes.
        const CGRect all = canvas.inkBox(canvas.all());
        EXPECT_TRUE(expected.inset(-2, -2).contains(all)) << NSStringFromCGRect(all);
    }
}

TEST(CTFrame, ColoursComeFromEitherKeyAndDefaultToBlack) {
    Canvas canvas(240, 100);
    NSMutableAttributedString text("一一一", fontOnly("FZQKBYSJW--GB1-0", 50));
    text.addAttribute(NSForegroundColorAttributeName, UIColor::redColor(), NSMakeRange(0, 1));
    text.addAttribute(kCTForegroundColorAttributeName, CGColor::createGenericRGB(0, 0, 1, 1),
                      NSMakeRange(1, 1));
    auto frame = drawFrame(canvas, text, CGRect::make(0, 0, 240, 100), false);
    ASSERT_EQ(frame->getLines().size(), 1u);
    // The middle of each horizontal stroke.
    const double y = frame->lineOrigins()[0].y + 50 * 0.36;
    auto strokeColour = [&](int i) {
        for (int dy = -4; dy <= 4; ++dy)
            if (canvas.ink(25 + 50 * i, int(y) + dy)) return canvas.rgb(25 + 50 * i, int(y) + dy);
        return 0xFFFFFFu;
    };
    EXPECT_EQ(strokeColour(0), 0xFF0000u);
    EXPECT_EQ(strokeColour(1), 0x0000FFu);
    EXPECT_EQ(strokeColour(2), 0x000000u);
}

// Emoji keep their own colours whatever the text's colour; the text colour's alpha fades
// them as it fades the text. Upright in columns, inside the column's box.
TEST(CTFrame, EmojiAreDrawnInTheirOwnColoursAtTheTextsAlpha) {
    // Pixels of the emoji's yellow (🌙, 😀) in area, and the mean of their blue channel.
    auto yellow = [](Canvas& canvas, CGRect area, double* meanBlue) {
        int n = 0;
        double blue = 0;
        for (int y = int(area.minY()); y < int(area.maxY()); ++y)
            for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
                const uint32_t p = canvas.rgb(x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (r > 200 && g > 150 && r - b > 60) {
                    ++n;
                    blue += b;
                }
            }
        if (meanBlue) *meanBlue = n ? blue / n : 0;
        return n;
    };
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        double opaqueBlue = 0, fadedBlue = 0;
        int opaque = 0;
        for (double alpha : {1.0, 0.5}) {
            SCOPED_TRACE(alpha);
            Canvas canvas(240, 240);
            NSMutableAttributedString text("月🌙笑😀", fontOnly("FZQKBYSJW--GB1-0", 40));
            text.addAttribute(NSForegroundColorAttributeName, UIColor::colorWithRed(0, 0, 1, alpha),
                              NSMakeRange(0, text.length()));
            const CGRect rect = CGRect::make(10, 10, 220, 220);
            auto frame = drawFrame(canvas, text, rect, vertical);
            ASSERT_EQ(frame->getLines().size(), 1u);
            if (alpha == 1) {
                opaque = yellow(canvas, canvas.all(), &opaqueBlue);
                EXPECT_GT(opaque, 400);  // two yellow faces of about 40 x 40 pixels
                // Upright in the column: the emoji lie within the column's 40-pixel width.
                if (vertical) {
                    const double x = rect.minX() + frame->lineOrigins()[0].x;
                    EXPECT_EQ(yellow(canvas, CGRect::make(x - 22, 0, 44, 240), nullptr), opaque);
                }
            } else {
                // Half as strong over white: lighter yellow, more blue, as many pixels or
                // a few less.
                const int faded = yellow(canvas, canvas.all(), &fadedBlue);
                EXPECT_GT(faded, opaque / 2);
                EXPECT_GT(fadedBlue, opaqueBlue + 40);
            }
        }
    }
}

TEST(CTFrame, IdeographsStandUprightAndLatinLettersLieOnTheirSide) {
    // "一" is a wide, flat stroke; "A" has its apex on top. In a column the stroke
    // must stay wide and flat, and the apex of "A" must point to the right. The serif face
    // (Noto Serif CJK) puts serifs on the letter's feet, so its legs hold far more ink than
    // its apex.
    const double size = 60;
    Canvas canvas(200, 200);
    NSAttributedString text("一A", fontOnly("FZSYJW--GB1-0", size));
    auto frame = drawFrame(canvas, text, CGRect::make(0, 0, 200, 200), true);
    ASSERT_EQ(frame->getLines().size(), 1u);
    const auto& line = *frame->getLines()[0];
    const CGPoint o = frame->lineOrigins()[0];
    const double aStart = line.getOffsetForStringIndex(1);
    const double aEnd = line.getOffsetForStringIndex(2);

    const CGRect stroke = canvas.inkBox(CGRect::make(o.x - size, o.y - aStart, 2 * size, aStart));
    ASSERT_FALSE(stroke.isNull());
    EXPECT_GT(stroke.width(), 4 * stroke.height());

    const CGRect a = canvas.inkBox(CGRect::make(o.x - size, o.y - aEnd, 2 * size, aEnd - aStart));
    ASSERT_FALSE(a.isNull());
    const double band = a.width() * 0.2;
    const int left = canvas.inkCount(CGRect::make(a.minX(), a.minY(), band, a.height()));
    const int right = canvas.inkCount(CGRect::make(a.maxX() - band, a.minY(), band, a.height()));
    EXPECT_GT(left, 2 * right);  // the legs lie to the left, the apex points right
    // Turned, the letter's height runs across the column and its width down it.
    const int top = canvas.inkCount(CGRect::make(a.minX(), a.maxY() - band, a.width(), band));
    const int bottom = canvas.inkCount(CGRect::make(a.minX(), a.minY(), a.width(), band));
    EXPECT_LT(std::abs(top - bottom), std::max(top, bottom) / 2);  // symmetric top to bottom

    // The same letter standing upright (vertical forms) keeps its apex on top.
    Canvas upright(200, 200);
    TextAttributes forms = fontOnly("FZSYJW--GB1-0", size);
    forms.set(kCTVerticalFormsAttributeName, true);
    auto f2 =
        drawFrame(upright, NSAttributedString("A", forms), CGRect::make(0, 0, 200, 200), true);
    const CGRect b = upright.inkBox(upright.all());
    ASSERT_FALSE(b.isNull());
    const double rows = b.height() * 0.2;
    EXPECT_GT(upright.inkCount(CGRect::make(b.minX(), b.minY(), b.width(), rows)),
              2 * upright.inkCount(CGRect::make(b.minX(), b.maxY() - rows, b.width(), rows)));
}

TEST(CTFrame, IdeographicFullStopMovesToTheUpperRightInAColumn) {
    const double size = 80;
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Canvas canvas(200, 200);
        auto frame = drawFrame(canvas, NSAttributedString("。", fontOnly("FZSYJW--GB1-0", size)),
                               CGRect::make(0, 0, 200, 200), vertical);
        const CGRect ink = canvas.inkBox(canvas.all());
        ASSERT_FALSE(ink.isNull());
        const CGPoint o = frame->lineOrigins()[0];
        // The character's em square on the page.
        const CGRect em = vertical ? CGRect::make(o.x - size / 2, o.y - size, size, size)
                                   : CGRect::make(o.x, o.y - 0.12 * size, size, size);
        const bool right = ink.midX() > em.midX();
        const bool up = ink.midY() > em.midY();
        EXPECT_EQ(right, vertical);
        EXPECT_EQ(up, vertical);
    }
}

// Pictures for a person: the product's card text in columns read right to left, and
// a horizontal text. Written at scale 2 as the phone shows them.
TEST(CTFrame, WritesPicturesOfAVerticalCardAndAHorizontalText) {
    const CGSize size{275, 212};
    auto content = UIFont::fontWithName("FZQKBYSJW--GB1-0", 15);
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineSpacing(8);
    const std::string body =
        "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。"
        "骊山语罢清宵半，泪雨零铃终不怨。Life is what happens when you're busy making "
        "other plans. 何如薄幸锦衣郎，比翼连枝当日愿。2015年6月1日「纳兰」\n"
        "一生一代一双人，争教两处销魂。相思相望不相亲，天为谁春。";
    // As the card builds it: a red ring, a small gap, then the content; the vertical
    // label then stands everything upright except runs of ASCII letters, which lie on
    // their side, lose their kerning and move across the column by 10 points.
    TextAttributes attributes;
    attributes.set(NSFontAttributeName, content);
    attributes.set(NSParagraphStyleAttributeName, style);
    attributes.set(kCTKernAttributeName, 1);
    attributes.set(kCTVerticalFormsAttributeName, true);
    NSMutableAttributedString card("○\uFFFC" + body + body, attributes);
    TextAttributes ring;
    ring.set(NSFontAttributeName, UIFont::systemFontOfSize(8));
    ring.set(NSForegroundColorAttributeName, UIColor::redColor());
    ring.set(NSStrokeWidthAttributeName, 6);
    card.addAttributes(ring, NSMakeRange(0, 1));
    card.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(7), NSMakeRange(1, 1));
    const std::u16string& units = card.characters();
    for (NSUInteger i = 0; i < units.size();) {
        auto latin = [&](NSUInteger k) {
            return k < units.size() && ((units[k] >= u'a' && units[k] <= u'z') ||
                                        (units[k] >= u'A' && units[k] <= u'Z'));
        };
        if (!latin(i)) {
            ++i;
            continue;
        }
        NSUInteger j = i;
        while (latin(j)) ++j;
        card.addAttribute(kCTVerticalFormsAttributeName, false, NSMakeRange(i, j - i));
        card.removeAttribute(kCTKernAttributeName, NSMakeRange(i, j - i));
        card.addAttribute(NSBaselineOffsetAttributeName, 10, NSMakeRange(i, j - i));
        i = j;
    }

    auto render = [&](const NSAttributedString& text, bool vertical) {
        UIGraphics::beginImageContextWithOptions(size, false, 2);
        auto context = UIGraphics::getCurrentContext();
        context->setRGBFillColor(1, 1, 1, 1);
        context->fillRect(CGRect::make(0, 0, size.width, size.height));
        // As the labels draw: flip to the text system's y-up space.
        context->translateCTM(0, size.height);
        context->scaleCTM(1, -1);
        context->setTextMatrix(CGAffineTransformIdentity);
        auto frame = CTFramesetter::createWithAttributedString(text)->createFrame(
            NSMakeRange(0, 0), CGPath::createWithRect(CGRect::make(0, 0, size.width, size.height)),
            vertical ? &kVertical : nullptr);
        frame->draw(*context);
        auto image = UIGraphics::getImageFromCurrentImageContext();
        UIGraphics::endImageContext();
        return std::make_pair(frame, image);
    };

    auto [verticalFrame, verticalImage] = render(card, true);
    EXPECT_GT(verticalFrame->getLines().size(), 5u);
    EXPECT_LT(verticalFrame->getVisibleStringRange().length, card.length());

    NSMutableAttributedString horizontal(
        body, {{NSFontAttributeName, content}, {NSParagraphStyleAttributeName, style}});
    auto [horizontalFrame, horizontalImage] = render(horizontal, false);
    EXPECT_GT(horizontalFrame->getLines().size(), 3u);

    const std::filesystem::path folder = pictureFolder();
    for (const auto& [name, image] : {std::make_pair("VerticalCard.png", verticalImage),
                                      std::make_pair("HorizontalText.png", horizontalImage)}) {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->CGImage()->width(), 550u);
        auto png = image->PNGRepresentation();
        ASSERT_TRUE(png.has_value());
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png->bytes()), std::streamsize(png->length()));
        EXPECT_TRUE(out.good()) << (folder / name);
    }
}
