#include "platform/uikit/CALayer.h"

#include <cairo.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <typeinfo>

#include "platform/foundation/CADisplayLink.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/CATransaction.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/detail/AnimationEngine.h"
#include "platform/uikit/detail/LayerRenderer.h"
#include "platform/uikit/detail/ScreenUpdates.h"
#include "platform/uikit/detail/TransformMath.h"

namespace {

CGAffineTransform flattened(const CATransform3D& t) {
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

CGPoint anchorInBounds(const CGRect& bounds, CGPoint anchor) {
    return {bounds.origin.x + anchor.x * bounds.size.width,
            bounds.origin.y + anchor.y * bounds.size.height};
}

// Whether a key names one of the animatable layer properties (implicit animations).
bool isAnimatableKey(std::string_view key) {
    static constexpr std::string_view kKeys[] = {
        "bounds",        "position",          "zPosition",    "anchorPoint",
        "transform",     "sublayerTransform", "opacity",      "backgroundColor",
        "cornerRadius",  "borderWidth",       "borderColor",  "shadowColor",
        "shadowOpacity", "shadowOffset",      "shadowRadius", "shadowPath",
        "path",          "fillColor",         "strokeColor",  "lineWidth",
        "strokeStart",   "strokeEnd",         "miterLimit",   "lineDashPhase"};
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

}  // namespace

CALayer::CALayer() : createdTurn_(detail::ScreenUpdates::turn()) {
    p_.borderColor = CGColor::createGenericGray(0, 1);
    p_.shadowColor = p_.borderColor;
}

CALayer::~CALayer() {
    for (auto& sub : sublayers_) sub->superlayer_ = nullptr;
    for (const auto& running : animations_) detail::AnimationEngine::shared().removed(running.id);
}

// --- Tree

std::shared_ptr<CALayer> CALayer::superlayer() const {
    return superlayer_ ? superlayer_->shared_from_this() : nullptr;
}

bool CALayer::isDescendantOfLayer(const CALayer* ancestor) const {
    for (const CALayer* l = this; l; l = l->superlayer_) {
        if (l == ancestor) return true;
    }
    return false;
}

void CALayer::attachSublayer(const std::shared_ptr<CALayer>& layer, size_t index) {
    assertMainThread();
    if (!layer || layer.get() == this || isDescendantOfLayer(layer.get())) {
        assert(!"a layer cannot become its own sublayer");
        return;
    }
    auto keep = layer;  // removing it from its old place may drop the last reference
    if (layer->superlayer_ == this) {
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        const size_t old = static_cast<size_t>(it - sublayers_.begin());
        sublayers_.erase(it);
        if (old < index) --index;
    } else {
        layer->detachFromSuperlayer();
    }
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = this;
    if (keep->needsLayout_ || keep->descendantNeedsLayout_) keep->markDescendantNeedsLayout();
    markRenderChanged();
    detail::ScreenUpdates::schedule();
}

void CALayer::detachFromSuperlayer() {
    if (!superlayer_) return;
    CALayer* parent = superlayer_;
    auto it = std::find_if(parent->sublayers_.begin(), parent->sublayers_.end(),
                           [this](const auto& l) { return l.get() == this; });
    superlayer_ = nullptr;
    if (it != parent->sublayers_.end()) {
        auto keep = std::move(*it);  // released after the parent's bookkeeping
        parent->sublayers_.erase(it);
        parent->markRenderChanged();
    }
}

void CALayer::setSublayers(std::vector<std::shared_ptr<CALayer>> layers) {
    while (!sublayers_.empty()) sublayers_.back()->removeFromSuperlayer();
    for (auto& l : layers) addSublayer(std::move(l));
}

void CALayer::addSublayer(std::shared_ptr<CALayer> layer) {
    attachSublayer(layer, sublayers_.size() + (layer && layer->superlayer_ == this ? 1 : 0));
}

void CALayer::insertSublayerAtIndex(std::shared_ptr<CALayer> layer, size_t index) {
    attachSublayer(layer, index);
}

void CALayer::insertSublayerBelow(std::shared_ptr<CALayer> layer, const CALayer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                           [sibling](const auto& l) { return l.get() == sibling; });
    attachSublayer(layer,
                   it == sublayers_.end() ? 0 : static_cast<size_t>(it - sublayers_.begin()));
}

void CALayer::insertSublayerAbove(std::shared_ptr<CALayer> layer, const CALayer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                           [sibling](const auto& l) { return l.get() == sibling; });
    const size_t index = it == sublayers_.end() ? sublayers_.size() + 1
                                                : static_cast<size_t>(it - sublayers_.begin()) + 1;
    attachSublayer(layer, index);
}

void CALayer::replaceSublayer(const CALayer* old, std::shared_ptr<CALayer> replacement) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                           [old](const auto& l) { return l.get() == old; });
    if (it == sublayers_.end()) return;
    const size_t index = static_cast<size_t>(it - sublayers_.begin());
    (*it)->removeFromSuperlayer();
    if (replacement) insertSublayerAtIndex(std::move(replacement), index);
}

void CALayer::removeFromSuperlayer() {
    assertMainThread();
    if (!superlayer_) return;
    auto keep = shared_from_this();  // the superlayer may hold the last reference
    detachFromSuperlayer();
    detail::ScreenUpdates::schedule();
}

void CALayer::setMask(std::shared_ptr<CALayer> mask) {
    if (mask_ == mask) return;
    mask_ = std::move(mask);
    markRenderChanged();
}

// --- Property changes

