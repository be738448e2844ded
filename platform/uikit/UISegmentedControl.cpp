/*
 * Shows a row of equally wide titled segments and turns a finger lifted over one of them into a
 * selection and a value-changed event. The segment list and the selected index are the shared
 * state: edits to the list adjust the index so that it stays with its segment, then ask for a new
 * size and a redraw. Drawing and hit testing both derive the segment width from the current
 * bounds, so no per-segment geometry is stored.
 */
#include "platform/uikit/UISegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGPath.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/UITouch.h"

namespace {
constexpr CGFloat kSegmentPadding = 10;  // at each side of the widest title
constexpr CGFloat kCornerRadius = 4;
}  // namespace

UISegmentedControl::UISegmentedControl(std::vector<std::string> titles) : UIControl(CGRectZero) {
    setOpaque(false);
    // Segment widths come from the bounds, so a resize needs a fresh drawing, not a stretched old
    // one.
    setContentMode(UIViewContentModeRedraw);
    for (auto& t : titles) segments_.push_back({std::move(t), true});
    // Measured only once the titles are in place, since the width depends on them. Later edits
    // invalidate the intrinsic size but leave the frame alone.
    const CGSize size = intrinsicContentSize();
    setFrame(CGRect::make(0, 0, size.width, size.height));
}

UISegmentedControl::UISegmentedControl(const CGRect& frame) : UIControl(frame) {
    setOpaque(false);
    setContentMode(UIViewContentModeRedraw);
}

UISegmentedControl::~UISegmentedControl() = default;

// For edits that can alter the measured width. Changes of selection, enabled state or tint only
// redraw.
void UISegmentedControl::changed() {
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UISegmentedControl::insertSegmentWithTitle(std::string title, size_t index, bool) {
    // An index past the end appends.
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index),
                     {std::move(title), true});
    // Keeps the same segment selected: with 2 selected, inserting at 1 makes it 3, inserting at 3
    // leaves it. The comparison is signed so that a negative "no segment" value stays below every
    // index.
    if (selected_ >= static_cast<int64_t>(index)) ++selected_;
    changed();
}

void UISegmentedControl::removeSegmentAtIndex(size_t index, bool) {
    if (index >= segments_.size()) return;
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the selected segment clears the selection; removing an earlier one moves it down,
    // so 2 becomes 1 when segment 0 goes. No event is sent.
    if (selected_ == static_cast<int64_t>(index)) {
        selected_ = UISegmentedControlNoSegment;
    } else if (selected_ > static_cast<int64_t>(index)) {
        --selected_;
    }
    changed();
}

void UISegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = UISegmentedControlNoSegment;
    changed();
}

void UISegmentedControl::setTitle(std::string title, size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].title = std::move(title);
    changed();
}

std::string UISegmentedControl::titleForSegmentAtIndex(size_t index) const {
    return index < segments_.size() ? segments_[index].title : std::string();
}

void UISegmentedControl::setEnabledForSegmentAtIndex(bool enabled, size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].enabled = enabled;
    setNeedsDisplay();
}

bool UISegmentedControl::isEnabledForSegmentAtIndex(size_t index) const {
    return index < segments_.size() && segments_[index].enabled;
}

void UISegmentedControl::setSelectedSegmentIndex(int64_t index) {
    // An index out of range clears the selection. Unlike a touch, this sends no value-changed
    // event.
    selected_ = index >= 0 && index < static_cast<int64_t>(segments_.size())
                    ? index
                    : UISegmentedControlNoSegment;
    setNeedsDisplay();
}

void UISegmentedControl::setTitleTextAttributes(const TextAttributes& attributes, unsigned state) {
    titleAttributes_[state] = attributes;
    changed();
}

TextAttributes UISegmentedControl::titleTextAttributesForState(unsigned state) const {
    auto it = titleAttributes_.find(state);
    return it == titleAttributes_.end() ? TextAttributes() : it->second;
}

TextAttributes UISegmentedControl::attributesFor(bool selected, bool enabled) const {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(NSTextAlignment::Center);
    style->setLineBreakMode(NSLineBreakMode::ByTruncatingTail);
    // A selected title sits on a cell filled with the tint, so its default colour is white.
    std::shared_ptr<UIColor> color = selected ? UIColor::whiteColor() : tintColor();
    // Either a disabled segment or a disabled control dims the title. This touches the default
    // colour only, before the caller's attributes are merged.
    if (!enabled || !isEnabled()) color = color->colorWithAlphaComponent(0.4);
    TextAttributes attributes{
        {NSFontAttributeName, UIFont::systemFontOfSize(13)},
        {NSForegroundColorAttributeName, color},
        {NSParagraphStyleAttributeName, std::shared_ptr<const NSParagraphStyle>(style)}};
    attributes.merge(titleTextAttributesForState(UIControlStateNormal));
    if (selected) attributes.merge(titleTextAttributesForState(UIControlStateSelected));
    return attributes;
}

