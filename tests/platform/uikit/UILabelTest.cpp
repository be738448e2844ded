// Groups: text drawn into pixels (place, alignment, colours of attributed runs, shadow,
// lines cut to the bounds); sizes (one line, wrapping at the preferred or the layout's width,
// a limit of lines, truncation keeping the text inside; sizes kept, by the label and by
// layout, following every change); the label's attributes over attributed text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UILabel.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

constexpr const char* kLong = "The quick brown fox jumps over the lazy dog again and again";

// The box of the pixels in rect (points) that differ from white, in points.
std::optional<CGRect> inkBounds(const UIImage& image, const CGRect& rect,
                                bool (*ink)(uint32_t) = nullptr) {
    const double s = image.scale();
    double minX = 1e9, minY = 1e9, maxX = -1, maxY = -1;
    for (double y = rect.minY(); y < rect.maxY(); y += 1 / s) {
        for (double x = rect.minX(); x < rect.maxX(); x += 1 / s) {
            const uint32_t p = pixelAt(image, x, y);
            const bool hit = ink ? ink(p) : !colorsNear(p, 0xFFFFFFFF, 40);
            if (!hit) continue;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x + 1 / s);
            maxY = std::max(maxY, y + 1 / s);
        }
    }
    if (maxX < 0) return std::nullopt;
    return CGRect::make(minX, minY, maxX - minX, maxY - minY);
}

bool reddish(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 150 && g < 110 && b < 110;
}
bool dark(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r < 90 && g < 90 && b < 90;
}

class UILabelTest : public ControlTest {
protected:
    std::shared_ptr<UILabel> addLabel(const CGRect& frame, const std::string& text) {
        auto label = std::make_shared<UILabel>(frame);
        label->setFont(UIFont::systemFontOfSize(20));
        label->setText(text);
        window_->addSubview(label);
        return label;
    }
};

