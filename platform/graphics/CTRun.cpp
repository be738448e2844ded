/*
 * Measures a run: ascent, descent and leading are the whole run's whatever the range, and only the
 * width depends on the glyphs asked for.
 */
#include "platform/graphics/CTRun.h"

#include <algorithm>

double CTRun::getTypographicBounds(NSRange range, CGFloat* ascent, CGFloat* descent,
                                   CGFloat* leading) const {
    if (ascent) *ascent = ascent_;
    if (descent) *descent = descent_;
    if (leading) *leading = leading_;
    // {0, 0} means the whole run, whose width is stored; {2, 0} sums the advances from glyph 2 on.
    if (range.length == 0 && range.location == 0) return width_;
    const size_t first = std::min<size_t>(range.location, advances_.size());
    const size_t last = range.length == 0
                            ? advances_.size()
                            : std::min<size_t>(range.location + range.length, advances_.size());
    double width = 0;
    for (size_t i = first; i < last; ++i) width += advances_[i].width;
    return width;
}