bool CALayer::mayRunActions() const {
    if (isPresentation_ || CATransaction::disableActions()) return false;
    if (view_) return UIView::isInAnimationBlock();
    if (!delegate_.expired() || !actions_.empty()) return true;
    return superlayer_ && createdTurn_ < detail::ScreenUpdates::turn();
}

CALayer::Change CALayer::willChange(std::string_view key) {
    Change change;
    if (!mayRunActions()) return change;
    change.mayAnimate = true;
    change.previousModel = valueForKeyPath(key);
    change.previous =
        animations_.empty() ? change.previousModel : presentationLayer()->valueForKeyPath(key);
    return change;
}

void CALayer::didChange(std::string_view key, const Change& change) {
    // Showing or hiding a layer (a window too, before it is marked visible) always counts.
    markRenderChanged(key == "hidden" ? Counts::Always : Counts::WhenShown);
    if (!change.mayAnimate) return;
    auto action = actionForKey(key);
    if (!action) return;
    auto animation = action->copy();
    if (auto* property = dynamic_cast<CAPropertyAnimation*>(animation.get())) {
        if (property->keyPath().empty()) property->setKeyPath(std::string(key));
    }
    if (auto* basic = dynamic_cast<CABasicAnimation*>(animation.get())) {
        if (basic->fromValue().isNull() && basic->toValue().isNull() && basic->byValue().isNull())
            basic->setFromValue(basic->beginsFromCurrentState() ? change.previous
                                                                : change.previousModel);
    }
    addAnimation(animation, std::string(key));
}

bool CALayer::sameColor(const std::shared_ptr<CGColor>& a, const std::shared_ptr<CGColor>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(*b);
}

// Every change moves the versions (what a render of the tree caches); the screen's content
// generation moves only when the change can show: not when a hidden layer (this one or one
// above it) hides it, nor when the tree is a view's that is in no visible window (a cell
// waiting for reuse, a view not yet added). So a hidden spinner that keeps turning, or a
// cell off screen, does not make a window shell draw frame after frame of the same picture.
// A tree of bare layers (a mask) counts as shown: nothing says where it is drawn.
// Counts::Always counts the change in every case, on a presentation copy too (an animation
// of "hidden" applied to it).
void CALayer::markRenderChanged(Counts counts) {
    const bool always = counts == Counts::Always;
    if (isPresentation_ && !always) return;
    ++version_;
    bool shows = true;
    const CALayer* root = this;
    for (CALayer* l = this; l; l = l->superlayer_) {
        ++l->subtreeVersion_;
        if (l->p_.hidden) shows = false;
        root = l;
    }
    if (root->view_ && !root->visibleWindowRoot_) shows = false;
    if (shows || always) detail::ScreenUpdates::contentChanged();
}

void CALayer::setBounds(const CGRect& bounds) {
    if (p_.bounds == bounds) return;
    const bool resized = p_.bounds.size != bounds.size;
    setProperty(p_.bounds, bounds, "bounds");
    if (resized && !isPresentation_) {
        setNeedsLayout();
        if (needsDisplayOnBoundsChange_) setNeedsDisplay();
    }
}

void CALayer::setPosition(CGPoint position) { setProperty(p_.position, position, "position"); }
void CALayer::setZPosition(CGFloat z) { setProperty(p_.zPosition, z, "zPosition"); }
void CALayer::setAnchorPoint(CGPoint anchor) { setProperty(p_.anchorPoint, anchor, "anchorPoint"); }
void CALayer::setTransform(const CATransform3D& t) { setProperty(p_.transform, t, "transform"); }
void CALayer::setSublayerTransform(const CATransform3D& t) {
    setProperty(p_.sublayerTransform, t, "sublayerTransform");
}
void CALayer::setHidden(bool hidden) { setProperty(p_.hidden, hidden, "hidden"); }
void CALayer::setOpacity(float opacity) { setProperty(p_.opacity, opacity, "opacity"); }
void CALayer::setMasksToBounds(bool masks) {
    setProperty(p_.masksToBounds, masks, "masksToBounds");
}
void CALayer::setOpaque(bool opaque) { setProperty(p_.opaque, opaque, "opaque"); }
void CALayer::setCornerRadius(CGFloat radius) {
    setProperty(p_.cornerRadius, radius, "cornerRadius");
}
void CALayer::setBorderWidth(CGFloat width) { setProperty(p_.borderWidth, width, "borderWidth"); }
void CALayer::setShadowOpacity(float opacity) {
    setProperty(p_.shadowOpacity, opacity, "shadowOpacity");
}
void CALayer::setShadowOffset(CGSize offset) {
    setProperty(p_.shadowOffset, offset, "shadowOffset");
}
void CALayer::setShadowRadius(CGFloat radius) {
    setProperty(p_.shadowRadius, radius, "shadowRadius");
}
void CALayer::setContents(std::shared_ptr<CGImage> image) {
    setProperty(p_.contents, std::move(image), "contents");
}
void CALayer::setContentsGravity(std::string gravity) {
    setProperty(p_.contentsGravity, std::move(gravity), "contentsGravity");
}
void CALayer::setContentsScale(CGFloat scale) {
    if (!(scale > 0)) return;
    if (p_.contentsScale == scale) return;
    setProperty(p_.contentsScale, scale, "contentsScale");
    if (displayed_ && !isPresentation_) setNeedsDisplay();
}

void CALayer::setBackgroundColor(std::shared_ptr<CGColor> color) {
    setProperty(p_.backgroundColor, std::move(color), "backgroundColor", sameColor);
}

