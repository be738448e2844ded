// Groups: attributes kept on assignment (vertical forms, ASCII letter runs turned, kerning
// and baseline offset); measuring (empty text, one column, several columns, a text that does
// not fit, the bounds taken from the rectangle); the alignment bits and their precedence;
// drawing (columns from the right edge, the alignment moving the block, Latin words inside
// their column, the end fade and its alphas, fewer than five visible characters); pictures
// of a card-sized label and a cut one for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cards/QVVerticalTextLabel.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "tests/cards/CardLabelTesting.h"
#include "tests/support/PictureFiles.h"

namespace {

constexpr double kSize = 20;  // 20-point ideographs: columns 20 wide, 20 per character

std::shared_ptr<UIFont> verticalCardFont(double size = kSize) {
    return UIFont::fontWithName("FZQKBYSJW--GB1-0", size);
}

// count copies of one ideograph, so that every character has the same ink.
NSAttributedString ideographs(size_t count, const TextAttributes& extra = {}) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "永";
    TextAttributes attributes{{NSFontAttributeName, verticalCardFont()}};
    attributes.merge(extra);
    return NSAttributedString(text, attributes);
}

class QVVerticalTextLabelTest : public CardLabelTest {
protected:
    std::shared_ptr<QVVerticalTextLabel> addLabel(const CGRect& frame,
                                                  const NSAttributedString& text) {
        auto label = std::make_shared<QVVerticalTextLabel>(frame);
        label->setAttributedText(text);
        window_->addSubview(label);
        return label;
    }
    // The frame the label draws when its text does not fit (or alignment 0).
    static std::shared_ptr<CTFrame> laidOut(const QVVerticalTextLabel& label) {
        return QVVerticalTextLabel::verticalFrame(label.attributedText(), label.bounds());
    }
};

}  // namespace

// A long text is laid out only as far as the label shows; the columns it shows are those of
// the text laid out whole, however much of it fits (a few columns, more than the part first
// laid out, all of it), with Latin words, punctuation that may not start a column and
// characters beyond the first plane near where the part ends; and in a text of narrow
// letters, which fit more than the part first laid out.
TEST_F(QVVerticalTextLabelTest, ALongTextShowsTheColumnsOfTheWholeText) {
    std::string mixed, narrow;
    while (mixed.size() < 9000)
        mixed += "人生若只如初见，何事秋风悲画扇。Life is busy. 𠀋等闲变却故人心「却道」";
    while (narrow.size() < 3000) narrow += "iliiliili ";
    for (const std::string& text : {mixed, narrow})
        for (const CGRect rect : {CGRect::make(0, 0, 200, 212), CGRect::make(0, 0, 300, 540),
                                  CGRect::make(0, 0, 260, 540), CGRect::make(0, 0, 300, 620),
                                  CGRect::make(0, 0, 2000, 3000)}) {
            SCOPED_TRACE(text.substr(0, 3) + " " + std::to_string(rect.size.height));
            const auto vertical = QVVerticalTextLabel::verticalAttributedString(
                NSAttributedString(text, {{NSFontAttributeName, verticalCardFont()}}));
            auto whole = CTFramesetter::createWithAttributedString(vertical)->createFrame(
                NSMakeRange(0, 0), CGPath::createWithRect(rect),
                &QVVerticalTextLabel::verticalFrameAttributes());
            auto shown = QVVerticalTextLabel::verticalFrame(vertical, rect);
            EXPECT_EQ(shown->getVisibleStringRange(), whole->getVisibleStringRange());
            ASSERT_EQ(shown->getLines().size(), whole->getLines().size());
            for (size_t i = 0; i < whole->getLines().size(); ++i) {
                EXPECT_EQ(shown->getLines()[i]->getStringRange(),
                          whole->getLines()[i]->getStringRange());
                EXPECT_EQ(shown->lineOrigins()[i], whole->lineOrigins()[i]);
            }
        }
}