TEST_F(UILabelTest, DrawsItsTextWhereTheAlignmentPutsIt) {
    struct Case {
        const char* name;
        NSTextAlignment alignment;
    };
    const Case cases[] = {{"natural", NSTextAlignment::Natural},
                          {"centre", NSTextAlignment::Center},
                          {"right", NSTextAlignment::Right}};
    const CGRect frame = CGRect::make(20, 40, 200, 60);
    auto label = addLabel(frame, "Hello");
    const CGSize text = sizeWithAttributes("Hello", {{NSFontAttributeName, label->font()}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        label->setTextAlignment(c.alignment);
        auto ink = inkBounds(*window_->renderImage(), CGRect::make(0, 0, 320, 200));
        ASSERT_TRUE(ink.has_value());
        EXPECT_TRUE(frame.contains(*ink));
        // The line is centred vertically: its ink lies around the middle.
        EXPECT_LT(ink->minY(), frame.midY());
        EXPECT_GT(ink->maxY(), frame.midY());
        EXPECT_LE(ink->height(), text.height);
        switch (c.alignment) {
            case NSTextAlignment::Center:
                EXPECT_NEAR(ink->midX(), frame.midX(), 3);
                break;
            case NSTextAlignment::Right:
                EXPECT_NEAR(ink->maxX(), frame.maxX(), 3);
                break;
            default:
                EXPECT_NEAR(ink->minX(), frame.minX(), 3);
        }
    }
}

TEST_F(UILabelTest, AttributedRunsKeepTheirColoursAndTheShadowFollowsTheText) {
    auto label = addLabel(CGRect::make(20, 40, 280, 60), "");
    NSMutableAttributedString text("Red ", {{NSForegroundColorAttributeName, UIColor::redColor()}});
    text.appendAttributedString(NSAttributedString("Black"));  // takes the label's colour
    label->setAttributedText(text);
    auto image = window_->renderImage();
    auto red = inkBounds(*image, CGRect::make(0, 0, 320, 200), reddish);
    auto black = inkBounds(*image, CGRect::make(0, 0, 320, 200), dark);
    ASSERT_TRUE(red && black);
    EXPECT_LT(red->maxX(), black->minX() + 1);

    // A red shadow below and to the right of black text.
    label->setText("Shade");
    label->setShadowColor(UIColor::redColor());
    label->setShadowOffset({3, 3});
    image = window_->renderImage();
    red = inkBounds(*image, CGRect::make(0, 0, 320, 200), reddish);
    black = inkBounds(*image, CGRect::make(0, 0, 320, 200), dark);
    ASSERT_TRUE(red && black);
    EXPECT_NEAR(red->maxX() - black->maxX(), 3, 1);
    EXPECT_NEAR(red->maxY() - black->maxY(), 3, 1);
}

TEST_F(UILabelTest, KeepsTheLinesThatFitAndCutsTheRestInsideTheBounds) {
    const CGRect oneLine = CGRect::make(20, 20, 120, 30);
    auto label = addLabel(oneLine, kLong);  // one line, truncated at the tail
    auto ink = inkBounds(*window_->renderImage(), CGRect::make(0, 0, 320, 480));
    ASSERT_TRUE(ink.has_value());
    EXPECT_TRUE(oneLine.contains(*ink));
    EXPECT_GT(ink->width(), 100);  // the line is filled up to the "…"

    // Any number of lines, but only two fit the height: those two are drawn.
    const CGFloat lineHeight =
        sizeWithAttributes("X", {{NSFontAttributeName, label->font()}}).height;
    const CGRect twoLines = CGRect::make(20, 60, 120, std::floor(lineHeight * 2.5));
    label->setFrame(twoLines);
    label->setNumberOfLines(0);
    ink = inkBounds(*window_->renderImage(), CGRect::make(0, 0, 320, 480));
    ASSERT_TRUE(ink.has_value());
    EXPECT_TRUE(twoLines.contains(*ink));
    EXPECT_GT(ink->height(), lineHeight);
    label->setNumberOfLines(2);
    const CGFloat twoLineHeight = label->sizeThatFits({120, 0}).height;
    label->setNumberOfLines(0);
    EXPECT_EQ(label->textRectForBounds(label->bounds(), 0).size.height, twoLineHeight);
}

TEST_F(UILabelTest, HighlightedTextTakesItsColourAndAShrinkingLabelFitsItsText) {
    auto label = addLabel(CGRect::make(20, 20, 200, 40), "Lit");
    label->setHighlightedTextColor(UIColor::redColor());
    EXPECT_FALSE(inkBounds(*window_->renderImage(), CGRect::make(0, 0, 320, 100), reddish));
    label->setHighlighted(true);
    EXPECT_TRUE(inkBounds(*window_->renderImage(), CGRect::make(0, 0, 320, 100), reddish));

    // Twice as wide as the label: shrunk to half its size it fits without a cut.
    const CGRect frame = CGRect::make(20, 80, 150, 40);
    const std::string text = "Shrink me to fit";
    label->setHighlighted(false);
    label->setFrame(frame);
    label->setFont(UIFont::systemFontOfSize(
        20 * 2 * 150 /
        sizeWithAttributes(text, {{NSFontAttributeName, UIFont::systemFontOfSize(20)}}).width));
    label->setText(text);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.4);
    auto shrunk = inkBounds(*window_->renderImage(), frame);
    ASSERT_TRUE(shrunk.has_value());
    EXPECT_GT(shrunk->width(), 140);  // the whole text, edge to edge
    EXPECT_LT(shrunk->height(), label->font()->lineHeight() * 0.6);
    // Not below the minimum: then it is cut.
    label->setMinimumScaleFactor(0.8);
    auto cut = inkBounds(*window_->renderImage(), frame);
    ASSERT_TRUE(cut.has_value());
    EXPECT_GT(cut->height(), shrunk->height());
}