void CALayer::setBorderColor(std::shared_ptr<CGColor> color) {
    setProperty(p_.borderColor, std::move(color), "borderColor", sameColor);
}

void CALayer::setShadowColor(std::shared_ptr<CGColor> color) {
    setProperty(p_.shadowColor, std::move(color), "shadowColor", sameColor);
}

void CALayer::setShadowPath(const std::shared_ptr<const CGPath>& path) {
    if (p_.shadowPath == path || (p_.shadowPath && path && *p_.shadowPath == *path)) return;
    auto change = willChange("shadowPath");
    p_.shadowPath = path ? path->copy() : nullptr;
    didChange("shadowPath", change);
}

CGRect CALayer::frame() const {
    const CGPoint a = anchorInBounds(p_.bounds, p_.anchorPoint);
    const CGRect local = p_.bounds.offset(-a.x, -a.y);
    CGRect r = p_.transform.isIdentity() ? local : flattened(p_.transform).apply(local);
    return r.offset(p_.position.x, p_.position.y);
}

void CALayer::setFrame(const CGRect& frame) {
    const CGRect f = frame.standardize();
    setPosition({f.origin.x + p_.anchorPoint.x * f.size.width,
                 f.origin.y + p_.anchorPoint.y * f.size.height});
    setBounds({p_.bounds.origin, f.size});
}

// --- Drawing

void CALayer::setNeedsDisplay() {
    assertMainThread();
    if (isPresentation_ || needsDisplay_) return;
    needsDisplay_ = true;
    detail::ScreenUpdates::needsDisplay(shared_from_this());
}

void CALayer::setNeedsDisplayInRect(const CGRect&) { setNeedsDisplay(); }

void CALayer::displayIfNeeded() {
    if (needsDisplay_) display();
}

bool CALayer::drawsContent() const {
    return view_ || !delegate_.expired() || typeid(*this) != typeid(CALayer);
}

namespace {

// The bitmap of the last layer whose drawing painted nothing. Most views draw nothing (their
// drawRect: is the default), and each would otherwise allocate a bitmap of its bounds only
// to find it clear; the next layer of the same pixel size to draw takes this one instead.
// Its pixels are all clear, as nothing was painted into it. One at most is kept. Main thread
// only, as all drawing.
std::shared_ptr<CGBitmapContext>& spareBacking() {
    static std::shared_ptr<CGBitmapContext> spare;
    return spare;
}

// The box of the pixels that are not clear, rows [top, bottom) and columns [left, right);
// empty (top == bottom) when every pixel is clear. This runs over every bitmap a layer
// draws, so it reads as little as it can: whole rows only above and below the ink, and
// in between only the columns left and right of the box found so far.
struct InkBox {
    size_t top = 0, bottom = 0, left = 0, right = 0;
};

bool rowIsClear(const uint32_t* row, size_t width) {
    size_t x = 0;
    for (; x + 8 <= width; x += 8) {  // blocks the compiler turns into vector instructions
        uint32_t any = 0;
        for (size_t k = 0; k < 8; ++k) any |= row[x + k];
        if (any) return false;
    }
    for (; x < width; ++x) {
        if (row[x]) return false;
    }
    return true;
}

InkBox inkBox(const uint8_t* data, size_t stride, size_t width, size_t height) {
    auto row = [&](size_t y) { return reinterpret_cast<const uint32_t*>(data + y * stride); };
    InkBox box;
    while (box.top < height && rowIsClear(row(box.top), width)) ++box.top;
    if (box.top == height) return {};
    box.bottom = height;
    while (rowIsClear(row(box.bottom - 1), width)) --box.bottom;
    box.left = width;
    box.right = 0;
    for (size_t y = box.top; y < box.bottom; ++y) {
        const uint32_t* r = row(y);
        for (size_t x = 0; x < box.left; ++x) {
            if (r[x]) {
                box.left = x;
                break;
            }
        }
        for (size_t x = width; x > box.right; --x) {
            if (r[x - 1]) {
                box.right = x;
                break;
            }
        }
    }
    return box;
}

}  // namespace

size_t CALayer::backingBytes() const {
    return backing_ ? backing_->bytesPerRow() * backing_->height() : 0;
}

// A layer whose bitmap would be at least this many pixels may draw only its part in sight.
constexpr double kPartialBackingPixels = 1024.0 * 1024.0;

CGRect CALayer::partInSight() const {
    CGRect box = p_.bounds;
    const CALayer* l = this;
    for (const CALayer* up = superlayer_; up; l = up, up = up->superlayer_) {
        box = l->convertRectToLayer(box, up);
        if (up->masksToBounds()) box = box.intersection(up->bounds());
        if (box.isNull()) return CGRect::make(0, 0, 0, 0);
    }
    if (!l->isVisibleWindowRoot()) return CGRect::null();
    box = box.intersection(l->bounds());
    if (box.isNull()) return CGRect::make(0, 0, 0, 0);
    box = l->convertRectToLayer(box, this).intersection(p_.bounds);
    if (box.isNull()) return CGRect::make(0, 0, 0, 0);
    return box.offset(-p_.bounds.origin.x, -p_.bounds.origin.y);
}

void CALayer::display() { displayCovering(nullptr); }

