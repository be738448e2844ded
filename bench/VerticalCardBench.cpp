// A card's text laid out in vertical columns and drawn, as the vertical label does on
// every draw: a 275 x 212 point frame at scale 2 filled with text (measure, then lay out
// again and draw). The frame holds about 180 characters of this text; the text is cut to
// what it holds, so that every character given is laid out and drawn (the "characters"
// counter). Goal: under 2 ms a card. Layout and drawing are also timed apart.
#include <benchmark/benchmark.h>

#include "platform/foundation/NSString.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

namespace {

constexpr double kWidth = 275, kHeight = 212, kScale = 2;

// The card's content as the card model and the vertical label prepare it, `length`
// UTF-16 units of body text.
NSAttributedString cardText(NSUInteger length) {
    std::string body;
    const std::string poem =
        "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，"
        "泪雨零铃终不怨。Life is what happens when you are busy. 何如薄幸锦衣郎，比翼连枝当日愿。";
    while (NSString::length(body) < length) body += poem;
    body = NSString::substringToIndex(body, length);
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineSpacing(8);
    TextAttributes attributes;
    attributes.set(NSFontAttributeName, UIFont::fontWithName("FZQKBYSJW--GB1-0", 15));
    attributes.set(NSParagraphStyleAttributeName, style);
    attributes.set(kCTKernAttributeName, 1);
    attributes.set(kCTVerticalFormsAttributeName, true);
    NSMutableAttributedString text("○\uFFFC" + body, attributes);
    text.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(8), NSMakeRange(0, 1));
    text.addAttribute(NSForegroundColorAttributeName, UIColor::redColor(), NSMakeRange(0, 1));
    text.addAttribute(NSStrokeWidthAttributeName, 6, NSMakeRange(0, 1));
    text.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(7), NSMakeRange(1, 1));
    const std::u16string& units = text.characters();
    auto latin = [&](NSUInteger k) {
        return k < units.size() &&
               ((units[k] >= u'a' && units[k] <= u'z') || (units[k] >= u'A' && units[k] <= u'Z'));
    };
    for (NSUInteger i = 0; i < units.size();) {
        if (!latin(i)) {
            ++i;
            continue;
        }
        NSUInteger j = i;
        while (latin(j)) ++j;
        text.addAttribute(kCTVerticalFormsAttributeName, false, NSMakeRange(i, j - i));
        text.removeAttribute(kCTKernAttributeName, NSMakeRange(i, j - i));
        text.addAttribute(NSBaselineOffsetAttributeName, 10, NSMakeRange(i, j - i));
        i = j;
    }
    return text;
}

const TextAttributes& vertical() {
    static const TextAttributes attributes{{kCTFrameProgressionAttributeName, 1}};
    return attributes;
}

std::shared_ptr<CTFrame> layOut(const NSAttributedString& text) {
    auto setter = CTFramesetter::createWithAttributedString(text);
    return setter->createFrame(NSMakeRange(0, 0),
                               CGPath::createWithRect(CGRect::make(0, 0, kWidth, kHeight)),
                               &vertical());
}

// The longest card text the frame shows whole.
const NSAttributedString& fullCard() {
    static const NSAttributedString text = [] {
        const NSUInteger shown = layOut(cardText(298))->getVisibleStringRange().length;
        return cardText(shown - 2);  // the mark and its attachment come before the body
    }();
    return text;
}

void countCharacters(benchmark::State& state, const NSAttributedString& text) {
    if (layOut(text)->getVisibleStringRange().length != text.length())
        state.SkipWithError("the frame does not show the whole text");
    state.counters["characters"] = double(text.length());
}

std::shared_ptr<CGBitmapContext> cardContext() {
    auto context =
        CGBitmapContext::create(size_t(kWidth * kScale), size_t(kHeight * kScale), 8, 0,
                                CGColorSpace::createDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    context->scaleCTM(kScale, kScale);
    return context;
}

void BM_VerticalCardLayoutAndDraw(benchmark::State& state) {
    const NSAttributedString& text = fullCard();
    auto context = cardContext();
    for (auto _ : state) {
        context->clearRect(CGRect::make(0, 0, kWidth, kHeight));
        auto measured = layOut(text);  // the label measures first
        benchmark::DoNotOptimize(measured->getVisibleStringRange());
        auto frame = layOut(text);
        context->setTextMatrix(CGAffineTransformIdentity);
        frame->draw(*context);
    }
    countCharacters(state, text);
}
BENCHMARK(BM_VerticalCardLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_VerticalCardLayout(benchmark::State& state) {
    const NSAttributedString& text = fullCard();
    for (auto _ : state) benchmark::DoNotOptimize(layOut(text));
    countCharacters(state, text);
}
BENCHMARK(BM_VerticalCardLayout)->Unit(benchmark::kMillisecond);

void BM_VerticalCardDraw(benchmark::State& state) {
    const NSAttributedString& text = fullCard();
    auto context = cardContext();
    auto frame = layOut(text);
    for (auto _ : state) {
        context->clearRect(CGRect::make(0, 0, kWidth, kHeight));
        context->setTextMatrix(CGAffineTransformIdentity);
        frame->draw(*context);
    }
    countCharacters(state, text);
}
BENCHMARK(BM_VerticalCardDraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