// A layout is given about what its rectangle holds: 20-point ideographs in 100 x 100 points
// make 25 squares, a quarter more 31.25, so 32 characters and kLayoutContext more; ASCII
// counts half; each attempt doubles the room; a part never ends inside a surrogate pair.
TEST_F(QVVerticalTextLabelTest, ALayoutIsGivenAboutWhatItsRectangleHolds) {
    constexpr NSUInteger kContext = QVVerticalTextLabel::kLayoutContext;
    const CGRect square = CGRect::make(0, 0, 100, 100);
    const NSAttributedString text = ideographs(1000);
    EXPECT_EQ(QVVerticalTextLabel::layoutStretch(text, 0, square), 32 + kContext);
    EXPECT_EQ(QVVerticalTextLabel::layoutStretch(text, 10, square, 1), 63 + kContext);
    EXPECT_EQ(QVVerticalTextLabel::layoutStretch(text, 990, square), 10u);
    const NSAttributedString letters(std::string(1000, 'a'),
                                     {{NSFontAttributeName, verticalCardFont()}});
    EXPECT_EQ(QVVerticalTextLabel::layoutStretch(letters, 0, square), 63 + kContext);

    const NSAttributedString pairs("永永永𠀋永", {{NSFontAttributeName, verticalCardFont()}});
    EXPECT_EQ(QVVerticalTextLabel::partLength(pairs, 0, 3), 3u);
    EXPECT_EQ(QVVerticalTextLabel::partLength(pairs, 0, 4), 5u);  // the pair kept whole
    EXPECT_EQ(QVVerticalTextLabel::partLength(pairs, 1, 100), 5u);
}

// --- attributes

TEST_F(QVVerticalTextLabelTest, TurnsOnlyRunsOfAsciiLettersOnTheirSide) {
    struct Case {
        const char* name;
        const char* text;
        // Per UTF-16 unit: 'L' lying (vertical forms off, baseline offset 10), 'U' upright.
        const char* forms;
    };
    const Case cases[] = {
        {.name = "letters then ideographs", .text = "abc中文", .forms = "LLLUU"},
        {.name = "digits and punctuation stay upright", .text = "2015年,x.", .forms = "UUUUUULU"},
        {.name = "non-ASCII letters stay upright", .text = "éÅＡz", .forms = "UUUL"},
        {.name = "runs split by other characters", .text = "Ab_cD e", .forms = "LLULLUL"},
        {.name = "after a surrogate pair", .text = "😀ab中", .forms = "UULLU"},
        {.name = "no letters", .text = "。「」", .forms = "UUU"},
    };
    for (bool attributed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (attributed ? ", attributed" : ", plain"));
            QVVerticalTextLabel label;
            if (attributed)
                label.setAttributedText(
                    NSAttributedString(c.text, {{NSFontAttributeName, verticalCardFont()}}));
            else
                label.setText(c.text);
            const NSAttributedString& kept = label.attributedText();
            ASSERT_EQ(kept.length(), std::string_view(c.forms).size());
            for (NSUInteger i = 0; i < kept.length(); ++i) {
                SCOPED_TRACE(i);
                const TextAttributes& a = kept.attributesAtIndex(i);
                const bool lying = c.forms[i] == 'L';
                const AttributeValue* forms = a.find(kCTVerticalFormsAttributeName);
                ASSERT_NE(forms, nullptr);
                EXPECT_TRUE(forms->value().isBool());
                EXPECT_EQ(forms->boolValue(!lying), !lying);
                const AttributeValue* offset = a.find(NSBaselineOffsetAttributeName);
                if (lying) {
                    ASSERT_NE(offset, nullptr);
                    EXPECT_TRUE(offset->value().isInteger());
                    EXPECT_EQ(offset->doubleValue(), 10);
                } else {
                    EXPECT_EQ(offset, nullptr);
                }
                // Plain text takes no attributes of the label; attributed text keeps its own.
                EXPECT_EQ(a.contains(NSFontAttributeName), attributed);
                EXPECT_FALSE(a.contains(NSForegroundColorAttributeName));
            }
        }
    }
}