void CALayer::displayCovering(const CGRect* want) {
    assertMainThread();
    const bool asked = needsDisplay_;  // the content changed, or a drawing was asked for
    needsDisplay_ = false;
    const CGSize size = p_.bounds.size;
    const CGFloat scale = p_.contentsScale;
    double pw = std::ceil(size.width * scale - 1e-6), ph = std::ceil(size.height * scale - 1e-6);
    if (!drawsContent() || !(pw >= 1) || !(ph >= 1) || pw > CGImage::kMaxDimension ||
        ph > CGImage::kMaxDimension) {
        if (backing_) markRenderChanged();
        backing_.reset();
        backingHasContent_ = false;
        displayed_ = false;
        return;
    }
    // The part to draw: all of the bounds, unless the layer is large and what shows of it
    // in its window (and what the caller wants), grown on each side by half its size for
    // scrolling, is less than three quarters of it. (At less than half, a label one to two
    // screens long was drawn whole as its page came in, up to three times what showed, and the
    // frame its part became whole drew the rest at once.) Its edges fall on whole pixels, so
    // that its drawing matches the whole bitmap's pixel for pixel (text and straight edges
    // exactly; a soft curved edge may differ by a few levels, as Cairo cuts its outline at
    // the part).
    CGRect part = CGRect::make(0, 0, size.width, size.height);
    // A layer of content drawn again larger (coming into sight from a side, as a page slides
    // in, it is drawn again as each sliver more shows) takes memory with room for the part it
    // will have once all its width shows: the next drawings then find it kept, rather than
    // each mapping new memory in its frame.
    size_t room = 0;
    if (pw * ph >= kPartialBackingPixels) {
        CGRect show = partInSight();
        if (want && !show.isNull()) show = show.unionRect(*want);
        if (!show.isNull()) {
            const auto grownOf = [&](const CGRect& shown) {
                return shown.inset(-shown.size.width / 2, -shown.size.height / 2)
                    .intersection(part);
            };
            // Whether a grown part is drawn as such, not the whole bounds.
            const auto cut = [&](const CGRect& grown) {
                return !grown.isNull() && grown.size.width * grown.size.height <
                                              part.size.width * part.size.height * 3 / 4;
            };
            const auto firstRow = [&](const CGRect& r) {
                return std::floor(r.minY() * scale + 1e-6);
            };
            const auto endRow = [&](const CGRect& r) {
                return std::min(ph, std::ceil(r.maxY() * scale - 1e-6));
            };
            const CGRect grown = grownOf(show);
            if (backing_ && backingHasContent_ && show.size.width < size.width) {
                const CGRect wide =
                    grownOf(CGRect::make(0, show.minY(), size.width, show.size.height));
                const double rows = cut(wide) ? endRow(wide) - firstRow(wide) : ph;
                room = static_cast<size_t>(pw) * 4 * static_cast<size_t>(std::max(rows, 1.0));
            }
            if (cut(grown)) {
                const double x0 = std::floor(grown.minX() * scale + 1e-6);
                const double y0 = firstRow(grown);
                const double x1 = std::min(pw, std::ceil(grown.maxX() * scale - 1e-6));
                const double y1 = endRow(grown);
                if (x1 - x0 >= 1 && y1 - y0 >= 1) {
                    part =
                        CGRect::make(x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale);
                    pw = x1 - x0;
                    ph = y1 - y0;
                }
            }
        }
    }
    const auto width = static_cast<size_t>(pw), height = static_cast<size_t>(ph);
    // More of content unchanged since its last drawing (a page sliding in, a long view
    // scrolled): the part drawn then is kept where it lies in the larger bitmap, and only
    // the rest is drawn. Drawing it all again cost a long label's whole drawing in the frame
    // that shows its last sliver. kept: the old part's pixels in the new bitmap.
    InkBox kept;
    if (want && !asked && backing_ && backingHasContent_ && backingSize_ == size &&
        backingOrigin_ == p_.bounds.origin && backingScale_ == scale) {
        const auto at = [&](CGFloat v) { return static_cast<long>(std::lround(v * scale)); };
        const long dx = at(backingPart_.minX()) - at(part.minX());
        const long dy = at(backingPart_.minY()) - at(part.minY());
        const size_t oldWidth = backing_->width(), oldHeight = backing_->height();
        if (dx >= 0 && dy >= 0 && static_cast<size_t>(dx) + oldWidth <= width &&
            static_cast<size_t>(dy) + oldHeight <= height &&
            (oldWidth < width || oldHeight < height)) {
            auto larger = CGBitmapContext::createEnlarging(
                backing_, width, height, static_cast<size_t>(dx), static_cast<size_t>(dy), room);
            if (larger) {
                backing_ = std::move(larger);
                backing_->countMemoryAs(GraphicsMemory::Use::LayerBitmap);
                kept = {static_cast<size_t>(dy), static_cast<size_t>(dy) + oldHeight,
                        static_cast<size_t>(dx), static_cast<size_t>(dx) + oldWidth};
            }
        }
    }
    const bool keeps = kept.bottom > kept.top;
    auto& spare = spareBacking();
    if (keeps) {
        // Only the pixels around the kept ones are still to draw, and they are clear.
    } else if ((!backing_ || backing_->width() != width || backing_->height() != height) && spare &&
               spare->width() == width && spare->height() == height) {
        backing_ = std::move(spare);  // clear already
        // A spare that nothing painted since its last resetPainted() was not touched through
        // Cairo either: its state is as made, and its pixels may be still to clear.
        if (backing_->mayHavePainted()) {
            cairo_t* cr = backing_->cairo();
            cairo_reset_clip(cr);
            cairo_identity_matrix(cr);
        }
    } else if (!backing_ || backing_->width() != width || backing_->height() != height) {
        // The old bitmap goes first: its memory may serve the new one (detail::PixelMemory).
        backing_.reset();
        backing_ =
            CGBitmapContext::createWithRoom(width, height, kCGImageAlphaPremultipliedFirst, room);
        if (!backing_) return;
        backing_->countMemoryAs(GraphicsMemory::Use::LayerBitmap);
    } else {
        // Every pixel outside the ink box of the last drawing is clear already.
        const CGRect dirty = backingHasContent_ ? backingInk_ : CGRect::make(0, 0, pw, ph);
        cairo_t* cr = backing_->cairo();
        cairo_save(cr);
        cairo_reset_clip(cr);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr, dirty.origin.x, dirty.origin.y, dirty.size.width, dirty.size.height);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // The boxes around the kept pixels: the rows above and below them whole, and beside them.
    std::vector<InkBox> fresh;
    if (keeps) {
        for (const InkBox& b :
             {InkBox{0, kept.top, 0, width}, InkBox{kept.bottom, height, 0, width},
              InkBox{kept.top, kept.bottom, 0, kept.left},
              InkBox{kept.top, kept.bottom, kept.right, width}}) {
            if (b.bottom > b.top && b.right > b.left) fresh.push_back(b);
        }
    }
    std::shared_ptr<CGContext> context = backing_;
    context->resetPainted();
    context->saveGState();
    if (keeps) {
        std::vector<CGRect> clip;  // in the bitmap's own space, y up
        for (const InkBox& b : fresh)
            clip.push_back(CGRect::make(
                static_cast<CGFloat>(b.left), static_cast<CGFloat>(height - b.bottom),
                static_cast<CGFloat>(b.right - b.left), static_cast<CGFloat>(b.bottom - b.top)));
        context->clipToRects(clip);
    }
    context->translateCTM(0, ph);
    context->scaleCTM(scale, -scale);
    context->translateCTM(-p_.bounds.origin.x - part.origin.x, -p_.bounds.origin.y - part.origin.y);
    UIGraphics::pushContext(context);
    auto keep = shared_from_this();  // drawing code may drop the view
    drawInContext(*context);
    UIGraphics::popContext();
    context->restoreGState();

    // Content that drew nothing keeps no bitmap (its clear one becomes the spare), so that
    // plain views cost neither memory nor time to show; content that did keeps the box of
    // its inked pixels (backingInk_).
    // A drawing that painted nothing left the bitmap clear: no need to look.
    InkBox ink;
    if (keeps) {
        // The kept ink, and what the new pixels hold.
        ink = {kept.top + static_cast<size_t>(backingInk_.minY()),
               kept.top + static_cast<size_t>(backingInk_.maxY()),
               kept.left + static_cast<size_t>(backingInk_.minX()),
               kept.left + static_cast<size_t>(backingInk_.maxX())};
        if (context->mayHavePainted()) {
            const uint8_t* data = backing_->data();
            const size_t stride = backing_->bytesPerRow();
            for (const InkBox& b : fresh) {
                const InkBox in = inkBox(data + b.top * stride + b.left * 4, stride,
                                         b.right - b.left, b.bottom - b.top);
                if (in.bottom <= in.top) continue;
                ink.top = std::min(ink.top, b.top + in.top);
                ink.bottom = std::max(ink.bottom, b.top + in.bottom);
                ink.left = std::min(ink.left, b.left + in.left);
                ink.right = std::max(ink.right, b.left + in.right);
            }
        }
    } else if (context->mayHavePainted()) {
        ink = inkBox(backing_->data(), backing_->bytesPerRow(), width, height);
    }
    const bool any = ink.bottom > ink.top;
    backingInk_ = any ? CGRect::make(static_cast<CGFloat>(ink.left), static_cast<CGFloat>(ink.top),
                                     static_cast<CGFloat>(ink.right - ink.left),
                                     static_cast<CGFloat>(ink.bottom - ink.top))
                      : CGRectZero;
    backingHasContent_ = any;
    backingSize_ = size;
    backingOrigin_ = p_.bounds.origin;
    backingScale_ = scale;
    backingPart_ = part;
    displayed_ = true;
    if (!any) {
        // The spare goes to another layer: one whose drawing left a state unended (a save, a
        // transparency layer) would hand that state on, so its bitmap is dropped instead.
        if (backing_->isAtBaseState()) {
            spare = std::move(backing_);
        } else {
            backing_.reset();
        }
    }
    markRenderChanged();
}