TEST_F(UILabelTest, SizesFollowLinesAndWidths) {
    auto label = std::make_shared<UILabel>();
    label->setFont(UIFont::systemFontOfSize(17));
    label->setText(kLong);
    const TextAttributes attributes{{NSFontAttributeName, label->font()}};
    const CGSize line = sizeWithAttributes(kLong, attributes);
    const CGFloat lineHeight = sizeWithAttributes("X", attributes).height;

    // One line: the whole text, whatever width is offered.
    EXPECT_EQ(label->intrinsicContentSize(),
              (CGSize{std::ceil(line.width), std::ceil(line.height)}));
    EXPECT_EQ(label->sizeThatFits({100, 0}), label->intrinsicContentSize());

    // Any number of lines at 100 points: wraps, never wider.
    label->setNumberOfLines(0);
    const CGSize wrapped = label->sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GE(wrapped.height, std::ceil(3 * lineHeight));
    EXPECT_EQ(label->intrinsicContentSizeForWidth(100), wrapped);
    label->setPreferredMaxLayoutWidth(100);
    EXPECT_EQ(label->intrinsicContentSize(), wrapped);
    EXPECT_EQ(label->intrinsicContentSizeForWidth(300), wrapped);  // the preferred width rules

    // At most two lines.
    label->setNumberOfLines(2);
    EXPECT_EQ(label->sizeThatFits({100, 0}).height, std::ceil(2 * lineHeight));
    label->setText("");
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeZero);
}

// Sizes are kept between measures: every change that lays the text out anew must give the
// size a new label with the same settings has, at each of several widths asked before.
TEST_F(UILabelTest, MeasuredSizesFollowEveryChangeThatLaysTheTextOut) {
    auto settle = [](UILabel& label) {
        label.setFont(UIFont::systemFontOfSize(17));
        label.setNumberOfLines(0);
        label.setText(kLong);
    };
    const std::vector<std::pair<const char*, std::function<void(UILabel&)>>> changes = {
        {"text", [](UILabel& l) { l.setText("A much shorter text"); }},
        {"attributed text",
         [](UILabel& l) {
             l.setAttributedText(NSAttributedString(
                 kLong, {{NSFontAttributeName, UIFont::boldSystemFontOfSize(24)}}));
         }},
        {"font", [](UILabel& l) { l.setFont(UIFont::systemFontOfSize(30)); }},
        {"lines", [](UILabel& l) { l.setNumberOfLines(1); }},
        {"two lines", [](UILabel& l) { l.setNumberOfLines(2); }},
        {"break mode", [](UILabel& l) { l.setLineBreakMode(NSLineBreakMode::ByCharWrapping); }},
        {"preferred width", [](UILabel& l) { l.setPreferredMaxLayoutWidth(90); }},
    };
    const CGFloat widths[] = {80, 100, 150, 200, 260, 100};
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        UILabel kept, fresh;
        settle(kept);
        for (CGFloat w : widths) kept.sizeThatFits({w, 0});  // more widths than are kept
        kept.intrinsicContentSize();
        change(kept);
        settle(fresh);
        change(fresh);
        EXPECT_EQ(kept.intrinsicContentSize(), fresh.intrinsicContentSize());
        for (auto at = std::rbegin(widths); at != std::rend(widths); ++at) {  // last measured first
            const CGFloat w = *at;
            EXPECT_EQ(kept.sizeThatFits({w, 0}), fresh.sizeThatFits({w, 0})) << w;
            EXPECT_EQ(kept.intrinsicContentSizeForWidth(w), fresh.intrinsicContentSizeForWidth(w))
                << w;
        }
    }
}

TEST_F(UILabelTest, TheLayoutGivesAWrappingLabelTheHeightOfItsWidth) {
    auto label = std::make_shared<UILabel>();
    label->setNumberOfLines(0);
    label->setText(kLong);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    window_->addSubview(label);
    window_->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
        "H:|-20-[label(==150)]", 0, {}, {{"label", label.get()}}));
    window_->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
        "V:|-10-[label]", 0, {}, {{"label", label.get()}}));
    window_->layoutIfNeeded();
    EXPECT_EQ(label->frame().size.width, 150);
    EXPECT_EQ(label->frame().size.height, label->sizeThatFits({150, 0}).height);
}

