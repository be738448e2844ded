// Groups: without the flag, a plain label; with it, the text drawn from the top left by its
// own attributes; the end fade of a cut text (its alphas, the colour kept before it, the
// threshold of eleven visible characters); empty text; a picture for a person to look at.
#include <gtest/gtest.h>

#include <string>

#include "cards/QVHorizontalTextLabel.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "tests/cards/CardLabelTesting.h"
#include "tests/support/PictureFiles.h"

namespace {

std::shared_ptr<UIFont> cardFont(double size = 20) {
    return UIFont::fontWithName("FZQKBYSJW--GB1-0", size);
}

// One repeated ideograph gives every character the same ink, so the ink of two characters can be
// compared as a ratio. The red shows whether a character kept its own colour.
NSAttributedString redIdeographs(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "永";
    return NSAttributedString(text, {{NSFontAttributeName, cardFont()},
                                     {NSForegroundColorAttributeName, UIColor::redColor()}});
}

// The frame the label draws: horizontal lines in its bounds.
std::shared_ptr<CTFrame> laidOut(const UILabel& label) {
    // A range of length 0 lets the framesetter go on until the text or the room runs out. The path
    // is made from the bounds, so positions are relative to the label and the tests add the
    // frame's origin.
    return CTFramesetter::createWithAttributedString(label.attributedText())
        ->createFrame(NSMakeRange(0, 0), CGPath::createWithRect(label.bounds()));
}

class QVHorizontalTextLabelTest : public CardLabelTest {
protected:
    // The label is returned so that a loop can take it out of the window again; the next case uses
    // the same place and would be drawn over it.
    std::shared_ptr<QVHorizontalTextLabel> addLabel(const CGRect& frame,
                                                    const NSAttributedString& text,
                                                    bool fade = true) {
        auto label = std::make_shared<QVHorizontalTextLabel>(frame);
        label->setShouldTrunctEnd(fade);
        label->setAttributedText(text);
        window_->addSubview(label);
        return label;
    }
};

}  // namespace

TEST_F(QVHorizontalTextLabelTest, WithoutTheFlagDrawsExactlyAsAPlainLabel) {
    const std::string text = "The quick brown fox jumps over the lazy dog again and again";
    const CGRect frame = CGRect::make(20, 40, 200, 50);
    auto setUp = [&](UILabel& label) {
        label.setFont(UIFont::systemFontOfSize(17));
        label.setNumberOfLines(2);
        label.setTextAlignment(NSTextAlignment::Center);
        label.setText(text);
    };
    auto plain = std::make_shared<UILabel>(frame);
    setUp(*plain);
    window_->addSubview(plain);
    auto expected = render();
    // Both labels use the same frame, so the plain one has to go before the second picture is
    // taken.
    plain->removeFromSuperview();

    auto label = std::make_shared<QVHorizontalTextLabel>(frame);
    setUp(*label);
    window_->addSubview(label);
    auto drawn = render();
    // Two blank pictures would be equal as well, so the comparison counts only if something was
    // drawn.
    ASSERT_FALSE(inkBox(*drawn, frame).isNull());
    const auto& a = *expected->CGImage();
    const auto& b = *drawn->CGImage();
    ASSERT_EQ(a.width(), b.width());
    size_t differing = 0;
    for (size_t y = 0; y < a.height(); ++y)
        for (size_t x = 0; x < a.width(); ++x) differing += a.pixelAt(x, y) != b.pixelAt(x, y);
    EXPECT_EQ(differing, 0u);
}

TEST_F(QVHorizontalTextLabelTest, WithTheFlagDrawsItsOwnAttributesFromTheTopLeft) {
    const CGRect frame = CGRect::make(20, 40, 300, 200);
    // The label's own settings would centre the text and draw it blue; the string's say
    // nothing of alignment and red.
    auto label = addLabel(frame, redIdeographs(3));
    label->setTextAlignment(NSTextAlignment::Center);
    label->setTextColor(UIColor::blueColor());
    // Assigned once more so that the string comes last: in UIKit the two setters above also act on
    // an attributed text that is already set.
    label->setAttributedText(redIdeographs(3));
    auto image = render();
    const CGRect ink = inkBox(*image, frame);
    ASSERT_FALSE(ink.isNull());
    // Centred, the three characters would start at (300 - 60) / 2 = 120 from the left, so a limit
    // of 3 clearly rules that out.
    EXPECT_LT(ink.minX() - frame.minX(), 3);
    EXPECT_LT(ink.minY() - frame.minY(), 8);
    EXPECT_LT(ink.maxY() - frame.minY(), 30);  // one line at the top, not centred
    EXPECT_TRUE(hasRedInk(*image, ink));
}