void CALayer::drawInContext(CGContext& context) {
    if (view_) {
        static_cast<CALayerDelegate*>(view_)->drawLayerInContext(*this, context);
    } else if (auto d = delegate_.lock()) {
        d->drawLayerInContext(*this, context);
    }
}

// --- Layout

void CALayer::setNeedsLayout() {
    if (isPresentation_ || needsLayout_) return;
    needsLayout_ = true;
    markDescendantNeedsLayout();
    detail::ScreenUpdates::schedule();
}

void CALayer::markDescendantNeedsLayout() {
    for (CALayer* l = superlayer_; l && !l->descendantNeedsLayout_; l = l->superlayer_)
        l->descendantNeedsLayout_ = true;
}

void CALayer::layoutIfNeeded() {
    assertMainThread();
    // Start at the highest ancestor that asked, so that its layout comes first.
    CALayer* top = this;
    for (CALayer* l = superlayer_; l; l = l->superlayer_) {
        if (l->needsLayout_) top = l;
    }
    auto keep = top->shared_from_this();
    struct Walker {
        // Goes only down the branches that hold a layer that asked.
        static void walk(CALayer& layer) {
            layer.descendantNeedsLayout_ = false;
            if (layer.needsLayout_) {
                layer.needsLayout_ = false;
                layer.layoutSublayers();
            }
            auto subs = layer.sublayers_;  // layout may change the tree
            for (const auto& sub : subs) {
                if (sub->superlayer_ == &layer &&
                    (sub->needsLayout_ || sub->descendantNeedsLayout_))
                    walk(*sub);
            }
        }
    };
    Walker::walk(*top);
}

