/*
 * Draws the buttons and titles of bars and turns touches on the buttons into actions. Each view
 * reads its item's image, title and attributes when it draws, so a change needs a redraw but no
 * copying. Tint colour and control state decide the colour, which goes to images through
 * drawTintedImage and to text through the attributes. Bar buttons follow a touch with a highlight
 * and fire on release; tab buttons react to the release alone.
 */
#include "platform/uikit/detail/BarViews.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UITouch.h"

namespace detail {

namespace {

constexpr CGFloat kBarButtonHeight = 30;
constexpr CGFloat kDisabledAlpha = 0.35;
constexpr CGFloat kHighlightedAlpha = 0.2;
constexpr CGFloat kTabTitleFontSize = 10;
// Control states (UIControlState's bits) under which bar items keep title attributes.
constexpr unsigned kStateNormal = 0;
constexpr unsigned kStateHighlighted = 1u << 0;
constexpr unsigned kStateDisabled = 1u << 1;
constexpr unsigned kStateSelected = 1u << 2;

std::shared_ptr<UIColor> unselectedTabColor() { return UIColor::colorWithWhite(0.57, 1); }

}  // namespace

void drawTintedImage(const UIImage& image, const CGRect& rect, const UIColor& color) {
    auto context = UIGraphics::getCurrentContext();
    if (!context) return;
    context->saveGState();
    // The layer gives the image an empty ground of its own. Without it, the source-in fill would
    // see what the bar has already painted and colour the whole rectangle.
    context->beginTransparencyLayer();
    image.drawInRect(rect);
    // Source-in keeps the fill where the image has alpha and scales it by that alpha: a pixel of
    // alpha 0.5 under a colour of alpha 0.2 ends at 0.1. The image's own colours are lost.
    context->setBlendMode(kCGBlendModeSourceIn);
    context->setFillColorWithColor(color.CGColor());
    context->fillRect(rect);
    context->endTransparencyLayer();
    context->restoreGState();
}

std::shared_ptr<UIFont> fontIn(const TextAttributes& attributes, std::shared_ptr<UIFont> fallback) {
    // The attributes hand out const objects, while callers and the fallback use the non-const
    // type; the cast joins the two.
    if (auto font = attributes.object<UIFont>(NSFontAttributeName))
        return std::const_pointer_cast<UIFont>(font);
    return fallback;
}

std::shared_ptr<UIColor> colorIn(const TextAttributes& attributes,
                                 std::shared_ptr<UIColor> fallback) {
    if (auto color = attributes.object<UIColor>(NSForegroundColorAttributeName))
        return std::const_pointer_cast<UIColor>(color);
    return fallback;
}

// --- Bar button

BarButtonView::BarButtonView(const std::shared_ptr<UIBarButtonItem>& item) : item_(item) {
    setOpaque(false);
    setContentMode(UIViewContentModeRedraw);
    // Measures through sizeThatFits, which needs item_, already set by the initializer.
    sizeToFit();
}

TextAttributes BarButtonView::attributes() const {
    auto item = item_.lock();
    if (!item) return {};
    unsigned state = kStateNormal;
    // Disabled wins over highlighted, so an item disabled during a touch looks disabled.
    if (!item->isEnabled())
        state = kStateDisabled;
    else if (highlighted_)
        state = kStateHighlighted;
    TextAttributes attributes = item->titleTextAttributesForState(kStateNormal);
    // The normal attributes are the base, so a state that gives just a colour still has the normal
    // font.
    if (state != kStateNormal) attributes.merge(item->titleTextAttributesForState(state));
    auto font = item->style() == UIBarButtonItemStyleDone ? UIFont::boldSystemFontOfSize(17)
                                                          : UIFont::systemFontOfSize(17);
    // Always leaves a font set, so sizeThatFits and drawRect measure the title with the same one.
    attributes.set(NSFontAttributeName, fontIn(attributes, font));
    return attributes;
}

// The proposed size is ignored. An image 24 high with insets of 4 above and below needs 32, more
// than the usual 30, so the height is 32. With neither image nor title the width is 0 unless the
// item sets one.
CGSize BarButtonView::sizeThatFits(CGSize) const {
    auto item = item_.lock();
    if (!item) return CGSizeZero;
    CGSize size{0, kBarButtonHeight};
    if (const auto& image = item->image()) {
        const UIEdgeInsets in = item->imageInsets();
        const CGSize s = image->size();
        size.width = s.width + in.left + in.right;
        size.height = std::max(kBarButtonHeight, s.height + in.top + in.bottom);
    } else if (!item->title().empty()) {
        // Rounded up so the frame is not narrower than the text: 41.2 becomes 42.
        size.width = std::ceil(sizeWithAttributes(item->title(), attributes()).width);
    }
    // A positive width on the item replaces the measured one; 0 or less leaves it to the content.
    if (item->width() > 0) size.width = item->width();
    return size;
}

void BarButtonView::drawRect(const CGRect&) {
    auto item = item_.lock();
    if (!item) return;
    const CGRect b = bounds();
    auto tint = tintColor();
    CGFloat alpha = item->isEnabled() ? (highlighted_ ? kHighlightedAlpha : 1) : kDisabledAlpha;
    if (const auto& image = item->image()) {
        const UIEdgeInsets in = item->imageInsets();
        const CGSize s = image->size();
        const CGRect area = in.insetRect(b);
        // The image is centred in what the insets leave and is not scaled. In bounds 44 wide, a
        // left inset of 10 leaves 34, and an image 20 wide starts at 10 + 7 = 17.
        const CGRect r =
            CGRect::make(area.origin.x + (area.size.width - s.width) / 2,
                         area.origin.y + (area.size.height - s.height) / 2, s.width, s.height);
        drawTintedImage(*image, r, *tint->colorWithAlphaComponent(alpha));
        return;
    }
    TextAttributes attrs = attributes();
    auto color = colorIn(attrs, tint);
    // A colour given in the attributes is drawn as it stands in the normal state. Otherwise the
    // state's alpha multiplies the colour's own: 0.5 when highlighted becomes 0.5 * 0.2 = 0.1.
    if (!attrs.contains(NSForegroundColorAttributeName) || highlighted_ || !item->isEnabled()) {
        CGFloat r = 0, g = 0, bl = 0, a = 1;
        color->getRed(&r, &g, &bl, &a);
        color = color->colorWithAlphaComponent(a * alpha);
    }
    attrs.set(NSForegroundColorAttributeName, color);
    const CGSize text = sizeWithAttributes(item->title(), attrs);
    drawAtPoint(item->title(),
                CGPoint{(b.size.width - text.width) / 2, (b.size.height - text.height) / 2}, attrs);
}

// Repaints within the present frame. A longer title or another image changes what sizeThatFits
// answers, not the frame itself.
void BarButtonView::itemDidChange() { setNeedsDisplay(); }

std::string BarButtonView::accessibilityLabel() const {
    if (hasSetAccessibilityLabel()) return UIView::accessibilityLabel();
    auto item = item_.lock();
    return item ? item->title() : std::string();
}

bool BarButtonView::touchInside(const UITouchSet& touches) const {
    if (touches.empty()) return false;
    // The first touch of the set decides; others are not looked at.
    const CGPoint p = touches.front()->locationInView(this);
    const CGRect b = bounds();
    // For a button 40 wide, x from -20 to 60 counts as inside.
    constexpr CGFloat slop = 20;  // a finger may stray this far and still count
    return p.x >= b.origin.x - slop && p.y >= b.origin.y - slop &&
           p.x <= b.origin.x + b.size.width + slop && p.y <= b.origin.y + b.size.height + slop;
}

void BarButtonView::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void BarButtonView::touchesBegan(const UITouchSet&, const UIEvent*) {
    auto item = item_.lock();
    if (item && item->isEnabled()) setHighlighted(true);
}

void BarButtonView::touchesMoved(const UITouchSet& touches, const UIEvent*) {
    auto item = item_.lock();
    // Straying too far takes the highlight away and coming back restores it, so the look shows
    // whether a release would fire.
    setHighlighted(item && item->isEnabled() && touchInside(touches));
}

void BarButtonView::touchesEnded(const UITouchSet& touches, const UIEvent*) {
    // Worked out before the highlight is cleared, since it depends on it. A touch that began on a
    // disabled item and did not move has no highlight and fires nothing.
    const bool fire = highlighted_ && touchInside(touches);
    setHighlighted(false);
    // The action may take this view off its bar and release it while the call is still running.
    auto keep = sharedFromThis<UIView>();
    if (auto item = item_.lock(); item && fire) item->sendAction();
}

void BarButtonView::touchesCancelled(const UITouchSet&, const UIEvent*) { setHighlighted(false); }

// --- Title

BarTitleView::BarTitleView() {
    setOpaque(false);
    setContentMode(UIViewContentModeRedraw);
    // Touches pass the title by and go to whatever lies behind it.
    setUserInteractionEnabled(false);
}

void BarTitleView::setText(std::string text, TextAttributes attributes) {
    // Setting the same text again costs no redraw. The frame is not changed here either way.
    if (text == text_ && attributes == attributes_) return;
    text_ = std::move(text);
    attributes_ = std::move(attributes);
    setNeedsDisplay();
}

CGSize BarTitleView::sizeThatFits(CGSize) const {
    const CGSize s = sizeWithAttributes(text_, attributes_);
    return CGSize{std::ceil(s.width), std::ceil(s.height)};
}

void BarTitleView::drawRect(const CGRect&) {
    if (text_.empty()) return;
    const CGRect b = bounds();
    const CGSize s = sizeWithAttributes(text_, attributes_);
    // A title that fits is centred both ways; equal widths still count as fitting.
    if (s.width <= b.size.width) {
        drawAtPoint(text_, CGPoint{(b.size.width - s.width) / 2, (b.size.height - s.height) / 2},
                    attributes_);
        return;
    }
    // Too long: one line shortened with "…" at its tail.
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineBreakMode(NSLineBreakMode::ByTruncatingTail);
    // A copy, so the truncating style does not enter attributes_, where it would upset the
    // comparison in setText and the measuring.
    TextAttributes attrs = attributes_;
    attrs.set(NSParagraphStyleAttributeName, style);
    // As tall as the measured text and centred, so the shortened title sits at the same height as
    // one that fits.
    drawInRect(text_, CGRect::make(0, (b.size.height - s.height) / 2, b.size.width, s.height),
               attrs);
}

// --- Tab bar button

TabBarButtonView::TabBarButtonView(const std::shared_ptr<UITabBarItem>& item) : item_(item) {
    setOpaque(false);
    setContentMode(UIViewContentModeRedraw);
}

void TabBarButtonView::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    setNeedsDisplay();
}

