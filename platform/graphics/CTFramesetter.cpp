/*
 * Turns a string range and a box into placed lines, or into the size they need. Both entry points
 * clamp the range, describe the box to the typesetter as a length along the line and a length
 * across the lines, and turn the answer back into x and y. The layout itself thus knows nothing of
 * page axes; the progression decides the mapping here.
 */
#include "platform/graphics/CTFramesetter.h"

#include <algorithm>

#include "platform/graphics/detail/Typesetter.h"

namespace {

// Missing attributes, a missing key and unknown values all fall back to horizontal lines.
CTFrameProgression progressionOf(const TextAttributes* attributes) {
    if (!attributes) return kCTFrameProgressionTopToBottom;
    const auto value =
        static_cast<int64_t>(attributes->number(kCTFrameProgressionAttributeName, 0));
    if (value == kCTFrameProgressionRightToLeft) return kCTFrameProgressionRightToLeft;
    if (value == kCTFrameProgressionLeftToRight) return kCTFrameProgressionLeftToRight;
    return kCTFrameProgressionTopToBottom;
}

// Clamps a range to the string, with length 0 meaning the rest. For length 10, {4, 0} gives {4,
// 6}, {8, 5} gives {8, 2} and {12, 3} gives {10, 0}. Comparing with what is available avoids
// adding location and length, which could overflow.
NSRange resolved(NSRange range, NSUInteger length) {
    const NSUInteger location = std::min(range.location, length);
    const NSUInteger available = length - location;
    return NSMakeRange(location, range.length == 0 ? available : std::min(range.length, available));
}

}  // namespace

CTFramesetter::CTFramesetter(std::shared_ptr<const NSAttributedString> string)
    : typesetter_(std::make_unique<textengine::Typesetter>(std::move(string))) {}

CTFramesetter::~CTFramesetter() = default;

std::shared_ptr<CTFramesetter> CTFramesetter::createWithAttributedString(
    const NSAttributedString& string) {
    return std::make_shared<CTFramesetter>(std::make_shared<const NSAttributedString>(string));
}

const NSAttributedString& CTFramesetter::getAttributedString() const {
    return *typesetter_->string();
}

std::shared_ptr<CTFrame> CTFramesetter::createFrame(NSRange range,
                                                    const std::shared_ptr<const CGPath>& path,
                                                    const TextAttributes* frameAttributes) {
    auto frame = std::shared_ptr<CTFrame>(new CTFrame());
    frame->range_ = resolved(range, typesetter_->string()->length());
    frame->path_ = path;
    frame->progression_ = progressionOf(frameAttributes);
    if (frameAttributes) frame->attributes_ = *frameAttributes;
    CGRect box = path ? path->boundingBox() : CGRect::null();
    // A missing or empty path has a null box; it becomes a zero-sized one so the arithmetic below
    // works on ordinary numbers.
    if (box.isNull()) box = CGRectZero;
    box = box.standardize();
    frame->bounds_ = box;
    frame->visible_ = NSMakeRange(frame->range_.location, 0);

    const bool vertical = frame->progression_ != kCTFrameProgressionTopToBottom;
    textengine::LayoutRequest request;
    request.range = frame->range_;
    request.vertical = vertical;
    // In a 200 by 300 box, horizontal lines are 200 long and stack over 300; columns are 300 long
    // and stack over 200.
    request.along = vertical ? box.size.height : box.size.width;
    request.cross = vertical ? box.size.width : box.size.height;
    // A column's descent lies on its left, so stacking from the left meets the descent edge first;
    // the other two progressions meet the ascent first.
    request.descentFirst = frame->progression_ == kCTFrameProgressionLeftToRight;
    textengine::LayoutResult result = typesetter_->layout(request);

    // visibleEnd is an index into the string, so the start is subtracted to get a length.
    frame->visible_ =
        NSMakeRange(frame->range_.location, result.visibleEnd - frame->range_.location);
    for (const textengine::PlacedLine& placed : result.lines) {
        frame->lines_.push_back(placed.line);
        CGPoint origin;
        switch (frame->progression_) {
            case kCTFrameProgressionTopToBottom:
                // Layout offsets grow downwards from the top while frame space is y up: in a box
                // 300 high, a crossOffset of 20 gives y = 280.
                origin = {placed.alongOffset, box.size.height - placed.crossOffset};
                break;
            case kCTFrameProgressionRightToLeft:
                // Here the cross offset is counted leftwards from the right edge.
                origin = {box.size.width - placed.crossOffset,
                          box.size.height - placed.alongOffset};
                break;
            case kCTFrameProgressionLeftToRight:
                origin = {placed.crossOffset, box.size.height - placed.alongOffset};
                break;
        }
        frame->origins_.push_back(origin);
    }
    return frame;
}

CGSize CTFramesetter::suggestFrameSizeWithConstraints(NSRange range,
                                                      const TextAttributes* frameAttributes,
                                                      CGSize constraints, NSRange* fitRange) {
    const NSRange r = resolved(range, typesetter_->string()->length());
    const bool vertical = progressionOf(frameAttributes) != kCTFrameProgressionTopToBottom;
    textengine::LayoutRequest request;
    request.range = r;
    request.vertical = vertical;
    request.along = vertical ? constraints.height : constraints.width;
    request.cross = vertical ? constraints.width : constraints.height;
    textengine::LayoutResult result = typesetter_->layout(request);
    // Written before the early return, so the caller gets a range even when no line fits.
    if (fitRange) *fitRange = NSMakeRange(r.location, result.visibleEnd - r.location);
    if (result.lines.empty()) return CGSizeZero;
    return vertical ? CGSize{result.usedCross, result.usedAlong}
                    : CGSize{result.usedAlong, result.usedCross};
}