void CALayer::layoutSublayers() {
    if (view_) {
        static_cast<CALayerDelegate*>(view_)->layoutSublayersOfLayer(*this);
    } else if (auto d = delegate_.lock()) {
        d->layoutSublayersOfLayer(*this);
    }
}

// --- Actions

std::shared_ptr<CAAnimation> CALayer::actionForKey(std::string_view key) {
    CALayerDelegate* d = view_ ? static_cast<CALayerDelegate*>(view_) : nullptr;
    std::shared_ptr<CALayerDelegate> held;
    if (!d) {
        held = delegate_.lock();
        d = held.get();
    }
    if (d) {
        if (auto answer = d->actionForLayer(*this, key)) return *answer;
    }
    if (view_) return nullptr;  // a view answers for its layer
    if (auto it = actions_.find(key); it != actions_.end()) return it->second;
    if (superlayer_ && createdTurn_ < detail::ScreenUpdates::turn())
        return defaultActionForKey(key);
    return nullptr;
}

std::shared_ptr<CAAnimation> CALayer::defaultActionForKey(std::string_view key) {
    if (!isAnimatableKey(key)) return nullptr;
    auto animation = CABasicAnimation::animationWithKeyPath(std::string(key));
    animation->setDuration(CATransaction::animationDuration());
    animation->setTimingFunction(CATransaction::animationTimingFunction());
    return animation;
}

// --- Animations

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, std::string key) {
    assertMainThread();
    if (!animation || isPresentation_) return;
    auto copy = animation->copy();
    if (auto* property = dynamic_cast<CAPropertyAnimation*>(copy.get())) {
        if (property->keyPath().empty() && !key.empty()) property->setKeyPath(key);
    }
    if (copy->beginTime() == 0) copy->setBeginTime(CACurrentMediaTime());
    if (!key.empty()) removeAnimationForKey(key);
    auto hook = CATransaction::trackAnimation();
    const uint64_t id =
        detail::AnimationEngine::shared().added(shared_from_this(), copy, std::move(hook));
    animations_.push_back({std::move(key), std::move(copy), id});
    markRenderChanged();
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(std::string_view key) const {
    if (key.empty()) return nullptr;
    for (const auto& running : animations_) {
        if (running.key == key) return running.animation;
    }
    return nullptr;
}

void CALayer::removeAnimationForKey(std::string_view key) {
    if (key.empty()) return;
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [key](const auto& r) { return r.key == key; });
    if (it == animations_.end()) return;
    const uint64_t id = it->id;
    animations_.erase(it);
    markRenderChanged();
    detail::AnimationEngine::shared().removed(id);
}

void CALayer::removeAllAnimations() {
    auto running = std::move(animations_);
    animations_.clear();
    if (running.empty()) return;
    markRenderChanged();
    for (const auto& r : running) detail::AnimationEngine::shared().removed(r.id);
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& r : animations_) {
        if (!r.key.empty()) keys.push_back(r.key);
    }
    return keys;
}

bool CALayer::animationsBlockUserInteraction() const {
    return std::any_of(animations_.begin(), animations_.end(),
                       [](const auto& r) { return r.animation->blocksUserInteraction(); });
}

void CALayer::dropAnimation(uint64_t id) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [id](const auto& r) { return r.id == id; });
    if (it == animations_.end()) return;
    animations_.erase(it);
    markRenderChanged();
}

std::shared_ptr<CALayer> CALayer::makePresentationCopy() const {
    return std::make_shared<CALayer>();
}

void CALayer::copyPresentationValues(CALayer& target) const { target.p_ = p_; }

std::shared_ptr<CALayer> CALayer::presentationLayer() {
    if (isPresentation_) return shared_from_this();
    const double now = CACurrentMediaTime();
    if (!presentation_) {
        presentation_ = makePresentationCopy();
        presentation_->isPresentation_ = true;
        presentation_->model_ = weak_from_this();
    }
    if (presentationTime_ != now || presentationVersion_ != version_) {
        copyPresentationValues(*presentation_);
        for (const auto& running : animations_) running.animation->applyTo(*presentation_, now);
        presentationTime_ = now;
        presentationVersion_ = version_;
    }
    return presentation_;
}

std::shared_ptr<CALayer> CALayer::modelLayer() {
    if (!isPresentation_) return shared_from_this();
    return model_.lock();
}

// --- Coordinates

CGPoint CALayer::pointToSuperlayer(CGPoint p) const {
    const CGPoint a = anchorInBounds(p_.bounds, p_.anchorPoint);
    CGPoint q{p.x - a.x, p.y - a.y};
    if (!p_.transform.isIdentity()) q = flattened(p_.transform).apply(q);
    CGPoint r{q.x + p_.position.x, q.y + p_.position.y};
    if (superlayer_ && !superlayer_->p_.sublayerTransform.isIdentity()) {
        const CGPoint s = anchorInBounds(superlayer_->p_.bounds, superlayer_->p_.anchorPoint);
        const CGPoint t =
            flattened(superlayer_->p_.sublayerTransform).apply(CGPoint{r.x - s.x, r.y - s.y});
        r = {t.x + s.x, t.y + s.y};
    }
    return r;
}

