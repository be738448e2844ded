/*
 * Builds a fixed passage in which each run of Latin letters and marks gives way to one placeholder
 * character, then draws it in two passes inside a context turned a quarter turn. The first pass
 * draws the other characters one by one; the second lays each Latin run out again in the room its
 * placeholder took up in the line. The two halves meet in the attribute kEnglishAttributeName:
 * sampleAttributedText stores the run's text there and drawRect looks it up.
 */
#include "cards/QVCoreTextVerticalTextLabel.h"

#include <numbers>
#include <utility>

#include "app/QVLog.h"
#include "platform/foundation/NSRegularExpression.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFrame.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/CTRun.h"
#include "platform/graphics/CTRunDelegate.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

const char* const QVCoreTextVerticalTextLabel::kSample =
    "秋天的傍晚，我们在old bookshop里读到一句话：\"Every moment is a fresh beginning.\" "
    "窗外的风很轻，"
    "桂花落在石阶上，像一封没有寄出的信。Time flies, 时光匆匆，唯有文字留下温度与微光，久久不散。";

namespace {

// The placeholder of a Latin run: its measured size, owned by the delegate's callbacks.
std::shared_ptr<CTRunDelegate> latinRunDelegate(CGSize size) {
    auto extent = std::make_shared<std::pair<double, double>>(size.width, size.height);
    return CTRunDelegate::create({
        .getAscent = [extent] { return extent->second; },
        .getDescent = [] { return 1.0; },
        .getWidth = [extent] { return extent->first; },
    });
}

}  // namespace

NSAttributedString QVCoreTextVerticalTextLabel::sampleAttributedText() {
    const std::string plain = std::string("○    ") + kSample;
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setParagraphSpacing(10);
    style->setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    NSMutableAttributedString text(
        plain, {{NSFontAttributeName, UIFont::fontWithName("FZQKBYSJW--GB1-0", 17)},
                {NSParagraphStyleAttributeName, style}});
    text.addAttribute(NSForegroundColorAttributeName, UIColor::colorWithRed(1, 0, 0, 1),
                      NSMakeRange(0, 1));

    // The pattern holds no space, so "old bookshop" gives two runs and two placeholders with the
    // space left between them.
    static const auto latin = NSRegularExpression::regularExpressionWithPattern("[a-zA-Z.,'\"]+");
    NSUInteger shift = 0;
    // Matches are positions in plain, which stays as it is, while text gets shorter with each
    // replacement; shift counts the units removed so far. "old" starts at 14 and its three letters
    // become one, so shift is 2 and "bookshop", at 18 in plain, is found at 16 in text.
    for (const NSTextCheckingResult& match : latin->matchesInString(plain)) {
        const NSRange place = NSMakeRange(match.range.location - shift, match.range.length);
        // Copied before the replacement below removes the letters, as both the measuring and the
        // second drawing pass need the run with its font and style.
        const NSAttributedString run = text.attributedSubstringFromRange(place);
        const CGSize measured = size(run);
        text.replaceCharactersInRange(place, "\uFFFC");
        shift += match.range.length - 1;
        const NSRange placeholder = NSMakeRange(place.location, 1);
        text.addAttribute(kCTRunDelegateAttributeName, latinRunDelegate(measured), placeholder);
        text.addAttribute(kEnglishAttributeName, std::make_shared<NSAttributedString>(run),
                          placeholder);
    }
    return text;
}

void QVCoreTextVerticalTextLabel::setText(std::string_view) {
    setAttributedText(sampleAttributedText());
}

void QVCoreTextVerticalTextLabel::drawRect(const CGRect&) {
    auto context = UIGraphics::getCurrentContext();
    const NSAttributedString& text = attributedText();
    if (!context || text.length() == 0) return;
    const double w = bounds().size.width, h = bounds().size.height;

    context->saveGState();
    // Together the three steps take a layout point (x, y) to the view point (y - 5, x + 17), so
    // (0, 100) lands at (95, 17). A line therefore runs down the view, and the first line, highest
    // in y, stands furthest right.
    context->scaleCTM(1, -1);
    context->rotateCTM(-std::numbers::pi / 2);
    context->translateCTM(17, -5);
    // Turns each glyph back against the context's quarter turn, so that the characters stand
    // upright in their columns.
    context->setTextMatrix(CGAffineTransform::makeRotation(std::numbers::pi / 2));
    auto framesetter = CTFramesetter::createWithAttributedString(text);
    // Width and height are swapped because the layout happens before the turn: a line may be as
    // long as the view is high.
    auto frame = framesetter->createFrame(NSMakeRange(0, 0),
                                          CGPath::createWithRect(CGRect::make(0, 0, h, w)));
    const auto& lines = frame->getLines();
    const auto& origins = frame->lineOrigins();
    // The kit's text matrix turns a whole line about its origin, so each character is
    // drawn on its own at its place in the line: turned about itself, as the text system
    // of the phone turns glyphs.
    for (size_t i = 0; i < lines.size() && i < origins.size(); ++i) {
        const NSRange range = lines[i]->getStringRange();
        for (NSUInteger k = range.location; k < range.location + range.length; ++k) {
            const char16_t ch = text.characters()[k];
            // A placeholder is left to the second pass, and a low surrogate has already been drawn
            // together with the high one before it.
            if (ch == u'\uFFFC' || ch == u'\n' || (ch >= 0xDC00 && ch <= 0xDFFF)) continue;
            const NSUInteger units = ch >= 0xD800 && ch <= 0xDBFF ? 2 : 1;
            auto glyph = CTLine::createWithAttributedString(
                text.attributedSubstringFromRange(NSMakeRange(k, units)));
            // The index k counts from the start of the whole text, as the line's string range
            // does, so it is not made relative to the line.
            context->setTextPosition(origins[i].x + lines[i]->getOffsetForStringIndex(k),
                                     origins[i].y);
            glyph->draw(*context);
        }
    }

    // Without the glyphs' own turn, the Latin runs of the second pass follow the line's direction,
    // down the view.
    context->setTextMatrix(CGAffineTransform{});
    for (size_t i = 0; i < lines.size() && i < origins.size(); ++i) {
        for (const auto& run : lines[i]->getGlyphRuns()) {
            const AttributeValue* english = run->getAttributes().find(kEnglishAttributeName);
            auto latin = english ? english->object<NSAttributedString>() : nullptr;
            if (!latin) continue;
            CGFloat ascent = 0, descent = 0;
            // The width and ascent come back from the placeholder's run delegate, with 1 for the
            // descent: a run measured 40 by 20 gets a place 40 wide and 21 high. At offset 30 in a
            // line starting at 0 it begins at 18, which is 12 further up the view.
            const double width =
                run->getTypographicBounds(NSMakeRange(0, 0), &ascent, &descent, nullptr);
            const CGFloat offset =
                lines[i]->getOffsetForStringIndex(run->getStringRange().location);
            const CGRect place =
                CGRect::make(origins[i].x + offset - 12, origins[i].y, width, ascent + descent);
            QVLog::logCGRect(place);
            auto runFrame = CTFramesetter::createWithAttributedString(*latin)->createFrame(
                NSMakeRange(0, 0), CGPath::createWithRect(place));
            runFrame->draw(*context);
        }
    }
    context->restoreGState();
}