// A label's size is kept twice: by the label, per width, and by constraint layout, in its
// last solution. Every setter that changes what the label measures must reach both, so a
// label measured and laid out before a change measures and lays out as a new label given
// the same calls. The text has line spacing, which the alignment's paragraph style replaces.
TEST_F(UILabelTest, EveryChangeToWhatALabelMeasuresReachesLayout) {
    const CGFloat previousScale = UIGraphics::mainScreenScale();
    auto settle = [](UILabel& label) {
        auto style = std::make_shared<NSMutableParagraphStyle>();
        style->setLineSpacing(12);
        label.setNumberOfLines(0);
        const std::shared_ptr<const NSParagraphStyle> spaced = style;
        label.setAttributedText(
            NSAttributedString(kLong, {{NSFontAttributeName, UIFont::systemFontOfSize(17)},
                                       {NSParagraphStyleAttributeName, spaced}}));
    };
    // The label pinned at the top of a 300-point box, its height its own.
    auto boxed = [this](const std::shared_ptr<UILabel>& label, CGFloat y) {
        auto box = std::make_shared<UIView>(CGRect::make(10, y, 300, 200));
        window_->addSubview(box);
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        box->addSubview(label);
        box->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
            "H:|[label]|", 0, {}, {{"label", label.get()}}));
        box->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
            "V:|-8-[label]", 0, {}, {{"label", label.get()}}));
        window_->layoutIfNeeded();
    };
    struct Change {
        const char* name;
        std::function<void(UILabel&)> apply;
    };
    const Change changes[] = {
        {"text", [](UILabel& l) { l.setText("A much shorter text"); }},
        {"attributed text",
         [](UILabel& l) {
             l.setAttributedText(NSAttributedString(
                 kLong, {{NSFontAttributeName, UIFont::boldSystemFontOfSize(24)}}));
         }},
        {"font", [](UILabel& l) { l.setFont(UIFont::systemFontOfSize(30)); }},
        {"alignment", [](UILabel& l) { l.setTextAlignment(NSTextAlignment::Center); }},
        {"line break mode",
         [](UILabel& l) { l.setLineBreakMode(NSLineBreakMode::ByCharWrapping); }},
        {"number of lines", [](UILabel& l) { l.setNumberOfLines(2); }},
        {"preferred width", [](UILabel& l) { l.setPreferredMaxLayoutWidth(120); }},
        {"screen scale", [](UILabel&) { UIGraphics::setMainScreenScale(3); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        UIGraphics::setMainScreenScale(previousScale);
        auto kept = std::make_shared<UILabel>();
        settle(*kept);
        boxed(kept, 10);
        kept->sizeThatFits({150, 0});
        kept->intrinsicContentSize();
        c.apply(*kept);
        window_->layoutIfNeeded();

        auto fresh = std::make_shared<UILabel>();
        settle(*fresh);
        c.apply(*fresh);
        boxed(fresh, 240);

        EXPECT_EQ(kept->sizeThatFits({150, 0}), fresh->sizeThatFits({150, 0}));
        EXPECT_EQ(kept->intrinsicContentSize(), fresh->intrinsicContentSize());
        EXPECT_EQ(kept->intrinsicContentSizeForWidth(300),
                  fresh->intrinsicContentSizeForWidth(300));
        EXPECT_EQ(kept->frame().size, fresh->frame().size);
        kept->superview()->removeFromSuperview();
        fresh->superview()->removeFromSuperview();
    }
    UIGraphics::setMainScreenScale(previousScale);
}

TEST_F(UILabelTest, TheLabelsAttributesCoverAttributedText) {
    auto label = std::make_shared<UILabel>();
    NSMutableAttributedString text("ab", {{NSFontAttributeName, UIFont::systemFontOfSize(30)}});
    text.appendAttributedString(NSAttributedString("cd"));
    label->setAttributedText(text);
    EXPECT_EQ(label->text(), "abcd");
    auto font = UIFont::boldSystemFontOfSize(12);
    label->setFont(font);
    label->setTextColor(UIColor::blueColor());
    for (NSUInteger i : {0u, 3u}) {
        const TextAttributes& a = label->attributedText().attributesAtIndex(i);
        EXPECT_TRUE(a.object<UIFont>(NSFontAttributeName)->isEqual(*font));
        EXPECT_TRUE(
            a.object<UIColor>(NSForegroundColorAttributeName)->isEqual(*UIColor::blueColor()));
    }
    // Plain text carries the label's attributes.
    label->setText("plain");
    EXPECT_TRUE(label->attributedText()
                    .attributesAtIndex(0)
                    .object<UIFont>(NSFontAttributeName)
                    ->isEqual(*font));
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

}  // namespace
