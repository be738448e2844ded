/*
 * Checks a label's single-line width against a direct measurement of the same string in the
 * label's font. The frame and any attributes in the text must not affect it, and empty text gives
 * 0. The system version also decides the answer, so the last test changes the device facts before
 * each measurement.
 */
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/UILabel+GetSize.h"

namespace {
class UILabelGetSizeTest : public UIKitTest {};
}  // namespace

TEST_F(UILabelGetSizeTest, MeasuresTheTextOnOneLineInTheLabelsFont) {
    auto font = UIFont::fontWithName("FZZXHJW--GB1-0", 15);
    UILabel label(CGRect::make(0, 0, 40, 20));  // far narrower than the text
    label.setFont(font);
    EXPECT_EQ(getSigleLineWidth(label), 0) << "empty text";

    const std::string text = "来自 Vesk 的文集「春」";
    label.setText(text);
    const CGFloat expected = sizeWithAttributes(text, {{NSFontAttributeName, font}}).width;
    EXPECT_GT(expected, 100);
    EXPECT_DOUBLE_EQ(getSigleLineWidth(label), expected);

    // Attributed text: only the characters and the label's font count.
    label.setAttributedText(NSAttributedString(
        text, {{NSFontAttributeName, UIFont::systemFontOfSize(30)}, {NSKernAttributeName, 5}}));
    EXPECT_DOUBLE_EQ(getSigleLineWidth(label), expected);
}

TEST_F(UILabelGetSizeTest, IsZeroBeforeSystemSeven) {
    UILabel label;
    label.setText("Vesk");
    for (const char* version : {"6.1", "6.1.6", "7.0", "8.1"}) {
        SCOPED_TRACE(version);
        NSError error;
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& f) { f.systemVersion = version; }, &error));
        // The first character is enough to choose the expectation because the listed versions have
        // one-digit major numbers; 7.0 is the first that measures.
        EXPECT_EQ(getSigleLineWidth(label) > 0, version[0] != '6');
    }
}
