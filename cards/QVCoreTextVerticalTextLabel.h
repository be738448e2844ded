#pragma once

#include <string_view>

#include "platform/graphics/NSAttributedString.h"
#include "platform/uikit/UILabel.h"

// A second way of drawing vertical text: the whole context is turned a quarter turn and the
// text laid out as ordinary lines, then each run of Latin letters (with . , ' ") is drawn
// again upright in a place held for it by a placeholder character. Whatever text it is
// given, it shows one fixed sample passage (kSample). Layout files may place it.
//
// The placeholder of a Latin run is U+FFFC carrying a run delegate that owns the run's
// measured (width, height) and answers ascent = height, descent = 1, width = width, and
// the attribute kEnglishAttributeName holding the run's own attributed text.
// Thread: main thread only.
class QVCoreTextVerticalTextLabel : public UILabel {
public:
    static constexpr std::string_view kEnglishAttributeName = "english";
    // The sample passage: 124 characters of Chinese with Latin words and marks.
    static const char* const kSample;

    using UILabel::UILabel;

    // Ignores the text and shows the sample (sampleAttributedText()).
    void setText(std::string_view text) override;
    // "○    " (the ring in red) and the sample in the Kaiti face at 17 points, paragraph
    // spacing 10, word wrapping; each Latin run replaced by its placeholder.
    static NSAttributedString sampleAttributedText();

    void drawRect(const CGRect& rect) override;
};