TEST_F(QVHorizontalTextLabelTest, FadesTheEndOfACutTextFromElevenVisibleCharacters) {
    struct Case {
        const char* name;
        double width, height;  // 20 per character, about 29 per line
        NSUInteger visible;
        bool fades;
    };
    // The widths leave 5 points to spare: 205 holds ten characters of 20, 225 holds eleven. A
    // height of 60 takes two lines of about 29, and 35 takes one. All the cases cut the 40
    // characters, so only the visible count decides about the fade.
    const Case cases[] = {
        {.name = "two lines of ten", .width = 205, .height = 60, .visible = 20, .fades = true},
        {.name = "one line of eleven", .width = 225, .height = 35, .visible = 11, .fades = true},
        {.name = "one line of ten", .width = 205, .height = 35, .visible = 10, .fades = false},
        {.name = "one line of four", .width = 85, .height = 35, .visible = 4, .fades = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGRect frame = CGRect::make(20, 40, c.width, c.height);
        auto label = addLabel(frame, redIdeographs(40));
        auto image = render();
        auto laid = laidOut(*label);
        ASSERT_EQ(laid->getVisibleStringRange().length, c.visible);
        // The first character serves as the measure of full ink. It is never among the faded ones,
        // since a fade needs eleven visible characters and touches the last five.
        const double full = inkIn(*image, characterBox(*laid, 0, frame.height(), frame.origin));
        ASSERT_GT(full, 0);
        const double alphas[] = {0.7, 0.5, 0.25, 0.1, 0.08};
        for (NSUInteger i = 0; i < c.visible; ++i) {
            SCOPED_TRACE(i);
            const CGRect box = characterBox(*laid, i, frame.height(), frame.origin);
            // Written as a sum because the values are unsigned: with 4 visible, c.visible - 5
            // would wrap around. With 20 visible, character 15 gets alphas[0] = 0.7 and character
            // 19 gets alphas[4] = 0.08.
            const bool faded = c.fades && i + 5 >= c.visible;
            const double expected = faded ? alphas[i + 5 - c.visible] : 1;
            EXPECT_NEAR(inkIn(*image, box) / full, expected, 0.03);
            // The faded characters lose the string's red as well as their strength; those before
            // them keep it.
            EXPECT_EQ(hasRedInk(*image, box), !faded);
        }
        label->removeFromSuperview();
    }
}

TEST_F(QVHorizontalTextLabelTest, ATextThatFitsIsDrawnWhole) {
    const CGRect frame = CGRect::make(20, 40, 205, 60);
    // Twenty characters fill the same two lines of ten that cut the forty in the test before, so a
    // full label alone must not start the fade.
    auto label = addLabel(frame, redIdeographs(20));
    auto image = render();
    auto laid = laidOut(*label);
    ASSERT_EQ(laid->getVisibleStringRange().length, 20u);
    const double full = inkIn(*image, characterBox(*laid, 0, frame.height(), frame.origin));
    // Characters 15 to 19 are the five that would be faded if the text were cut.
    for (NSUInteger i = 15; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(inkIn(*image, characterBox(*laid, i, frame.height(), frame.origin)) / full, 1,
                    0.03);
    }
}

TEST_F(QVHorizontalTextLabelTest, EmptyTextDrawsNothingInEitherMode) {
    for (bool fade : {false, true}) {
        SCOPED_TRACE(fade);
        auto label = addLabel(CGRect::make(20, 40, 200, 100), NSAttributedString(), fade);
        // The whole window is searched, so ink outside the label's frame would be noticed too.
        EXPECT_TRUE(inkBox(*render(), CGRect::make(0, 0, 375, 667)).isNull());
        label->removeFromSuperview();
    }
}

// A picture for a person: a card's horizontal content cut by its label, fading out.
TEST_F(QVHorizontalTextLabelTest, WritesAPictureOfACutCardText) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineSpacing(8);
    style->setLineBreakMode(NSLineBreakMode::ByCharWrapping);
    const NSAttributedString text(
        "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。"
        "骊山语罢清宵半，泪雨零铃终不怨。何如薄幸锦衣郎，比翼连枝当日愿。"
        "一生一代一双人，争教两处销魂。相思相望不相亲，天为谁春。",
        {{NSFontAttributeName, cardFont(15)}, {NSParagraphStyleAttributeName, style}});
    const CGRect frame = CGRect::make(60, 80, 255, 120);
    auto label = addLabel(frame, text);
    auto image = render();
    auto laid = laidOut(*label);
    const NSUInteger visible = laid->getVisibleStringRange().length;
    // Both conditions of the fade must hold for this picture: the text is cut, and at least eleven
    // characters are visible.
    ASSERT_LT(visible, text.length());
    ASSERT_GE(visible, 11u);
    auto inkOf = [&](NSUInteger i) {
        return inkIn(*image, characterBox(*laid, i, frame.height(), frame.origin));
    };
    double unfaded = 0;
    // These ideographs differ in ink, so no single one can be the measure. The average of the ten
    // characters just before the faded five is used instead.
    for (NSUInteger i = visible - 15; i < visible - 5; ++i) unfaded += inkOf(i) / 10;
    // This character is drawn at 0.25, so a limit of half the average leaves room for one with
    // more strokes than usual.
    EXPECT_LT(inkOf(visible - 3), 0.5 * unfaded);
    // The last two are drawn at 0.1 and 0.08, together about 0.18 of an average character, well
    // under the limit of 0.4.
    EXPECT_LT(inkOf(visible - 2) + inkOf(visible - 1), 0.4 * unfaded);
    writePicture(*image, "CardLabelHorizontalCut.png");
}