int64_t UISegmentedControl::segmentIndexAtPoint(CGPoint point) const {
    const CGRect b = bounds();
    if (segments_.empty() || !b.contains(point)) return UISegmentedControlNoSegment;
    const CGFloat width = b.width() / static_cast<CGFloat>(segments_.size());
    const auto index = static_cast<int64_t>((point.x - b.minX()) / width);
    // Three segments over 300 points are 100 wide, so x = 250 gives 2. The cap keeps a point at
    // the far edge, where the division could give 3, in the last segment.
    return std::min<int64_t>(index, static_cast<int64_t>(segments_.size()) - 1);
}

void UISegmentedControl::drawRect(const CGRect&) {
    auto context = UIGraphics::getCurrentContext();
    if (!context || segments_.empty()) return;
    // The one-point outline is centred on its path, so half a point of inset keeps it whole within
    // the bounds.
    const CGRect b = bounds().inset(0.5, 0.5);
    const CGFloat width = b.width() / static_cast<CGFloat>(segments_.size());
    auto tint = tintColor();
    if (!isEnabled()) tint = tint->colorWithAlphaComponent(0.4);
    auto outline = CGPath::createWithRoundedRect(b, kCornerRadius, kCornerRadius);
    context->saveGState();
    context->addPath(*outline);
    // Makes the fill of a first or last segment follow the rounded corners.
    context->clip();
    for (size_t i = 0; i < segments_.size(); ++i) {
        const CGRect cell =
            CGRect::make(b.minX() + width * static_cast<CGFloat>(i), b.minY(), width, b.height());
        // A momentary control still records the index but never highlights it.
        const bool selected = !momentary_ && selected_ == static_cast<int64_t>(i);
        if (selected) {
            context->setFillColorWithColor(tint->CGColor());
            context->fillRect(cell);
        }
        const TextAttributes attributes = attributesFor(selected, segments_[i].enabled);
        // Measuring a fixed letter gives a height that doesn't depend on the title, even an empty
        // one. The one-line box is then centred: 16 points in a 28-point cell start 6 down.
        const CGFloat lineHeight = sizeWithAttributes("X", attributes).height;
        drawInRect(segments_[i].title,
                   CGRect::make(cell.minX() + 2, cell.minY() + (cell.height() - lineHeight) / 2,
                                cell.width() - 4, lineHeight),
                   attributes);
    }
    // The clip must go before the outline is stroked, or the outer half of the line would be cut
    // off.
    context->restoreGState();
    context->setStrokeColorWithColor(tint->CGColor());
    context->setLineWidth(1);
    context->addPath(*outline);
    context->strokePath();
    // Starts at 1 because the outline already draws the outer edges. Coming after the fills, the
    // dividers stay visible beside a selected cell.
    for (size_t i = 1; i < segments_.size(); ++i) {
        const CGFloat x = b.minX() + width * static_cast<CGFloat>(i);
        context->strokeLineSegments({{x, b.minY()}, {x, b.maxY()}});
    }
}

CGSize UISegmentedControl::intrinsicContentSize() const {
    CGFloat widest = 0;
    for (const auto& s : segments_) {
        // Measured as selected, so both the normal and the selected attributes count and a change
        // of selection needs no new size.
        widest = std::max(widest, sizeWithAttributes(s.title, attributesFor(true, true)).width);
    }
    // Every segment gets the widest title's room: 31.2 points plus padding rounds up to 52, so
    // three segments take 156. Without segments the width is 0.
    const CGFloat cell = std::ceil(widest + 2 * kSegmentPadding);
    return {cell * static_cast<CGFloat>(segments_.size()), kHeight};
}

CGSize UISegmentedControl::sizeThatFits(CGSize) const { return intrinsicContentSize(); }

void UISegmentedControl::tintColorDidChange() { setNeedsDisplay(); }

void UISegmentedControl::stateDidChange() { setNeedsDisplay(); }

void UISegmentedControl::endTrackingWithTouch(const UITouch* touch, const UIEvent* event) {
    UIControl::endTrackingWithTouch(touch, event);
    if (!touch) return;
    // The place where the finger lifts decides, not where it went down; outside the bounds or on a
    // disabled segment nothing changes.
    const int64_t index = segmentIndexAtPoint(touch->locationInView(this));
    if (index == UISegmentedControlNoSegment || !segments_[static_cast<size_t>(index)].enabled)
        return;
    // Tapping the selected segment again is silent, but a momentary control reports every tap.
    if (!momentary_ && index == selected_) return;
    // Stored before the event goes out, so that handlers read the new index.
    selected_ = index;
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}
