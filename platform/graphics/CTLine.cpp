#include "platform/graphics/CTLine.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/detail/Typesetter.h"

std::shared_ptr<CTLine> CTLine::createWithAttributedString(const NSAttributedString& string) {
    textengine::Typesetter typesetter(std::make_shared<const NSAttributedString>(string));
    return typesetter.singleLine(NSMakeRange(0, string.length()), false);
}

NSInteger CTLine::getGlyphCount() const {
    NSInteger count = 0;
    for (const auto& run : runs_) count += run->getGlyphCount();
    return count;
}

double CTLine::getTypographicBounds(CGFloat* ascent, CGFloat* descent, CGFloat* leading) const {
    if (ascent) *ascent = ascent_;
    if (descent) *descent = descent_;
    if (leading) *leading = leading_;
    return width_;
}

CGRect CTLine::getBoundsWithOptions(unsigned options) const {
    if (options & kCTLineBoundsUseGlyphPathBounds) return textengine::imageBounds(*this);
    return CGRect::make(0, -descent_, width_, ascent_ + descent_);
}

CGRect CTLine::getImageBounds(const CGContext*) const { return textengine::imageBounds(*this); }

CGFloat CTLine::getOffsetForStringIndex(NSUInteger index, CGFloat* secondaryOffset) const {
    CGFloat offset = width_;
    if (index <= range_.location) {
        offset = 0;
    } else if (index < range_.end()) {
        bool found = false;
        for (const auto& run : runs_) {
            const auto& indices = run->getStringIndices();
            for (size_t i = 0; i < indices.size(); ++i) {
                if (indices[i] >= index) {
                    offset = run->getPositions()[i].x;
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
    }
    if (secondaryOffset) *secondaryOffset = offset;
    return offset;
}

NSUInteger CTLine::getStringIndexForPosition(CGPoint position) const {
    if (position.x <= 0) return range_.location;
    for (const auto& run : runs_) {
        const auto& indices = run->getStringIndices();
        for (size_t i = 0; i < indices.size(); ++i) {
            const CGFloat start = run->getPositions()[i].x;
            if (position.x < start + run->getAdvances()[i].width / 2) return indices[i];
        }
    }
    return range_.end();
}

std::shared_ptr<CTLine> CTLine::createTruncatedLine(double width, CTLineTruncationType type,
                                                    const CTLine* token) const {
    return textengine::truncateLine(*this, width, type, token);
}

void CTLine::draw(CGContext& context) const {
    textengine::drawLine(context, *this, context.getTextPosition(), context.getTextMatrix());
}