TEST_F(QVVerticalTextLabelTest, LatinRunsLoseTheirKerningWhileOtherAttributesPassThrough) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineSpacing(8);
    NSMutableAttributedString text("abc中文",
                                   {{NSFontAttributeName, verticalCardFont()},
                                    {NSForegroundColorAttributeName, UIColor::redColor()},
                                    {NSParagraphStyleAttributeName, style},
                                    {kCTKernAttributeName, 2}});
    // A baseline offset of the caller's own outside Latin runs stays.
    text.addAttribute(NSBaselineOffsetAttributeName, 3, NSMakeRange(4, 1));
    QVVerticalTextLabel label;
    label.setAttributedText(text);
    const NSAttributedString& kept = label.attributedText();
    ASSERT_EQ(kept.length(), 5u);
    for (NSUInteger i = 0; i < kept.length(); ++i) {
        SCOPED_TRACE(i);
        const TextAttributes& a = kept.attributesAtIndex(i);
        EXPECT_EQ(a.contains(kCTKernAttributeName), i >= 3);
        if (i >= 3) {
            EXPECT_EQ(a.number(kCTKernAttributeName), 2);
        }
        EXPECT_EQ(a.number(NSBaselineOffsetAttributeName), i < 3 ? 10 : i == 4 ? 3 : 0);
        EXPECT_NE(a.object<UIFont>(NSFontAttributeName), nullptr);
        EXPECT_NE(a.object<UIColor>(NSForegroundColorAttributeName), nullptr);
        auto kept_style = a.object<NSParagraphStyle>(NSParagraphStyleAttributeName);
        ASSERT_NE(kept_style, nullptr);
        EXPECT_EQ(kept_style->lineSpacing(), 8);
    }
    // The caller's string is not changed.
    EXPECT_TRUE(text.attributesAtIndex(0).contains(kCTKernAttributeName));
}

TEST_F(QVVerticalTextLabelTest, EveryAssignmentAsksForARedraw) {
    auto label = addLabel(CGRect::make(0, 0, 100, 100), ideographs(3));
    render();
    ASSERT_FALSE(label->layer()->needsDisplay());
    label->setText("永");
    EXPECT_TRUE(label->layer()->needsDisplay());
    render();
    label->setAttributedText(ideographs(2));
    EXPECT_TRUE(label->layer()->needsDisplay());
}

// --- measuring

