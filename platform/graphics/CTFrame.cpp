/*
 * Hands out and draws the lines of a finished layout. Lines and origins are parallel vectors, so
 * one index serves both.
 */
#include "platform/graphics/CTFrame.h"

#include <algorithm>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/detail/TextRenderer.h"
#include "platform/graphics/detail/Typesetter.h"

void CTFrame::getLineOrigins(NSRange range, CGPoint* origins) const {
    if (!origins) return;
    // Both ends are clamped to the line count: with 3 lines, {1, 0} copies origins 1 and 2, and
    // {5, 0} copies nothing.
    const size_t first = std::min<size_t>(range.location, origins_.size());
    const size_t last = range.length == 0
                            ? origins_.size()
                            : std::min<size_t>(range.location + range.length, origins_.size());
    std::copy(origins_.begin() + static_cast<std::ptrdiff_t>(first),
              origins_.begin() + static_cast<std::ptrdiff_t>(last), origins);
}

void CTFrame::draw(CGContext& context) const {
    std::vector<std::pair<const CTLine*, CGPoint>> placed;
    placed.reserve(lines_.size());
    // Line origins are relative to the box's corner, so its origin is added to reach user space.
    for (size_t i = 0; i < lines_.size(); ++i)
        placed.emplace_back(lines_[i].get(), CGPoint{bounds_.origin.x + origins_[i].x,
                                                     bounds_.origin.y + origins_[i].y});
    CTLine::drawLines(context, placed);
}