CGPoint CALayer::pointFromSuperlayer(CGPoint p) const {
    CGPoint r = p;
    if (superlayer_ && !superlayer_->p_.sublayerTransform.isIdentity()) {
        const CGPoint s = anchorInBounds(superlayer_->p_.bounds, superlayer_->p_.anchorPoint);
        const CGPoint t = flattened(superlayer_->p_.sublayerTransform)
                              .invert()
                              .apply(CGPoint{r.x - s.x, r.y - s.y});
        r = {t.x + s.x, t.y + s.y};
    }
    CGPoint q{r.x - p_.position.x, r.y - p_.position.y};
    if (!p_.transform.isIdentity()) q = flattened(p_.transform).invert().apply(q);
    const CGPoint a = anchorInBounds(p_.bounds, p_.anchorPoint);
    return {q.x + a.x, q.y + a.y};
}

namespace {

CGPoint toRootSpace(const CALayer* layer, CGPoint p) {
    for (const CALayer* l = layer; l; l = l->superlayerPointer()) p = l->pointToSuperlayer(p);
    return p;
}

CGPoint fromRootSpace(const CALayer* layer, CGPoint p) {
    std::vector<const CALayer*> chain;
    for (const CALayer* l = layer; l; l = l->superlayerPointer()) chain.push_back(l);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperlayer(p);
    return p;
}

CGRect boxOfCorners(const CGRect& rect, const std::function<CGPoint(CGPoint)>& map) {
    const CGRect r = rect.standardize();
    const CGPoint corners[4] = {map({r.minX(), r.minY()}), map({r.maxX(), r.minY()}),
                                map({r.minX(), r.maxY()}), map({r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const CGPoint& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    return CGRect::make(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

CGPoint CALayer::convertPointToLayer(CGPoint point, const CALayer* layer) const {
    if (layer == this) return point;
    // Within one branch, walk only between the two.
    if (layer && isDescendantOfLayer(layer)) {
        for (const CALayer* l = this; l != layer; l = l->superlayer_)
            point = l->pointToSuperlayer(point);
        return point;
    }
    const CGPoint root = toRootSpace(this, point);
    return layer ? fromRootSpace(layer, root) : root;
}

CGPoint CALayer::convertPointFromLayer(CGPoint point, const CALayer* layer) const {
    if (layer == this) return point;
    if (layer) return layer->convertPointToLayer(point, this);
    return fromRootSpace(this, point);
}

CGRect CALayer::convertRectToLayer(const CGRect& rect, const CALayer* layer) const {
    return boxOfCorners(rect, [&](CGPoint p) { return convertPointToLayer(p, layer); });
}

CGRect CALayer::convertRectFromLayer(const CGRect& rect, const CALayer* layer) const {
    return boxOfCorners(rect, [&](CGPoint p) { return convertPointFromLayer(p, layer); });
}

bool CALayer::containsPoint(CGPoint point) const { return p_.bounds.contains(point); }

std::shared_ptr<CALayer> CALayer::hitTest(CGPoint point) {
    if (p_.hidden) return nullptr;
    const CGPoint local = pointFromSuperlayer(point);
    if (p_.masksToBounds && !containsPoint(local)) return nullptr;
    std::vector<CALayer*> order;
    order.reserve(sublayers_.size());
    for (const auto& s : sublayers_) order.push_back(s.get());
    std::stable_sort(order.begin(), order.end(), [](const CALayer* a, const CALayer* b) {
        return a->p_.zPosition < b->p_.zPosition;
    });
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (auto hit = (*it)->hitTest(local)) return hit;
    }
    return containsPoint(local) ? shared_from_this() : nullptr;
}

// --- Key-value access

namespace {

bool splitTransformPath(std::string_view keyPath, std::string_view base,
                        detail::TransformComponent* component, bool* isTranslationPair) {
    if (keyPath.size() <= base.size() + 1 || keyPath.substr(0, base.size()) != base ||
        keyPath[base.size()] != '.')
        return false;
    const std::string_view rest = keyPath.substr(base.size() + 1);
    *isTranslationPair = rest == "translation";
    if (*isTranslationPair) return true;
    return detail::parseTransformComponent(rest, component);
}

NSValue readTransformPath(const CATransform3D& t, std::string_view keyPath, std::string_view base,
                          bool* handled) {
    detail::TransformComponent c{};
    bool pair = false;
    *handled = splitTransformPath(keyPath, base, &c, &pair);
    if (!*handled) return {};
    if (pair) return CGSize{t.m41, t.m42};
    return detail::transformComponent(t, c);
}

bool writeTransformPath(CATransform3D* t, std::string_view keyPath, std::string_view base,
                        const NSValue& value, bool* handled) {
    detail::TransformComponent c{};
    bool pair = false;
    *handled = splitTransformPath(keyPath, base, &c, &pair);
    if (!*handled) return false;
    if (pair) {
        const CGSize s = value.CGSizeValue();
        *t = detail::withTransformComponent(*t, detail::TransformComponent::TranslationX, s.width);
        *t = detail::withTransformComponent(*t, detail::TransformComponent::TranslationY, s.height);
        return true;
    }
    *t = detail::withTransformComponent(*t, c, value.doubleValue());
    return true;
}

}  // namespace

NSValue CALayer::valueForKeyPath(std::string_view k) const {
    if (k == "bounds") return p_.bounds;
    if (k == "bounds.origin") return p_.bounds.origin;
    if (k == "bounds.size") return p_.bounds.size;
    if (k == "bounds.origin.x") return p_.bounds.origin.x;
    if (k == "bounds.origin.y") return p_.bounds.origin.y;
    if (k == "bounds.size.width") return p_.bounds.size.width;
    if (k == "bounds.size.height") return p_.bounds.size.height;
    if (k == "position") return p_.position;
    if (k == "position.x") return p_.position.x;
    if (k == "position.y") return p_.position.y;
    if (k == "anchorPoint") return p_.anchorPoint;
    if (k == "zPosition") return p_.zPosition;
    if (k == "transform") return p_.transform;
    if (k == "sublayerTransform") return p_.sublayerTransform;
    if (k == "opacity") return static_cast<double>(p_.opacity);
    if (k == "hidden") return p_.hidden ? 1.0 : 0.0;
    if (k == "masksToBounds") return p_.masksToBounds ? 1.0 : 0.0;
    if (k == "backgroundColor") return p_.backgroundColor;
    if (k == "cornerRadius") return p_.cornerRadius;
    if (k == "borderWidth") return p_.borderWidth;
    if (k == "borderColor") return p_.borderColor;
    if (k == "shadowColor") return p_.shadowColor;
    if (k == "shadowOpacity") return static_cast<double>(p_.shadowOpacity);
    if (k == "shadowOffset") return p_.shadowOffset;
    if (k == "shadowRadius") return p_.shadowRadius;
    if (k == "shadowPath") return p_.shadowPath;
    if (k == "contents") return p_.contents;
    if (k == "contentsScale") return p_.contentsScale;
    if (k == "frame") return frame();
    bool handled = false;
    NSValue v = readTransformPath(p_.transform, k, "transform", &handled);
    if (handled) return v;
    v = readTransformPath(p_.sublayerTransform, k, "sublayerTransform", &handled);
    if (handled) return v;
    return {};
}

bool CALayer::setValueForKeyPath(std::string_view k, const NSValue& v) {
    if (k == "bounds") return setBounds(v.CGRectValue()), true;
    if (k == "bounds.origin") return setBounds({v.CGPointValue(), p_.bounds.size}), true;
    if (k == "bounds.size") return setBounds({p_.bounds.origin, v.CGSizeValue()}), true;
    if (k == "bounds.origin.x") {
        CGRect b = p_.bounds;
        b.origin.x = v.doubleValue();
        return setBounds(b), true;
    }
    if (k == "bounds.origin.y") {
        CGRect b = p_.bounds;
        b.origin.y = v.doubleValue();
        return setBounds(b), true;
    }
    if (k == "bounds.size.width") {
        CGRect b = p_.bounds;
        b.size.width = v.doubleValue();
        return setBounds(b), true;
    }
    if (k == "bounds.size.height") {
        CGRect b = p_.bounds;
        b.size.height = v.doubleValue();
        return setBounds(b), true;
    }
    if (k == "position") return setPosition(v.CGPointValue()), true;
    if (k == "position.x") return setPosition({v.doubleValue(), p_.position.y}), true;
    if (k == "position.y") return setPosition({p_.position.x, v.doubleValue()}), true;
    if (k == "anchorPoint") return setAnchorPoint(v.CGPointValue()), true;
    if (k == "zPosition") return setZPosition(v.doubleValue()), true;
    if (k == "transform") return setTransform(v.CATransform3DValue()), true;
    if (k == "sublayerTransform") return setSublayerTransform(v.CATransform3DValue()), true;
    if (k == "opacity") return setOpacity(static_cast<float>(v.doubleValue())), true;
    if (k == "hidden") return setHidden(v.doubleValue() >= 0.5), true;
    if (k == "masksToBounds") return setMasksToBounds(v.doubleValue() >= 0.5), true;
    if (k == "backgroundColor") return setBackgroundColor(v.colorValue()), true;
    if (k == "cornerRadius") return setCornerRadius(v.doubleValue()), true;
    if (k == "borderWidth") return setBorderWidth(v.doubleValue()), true;
    if (k == "borderColor") return setBorderColor(v.colorValue()), true;
    if (k == "shadowColor") return setShadowColor(v.colorValue()), true;
    if (k == "shadowOpacity") return setShadowOpacity(static_cast<float>(v.doubleValue())), true;
    if (k == "shadowOffset") return setShadowOffset(v.CGSizeValue()), true;
    if (k == "shadowRadius") return setShadowRadius(v.doubleValue()), true;
    if (k == "shadowPath") return setShadowPath(v.pathValue()), true;
    if (k == "contents") return setContents(v.imageValue()), true;
    if (k == "contentsScale") return setContentsScale(v.doubleValue()), true;
    if (k == "frame") return setFrame(v.CGRectValue()), true;
    bool handled = false;
    CATransform3D t = p_.transform;
    if (writeTransformPath(&t, k, "transform", v, &handled)) return setTransform(t), true;
    if (handled) return false;
    t = p_.sublayerTransform;
    if (writeTransformPath(&t, k, "sublayerTransform", v, &handled))
        return setSublayerTransform(t), true;
    return false;
}

// --- Rendering

void CALayer::renderInContext(CGContext& context) {
    assertMainThread();
    detail::LayerRenderer::renderLayer(*this, context, false);
}