TEST_F(QVVerticalTextLabelTest, MeasuresTheAreaTheColumnsUse) {
    auto spaced = std::make_shared<NSMutableParagraphStyle>();
    spaced->setLineSpacing(8);
    struct Case {
        const char* name;
        NSAttributedString text;
        CGRect rect;
        CGSize size;
        NSUInteger visible;
    };
    const Case cases[] = {
        // One column: as long as its characters, as wide as the column (20).
        {.name = "one column",
         .text = ideographs(4),
         .rect = CGRect::make(0, 0, 100, 110),
         .size = {20, 80},
         .visible = 4},
        // Five to a column: three columns, the last one short; the rectangle's height.
        {.name = "three columns",
         .text = ideographs(12),
         .rect = CGRect::make(0, 0, 100, 110),
         .size = {60, 110},
         .visible = 12},
        {.name = "three columns, 8 apart",
         .text = ideographs(12, {{NSParagraphStyleAttributeName, spaced}}),
         .rect = CGRect::make(0, 0, 100, 110),
         .size = {76, 110},
         .visible = 12},
        {.name = "exactly full",
         .text = ideographs(15),
         .rect = CGRect::make(0, 0, 60, 100),
         .size = {60, 100},
         .visible = 15},
        // Not fitting: the rectangle's size, whatever the columns use.
        {.name = "one character too many",
         .text = ideographs(16),
         .rect = CGRect::make(0, 0, 60, 100),
         .size = {60, 100},
         .visible = 15},
        {.name = "far too long",
         .text = ideographs(100),
         .rect = CGRect::make(0, 0, 70, 65),
         .size = {70, 65},
         .visible = 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVVerticalTextLabel label(CGRect::make(0, 0, 10, 10));
        label.setAttributedText(c.text);
        const CGSize size = label.calculateTextRectSize(c.rect);
        EXPECT_NEAR(size.width, c.size.width, 1e-6);
        EXPECT_NEAR(size.height, c.size.height, 1e-6);
        EXPECT_EQ(label.visibleTextRange().location, 0u);
        EXPECT_EQ(label.visibleTextRange().length, c.visible);
        EXPECT_EQ(label.bounds(), c.rect);
        EXPECT_EQ(label.textRectBounds().size, size);
        if (c.visible < c.text.length()) {
            EXPECT_EQ(label.textRectBounds(), label.bounds());
        }
    }
}

// Layouts are kept between measurements: the same characters in another font, or in
// another rectangle, are laid out anew; measuring again gives the first answer.
TEST_F(QVVerticalTextLabelTest, MeasuringAgainFollowsTheFontAndTheRectangle) {
    auto label = addLabel(CGRectZero, ideographs(12));
    const CGRect tall = CGRect::make(0, 0, 100, 110), short_ = CGRect::make(0, 0, 100, 50);
    for (int round = 0; round < 2; ++round) {
        label->setAttributedText(ideographs(12));
        EXPECT_EQ(label->calculateTextRectSize(tall), (CGSize{60, 110})) << round;
        EXPECT_EQ(label->calculateTextRectSize(short_), (CGSize{100, 50})) << round;  // cut
        EXPECT_EQ(label->visibleTextRange().length, 10u) << round;
        label->setAttributedText(
            ideographs(12, {{NSFontAttributeName, verticalCardFont(10)}}));  // ten to a column
        EXPECT_EQ(label->calculateTextRectSize(tall), (CGSize{20, 110})) << round;
    }
}

TEST_F(QVVerticalTextLabelTest, EmptyTextMeasuresNothingAndKeepsTheLastMeasurement) {
    QVVerticalTextLabel label(CGRect::make(0, 0, 10, 10));
    label.setAttributedText(ideographs(4));
    label.setQvTextAlignment(QVVerticalTextAlignmentCenterX);
    label.calculateTextRectSize(CGRect::make(0, 0, 100, 110));
    const NSRange visible = label.visibleTextRange();
    const CGRect textRect = label.textRectBounds();

    for (bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "setText" : "setAttributedText");
        if (plain)
            label.setText("");
        else
            label.setAttributedText(NSAttributedString());
        EXPECT_EQ(label.calculateTextRectSize(CGRect::make(0, 0, 30, 40)), CGSizeZero);
        EXPECT_EQ(label.bounds(), CGRect::make(0, 0, 100, 110));
        EXPECT_EQ(label.visibleTextRange().length, visible.length);
        EXPECT_EQ(label.textRectBounds(), textRect);
    }
}

