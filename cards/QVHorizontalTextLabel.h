#pragma once

#include "platform/uikit/UILabel.h"

// The content label of horizontally laid out cards. An ordinary label until shouldTrunctEnd
// is set; from then on it draws its attributed text itself, in lines from the top left of
// its bounds, and when the text is cut off at the bottom it fades the last five visible
// characters out (alpha 0.7, 0.5, 0.25, 0.1, 0.08) in place of an ellipsis. A cut text
// with fewer than eleven visible characters is drawn without fade.
//
// In the second mode only the attributed text decides how the text looks (its fonts,
// colours and paragraph styles); the label's own font, colour, alignment, line-break mode
// and number of lines play no part. Text is given as for any label.
// Thread: main thread only.
class QVHorizontalTextLabel : public UILabel {
public:
    // A cut text shows fewer characters than this: no fade.
    static constexpr NSUInteger kMinimumVisibleForFade = 11;

    using UILabel::UILabel;

    // A plain setting: changing it does not by itself ask for a redraw.
    bool shouldTrunctEnd() const { return shouldTrunctEnd_; }
    void setShouldTrunctEnd(bool fade) { shouldTrunctEnd_ = fade; }

    void drawRect(const CGRect& rect) override;

private:
    bool shouldTrunctEnd_ = false;
};