void TabBarButtonView::drawRect(const CGRect&) {
    const CGRect b = bounds();
    auto color = selected_ ? tintColor() : unselectedTabColor();
    if (!item_->isEnabled()) color = color->colorWithAlphaComponent(kDisabledAlpha);
    // A selected item without a selected image keeps its ordinary one and shows selection by
    // colour.
    const auto& image =
        selected_ && item_->selectedImage() ? item_->selectedImage() : item_->image();
    const bool hasTitle = !item_->title().empty();
    constexpr CGFloat kImageTop = 4;
    if (image) {
        const UIEdgeInsets in = item_->imageInsets();
        const CGSize s = image->size();
        const CGFloat areaHeight = hasTitle ? b.size.height - 16 : b.size.height;
        // Above a title the image starts 4 from the top; alone it is centred, so 25 high in a bar
        // of 49 starts at 12.
        const CGFloat y = hasTitle ? kImageTop : (areaHeight - s.height) / 2;
        // Insets shift the image by their full difference: a left inset of 6 moves it 6 to the
        // right, where centring in an inset area, as the bar button does, would move it 3.
        const CGRect r = CGRect::make((b.size.width - s.width) / 2 + in.left - in.right,
                                      y + in.top - in.bottom, s.width, s.height);
        drawTintedImage(*image, r, *color);
    }
    if (hasTitle) {
        TextAttributes attrs =
            item_->titleTextAttributesForState(selected_ ? kStateSelected : kStateNormal);
        // The normal attributes step in only when the selected set is empty; the two are not
        // merged. A selected set with just a font therefore takes the tint colour, not the normal
        // title colour.
        if (attrs.empty()) attrs = item_->titleTextAttributesForState(kStateNormal);
        attrs.set(NSFontAttributeName, fontIn(attrs, UIFont::systemFontOfSize(kTabTitleFontSize)));
        // A colour in the attributes wins over the state colour, and the disabled dimming goes
        // with the latter.
        attrs.set(NSForegroundColorAttributeName, colorIn(attrs, color));
        const CGSize s = sizeWithAttributes(item_->title(), attrs);
        const UIOffset adjust = item_->titlePositionAdjustment();
        // Below an image the title ends 2 above the bottom edge: text 12 high in 49 starts at 35.
        // Without an image it is centred.
        const CGFloat y = image ? b.size.height - s.height - 2 : (b.size.height - s.height) / 2;
        drawAtPoint(item_->title(),
                    CGPoint{(b.size.width - s.width) / 2 + adjust.horizontal, y + adjust.vertical},
                    attrs);
    }
    if (!item_->badgeValue().empty()) {
        TextAttributes attrs{{NSFontAttributeName, UIFont::systemFontOfSize(13)},
                             {NSForegroundColorAttributeName, UIColor::whiteColor()}};
        const CGSize s = sizeWithAttributes(item_->badgeValue(), attrs);
        const CGFloat h = 18;
        // At least as wide as high, so short text gets a circle: width 7 gives max(18, 17) = 18,
        // and width 15 gives an oval of 25.
        const CGFloat w = std::max(h, s.width + 10);
        // Starts 6 to the right of the centre, and being painted last it covers the image's corner
        // where they overlap.
        const CGRect oval = CGRect::make(b.size.width / 2 + 6, 2, w, h);
        auto context = UIGraphics::getCurrentContext();
        if (context) {
            context->setFillColorWithColor(UIColor::redColor()->CGColor());
            context->fillEllipseInRect(oval);
            drawAtPoint(
                item_->badgeValue(),
                CGPoint{oval.origin.x + (w - s.width) / 2, oval.origin.y + (h - s.height) / 2},
                attrs);
        }
    }
}

void TabBarButtonView::touchesEnded(const UITouchSet& touches, const UIEvent*) {
    if (touches.empty() || !item_->isEnabled()) return;
    // No slop here, unlike the bar button: the finger must lift within the bounds.
    if (!bounds().contains(touches.front()->locationInView(this))) return;
    auto keep = sharedFromThis<UIView>();
    // The handler is copied and the view kept, because a tap may replace onTap or rebuild the bar
    // while the handler runs.
    if (auto tap = onTap) tap();
}

}  // namespace detail