// One column of four (80 long, 20 wide) in a 100 x 200 rectangle.
TEST_F(QVVerticalTextLabelTest, AlignmentBitsPlaceTheBlockWithTheirPrecedence) {
    struct Case {
        const char* name;
        int64_t alignment;
        CGRect rect;
        CGPoint offset;
    };
    const Case cases[] = {
        {.name = "none: the rectangle's origin",
         .alignment = 0,
         .rect = CGRect::make(5, 7, 100, 200),
         .offset = {5, 7}},
        {.name = "1 has no effect",
         .alignment = 1,
         .rect = CGRect::make(5, 7, 100, 200),
         .offset = {5, 7}},
        {.name = "centre y",
         .alignment = 2,
         .rect = CGRect::make(0, 0, 100, 200),
         .offset = {0, -60}},
        {.name = "centre x",
         .alignment = 4,
         .rect = CGRect::make(0, 0, 100, 200),
         .offset = {-40, 0}},
        {.name = "top keeps x, zeroes y",
         .alignment = 8,
         .rect = CGRect::make(5, 7, 100, 200),
         .offset = {5, 0}},
        {.name = "bottom",
         .alignment = 16,
         .rect = CGRect::make(0, 0, 100, 200),
         .offset = {0, -120}},
        {.name = "centre x, top",
         .alignment = 4 + 8,
         .rect = CGRect::make(0, 0, 100, 200),
         .offset = {-40, 0}},
        {.name = "centre x, centre y",
         .alignment = 4 + 2,
         .rect = CGRect::make(0, 0, 100, 200),
         .offset = {-40, -60}},
        {.name = "centre y over bottom",
         .alignment = 2 + 16,
         .rect = CGRect::make(0, 0, 100, 200),
         .offset = {0, -60}},
        {.name = "bottom over top",
         .alignment = 16 + 8,
         .rect = CGRect::make(0, 0, 100, 200),
         .offset = {0, -120}},
        {.name = "centre y over top",
         .alignment = 2 + 8,
         .rect = CGRect::make(0, 0, 100, 200),
         .offset = {0, -60}},
        {.name = "all bits",
         .alignment = 1 + 2 + 4 + 8 + 16,
         .rect = CGRect::make(0, 0, 100, 200),
         .offset = {-40, -60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVVerticalTextLabel label;
        label.setAttributedText(ideographs(4));
        label.setQvTextAlignment(c.alignment);
        EXPECT_EQ(label.calculateTextRectSize(c.rect), (CGSize{20, 80}));
        EXPECT_NEAR(label.textRectBounds().origin.x, c.offset.x, 1e-6);
        EXPECT_NEAR(label.textRectBounds().origin.y, c.offset.y, 1e-6);
    }
}

TEST_F(QVVerticalTextLabelTest, AlignmentActsOnlyWhenTheWholeTextFits) {
    QVVerticalTextLabel label;
    label.setAttributedText(ideographs(40));
    label.setQvTextAlignment(QVVerticalTextAlignmentCenterX | QVVerticalTextAlignmentCenterY);
    const CGRect rect = CGRect::make(0, 0, 60, 100);
    EXPECT_EQ(label.calculateTextRectSize(rect), rect.size);
    EXPECT_EQ(label.textRectBounds(), rect);
}

// --- drawing

TEST_F(QVVerticalTextLabelTest, DrawsColumnsFromTheRightEdgeLeftwards) {
    const CGRect frame = CGRect::make(40, 60, 100, 110);
    auto label = addLabel(frame, ideographs(12));
    auto image = render();
    const double top = frame.minY(), right = frame.maxX();
    // Columns of five, five and two, 20 wide, from the right edge.
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const double length = column < 2 ? 100 : 40;
        const CGRect strip = CGRect::make(right - 20 * (column + 1), top, 20, 110);
        const CGRect ink = inkBox(*image, strip);
        ASSERT_FALSE(ink.isNull());
        EXPECT_LT(ink.minY(), top + 5);
        EXPECT_GT(ink.maxY(), top + length - 5);
        EXPECT_LT(ink.maxY(), top + length + 1);
    }
    EXPECT_TRUE(inkBox(*image, CGRect::make(frame.minX(), top, 40, 110)).isNull());
    EXPECT_EQ(label->visibleTextRange().length, 12u);
}

TEST_F(QVVerticalTextLabelTest, AlignmentMovesTheDrawnBlock) {
    struct Case {
        const char* name;
        int64_t alignment;
        double midX, midY;  // of the ink, in the label
    };
    // One column of four: 80 long, 20 wide, in a 100 x 200 label.
    const Case cases[] = {
        {.name = "none: right edge, top", .alignment = 0, .midX = 90, .midY = 40},
        {.name = "centre x, top", .alignment = 4 + 8, .midX = 50, .midY = 40},
        {.name = "centre x, centre y", .alignment = 4 + 2, .midX = 50, .midY = 100},
        {.name = "bottom", .alignment = 16, .midX = 90, .midY = 160},
    };
    const CGRect frame = CGRect::make(40, 60, 100, 200);
    auto label = addLabel(frame, ideographs(4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        label->setQvTextAlignment(c.alignment);
        label->setNeedsDisplay();
        const CGRect ink = inkBox(*render(), frame);
        ASSERT_FALSE(ink.isNull());
        EXPECT_NEAR(ink.midX() - frame.minX(), c.midX, 2);
        EXPECT_NEAR(ink.midY() - frame.minY(), c.midY, 3);
    }
}

// The baseline offset of 10 centres a sideways Latin word in a 20-point column.
TEST_F(QVVerticalTextLabelTest, LatinWordsLieInsideTheirColumn) {
    const CGRect frame = CGRect::make(40, 60, 100, 300);
    auto label = addLabel(
        frame, NSAttributedString("永Hello永", {{NSFontAttributeName, verticalCardFont()}}));
    auto image = render();
    auto laid = laidOut(*label);
    ASSERT_EQ(laid->getLines().size(), 1u);
    CGRect word = CGRect::null();
    for (NSUInteger i = 1; i <= 5; ++i)
        word = word.unionRect(characterBox(*laid, i, frame.height(), frame.origin));
    const CGRect ink = inkBox(*image, word.inset(-10, 0));
    ASSERT_FALSE(ink.isNull());
    const double columnMid = frame.maxX() - 10;
    EXPECT_NEAR(ink.midX(), columnMid, 4);
    EXPECT_GT(ink.minX(), columnMid - 10);
    EXPECT_LT(ink.maxX(), columnMid + 10);
    // Lying on its side, the word runs far down the column.
    EXPECT_GT(ink.height(), 2 * ink.width());
}

TEST_F(QVVerticalTextLabelTest, FadesTheLastFiveVisibleCharactersOfACutText) {
    // Red text, three columns of three visible: characters 4 to 8 fade.
    const CGRect frame = CGRect::make(40, 60, 60, 65);
    auto label =
        addLabel(frame, ideographs(20, {{NSForegroundColorAttributeName, UIColor::redColor()}}));
    for (bool fade : {false, true}) {
        SCOPED_TRACE(fade ? "shouldTrunctEnd" : "no fade");
        label->setShouldTrunctEnd(fade);
        label->setNeedsDisplay();
        auto image = render();
        ASSERT_EQ(label->visibleTextRange().length, 9u);
        auto laid = laidOut(*label);
        const double full = inkIn(*image, characterBox(*laid, 0, frame.height(), frame.origin));
        ASSERT_GT(full, 0);
        const double alphas[] = {1, 1, 1, 1, 0.7, 0.5, 0.25, 0.1, 0.08};
        for (NSUInteger i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            const CGRect box = characterBox(*laid, i, frame.height(), frame.origin);
            const double expected = fade ? alphas[i] : 1;
            EXPECT_NEAR(inkIn(*image, box) / full, expected, 0.03);
            EXPECT_EQ(hasRedInk(*image, box), expected == 1);
        }
    }
}

TEST_F(QVVerticalTextLabelTest, FewerThanFiveVisibleCharactersDrawWithoutFade) {
    for (NSUInteger visible : {1u, 3u, 4u}) {
        SCOPED_TRACE(visible);
        const CGRect frame = CGRect::make(40, 60, 20, 20.0 * visible + 5);
        auto label = addLabel(
            frame, ideographs(10, {{NSForegroundColorAttributeName, UIColor::redColor()}}));
        label->setShouldTrunctEnd(true);
        auto image = render();
        ASSERT_EQ(label->visibleTextRange().length, visible);
        auto laid = laidOut(*label);
        const double full = inkIn(*image, characterBox(*laid, 0, frame.height(), frame.origin));
        for (NSUInteger i = 0; i < visible; ++i) {
            SCOPED_TRACE(i);
            const CGRect box = characterBox(*laid, i, frame.height(), frame.origin);
            EXPECT_NEAR(inkIn(*image, box) / full, 1, 0.03);
            EXPECT_TRUE(hasRedInk(*image, box));
        }
        label->removeFromSuperview();
    }
}

TEST_F(QVVerticalTextLabelTest, EmptyOrTooSmallDrawsNothing) {
    struct Case {
        const char* name;
        NSAttributedString text;
        CGRect frame;
    };
    const Case cases[] = {
        {.name = "empty text",
         .text = NSAttributedString(),
         .frame = CGRect::make(40, 60, 100, 100)},
        {.name = "narrower than a column",
         .text = ideographs(5),
         .frame = CGRect::make(40, 60, 15, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = addLabel(c.frame, c.text);
        label->setShouldTrunctEnd(true);
        EXPECT_TRUE(inkBox(*render(), CGRect::make(0, 0, 375, 667)).isNull());
        label->removeFromSuperview();
    }
}

// --- pictures for a person

namespace {

// A card's content as the card builds it: a red ring, a small gap, then the text in the
// template's font with kerning 1 and 8 points between columns.
NSAttributedString cardContent(const std::string& body) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineSpacing(8);
    style->setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    NSMutableAttributedString text("○\uFFFC" + body, {{NSFontAttributeName, verticalCardFont(15)},
                                                      {NSParagraphStyleAttributeName, style},
                                                      {kCTKernAttributeName, 1}});
    text.addAttributes({{NSFontAttributeName, UIFont::systemFontOfSize(8)},
                        {NSForegroundColorAttributeName, UIColor::colorWithRed(1, 0, 0, 1)},
                        {NSStrokeWidthAttributeName, 6}},
                       NSMakeRange(0, 1));
    text.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(7), NSMakeRange(1, 1));
    return text;
}

}  // namespace

TEST_F(QVVerticalTextLabelTest, WritesPicturesOfACardLabelAndACutOne) {
    const std::string poem =
        "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。"
        "骊山语罢清宵半，泪雨零铃终不怨。Life is what happens 何如薄幸锦衣郎，比翼连枝当日愿。";
    const CGRect card = CGRect::make(60, 80, 255, 320);
    auto whole = addLabel(card, cardContent(poem));
    whole->setQvTextAlignment(QVVerticalTextAlignmentCenterX | QVVerticalTextAlignmentTop);
    auto image = render();
    ASSERT_EQ(whole->visibleTextRange().length, whole->attributedText().length());
    // Centred left to right: the block's ink is as far from both edges.
    const CGRect ink = inkBox(*image, card);
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.minX() - card.minX(), card.maxX() - ink.maxX(), 4);
    EXPECT_LT(ink.minY() - card.minY(), 3);
    writePicture(*image, "CardLabelVertical.png");
    whole->removeFromSuperview();

    // The same text cut by a smaller label: the first column stands at the right edge and
    // the last visible characters fade.
    const CGRect small = CGRect::make(60, 80, 120, 160);
    auto cut = addLabel(small, cardContent(poem + poem));
    cut->setShouldTrunctEnd(true);
    image = render();
    const NSUInteger visible = cut->visibleTextRange().length;
    ASSERT_LT(visible, cut->attributedText().length());
    const CGRect firstColumn =
        inkBox(*image, CGRect::make(small.maxX() - 15, small.minY(), 15, small.height()));
    ASSERT_FALSE(firstColumn.isNull());
    EXPECT_GT(firstColumn.maxX(), small.maxX() - 3);
    auto laid = laidOut(*cut);
    auto inkOf = [&](NSUInteger i) {
        return inkIn(*image, characterBox(*laid, i, small.height(), small.origin));
    };
    // Ideographs differ in ink, so compare the fade's last three with the unfaded average
    // of the column before them.
    double unfaded = 0;
    for (NSUInteger i = visible - 15; i < visible - 5; ++i) unfaded += inkOf(i) / 10;
    EXPECT_LT(inkOf(visible - 3), 0.5 * unfaded);
    EXPECT_LT(inkOf(visible - 2) + inkOf(visible - 1), 0.4 * unfaded);
    writePicture(*image, "CardLabelVerticalCut.png");
}
