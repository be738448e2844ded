#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/NSAttributedString.h"

namespace detail {

// The end fade of a cut text: in place of an ellipsis, the last five visible characters
// are drawn in black with falling alpha, the last one faintest.
class TextEndFade {
public:
    static constexpr int kFadedCharacters = 5;
    // Alphas from the fifth-last visible character to the last.
    static constexpr CGFloat kAlphas[kFadedCharacters] = {0.7, 0.5, 0.25, 0.1, 0.08};

    // Sets the foreground colour of the five characters before visibleLength. A character
    // is a UTF-16 unit, or a whole surrogate pair, so a character outside the basic plane
    // is never split between two colours. Answers false, changing nothing, when fewer than
    // five characters lie before visibleLength (no position before the start is touched).
    static bool apply(NSMutableAttributedString& text, NSUInteger visibleLength);
};

}  // namespace detail
