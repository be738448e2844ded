// Groups: the sample (shown for any text; one placeholder per Latin run, a word with its
// trailing comma one run, each holding its text and measured width).
#include <gtest/gtest.h>

#include "cards/QVCoreTextVerticalTextLabel.h"
#include "platform/graphics/CTRunDelegate.h"
#include "platform/graphics/NSStringDrawing.h"
#include "tests/cards/CardLabelTesting.h"
#include "tests/support/PictureFiles.h"

using QVCoreTextVerticalTextLabelTest = CardLabelTest;

TEST_F(QVCoreTextVerticalTextLabelTest, RotatedLabelShowsTheSampleWhateverItIsGiven) {
    // The length counts UTF-16 units, not bytes, and each placeholder in the finished sample is
    // one such unit, however long the word it holds.
    EXPECT_EQ(NSAttributedString(QVCoreTextVerticalTextLabel::kSample).length(), 124u);
    const NSAttributedString sample = QVCoreTextVerticalTextLabel::sampleAttributedText();
    for (const char* text : {"", "别的文字", "other words"}) {
        SCOPED_TRACE(text);
        QVCoreTextVerticalTextLabel label;
        label.setText(text);
        EXPECT_EQ(label.attributedText().string(), sample.string());
        // U+FFFC is the object replacement character that stands in for a Latin run. It must be
        // found before its index is used to look up an attribute.
        const size_t first = label.attributedText().characters().find(u'\uFFFC');
        ASSERT_NE(first, std::u16string::npos);
        EXPECT_TRUE(label.attributedText().attributeAtIndex(
            QVCoreTextVerticalTextLabel::kEnglishAttributeName, first));
    }
}

TEST_F(QVCoreTextVerticalTextLabelTest, RotatedLabelHoldsEachLatinRunInOnePlaceholder) {
    const NSAttributedString sample = QVCoreTextVerticalTextLabel::sampleAttributedText();
    std::vector<std::string> runs;
    const auto& chars = sample.characters();
    // Each unit is one of two kinds. An ordinary one carries no Latin run and is not ASCII, apart
    // from the space; a placeholder carries both the run it replaces and a run delegate.
    for (NSUInteger i = 0; i < chars.size(); ++i) {
        const AttributeValue* english =
            sample.attributeAtIndex(QVCoreTextVerticalTextLabel::kEnglishAttributeName, i);
        const AttributeValue* delegate = sample.attributeAtIndex(kCTRunDelegateAttributeName, i);
        if (chars[i] != u'\uFFFC') {
            EXPECT_FALSE(english) << i;
            EXPECT_TRUE(chars[i] > 0x7F || chars[i] == u' ' || chars[i] == u'○')
                << "Latin left at " << i;
            continue;
        }
        ASSERT_TRUE(english && delegate) << i;
        auto run = english->object<NSAttributedString>();
        auto runDelegate = delegate->object<CTRunDelegate>();
        ASSERT_TRUE(run && runDelegate);
        // The delegate reserves the room in the line, so its width and ascent must equal the run's
        // own measured size; the descent is a fixed 1.
        EXPECT_DOUBLE_EQ(runDelegate->width(), size(*run).width);
        EXPECT_DOUBLE_EQ(runDelegate->ascent(), size(*run).height);
        EXPECT_EQ(runDelegate->descent(), 1.0);
        runs.push_back(run->string());
    }
    // Runs end at spaces and not at punctuation, so quotes, full stop and comma stay with their
    // word. The list also fixes the order in the text.
    EXPECT_EQ(runs, (std::vector<std::string>{"old", "bookshop", "\"Every", "moment", "is", "a",
                                              "fresh", "beginning.\"", "Time", "flies,"}));
    // The ring is red; the rest keeps the Kaiti face.
    EXPECT_EQ(sample.string().substr(0, 3), "○");
}

TEST_F(QVCoreTextVerticalTextLabelTest, RotatedLabelDrawsTheSampleTurned) {
    auto label = std::make_shared<QVCoreTextVerticalTextLabel>(CGRect::make(20, 40, 335, 560));
    // An empty text is enough here, because the label shows its sample whatever it is given.
    label->setText("");
    window_->addSubview(label);
    auto image = render();
    writePicture(*image, "QVCoreTextVerticalTextLabel.png");
    EXPECT_GT(inkIn(*image, CGRect::make(20, 40, 335, 560)), 255 * 500);
    EXPECT_TRUE(hasRedInk(*image, CGRect::make(0, 0, 375, 667))) << "the red ring";
}
