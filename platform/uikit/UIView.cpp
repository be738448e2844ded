/*
 * Backs a view with a CALayer and keeps two trees in step: subviews_, and the sublayers behind
 * them, among which there may be layers that belong to no view. Geometry and opacity live in the
 * layer, so sizes are read back from it. Moving a view to a new parent runs the will hooks,
 * unlinks, links, then runs the did hooks and marks layout as needed. Layout comes back in through
 * layoutSublayersOfLayer, which updates constraints and then calls layoutSubviews; the solver runs
 * when subtreeConstraintCount_ is above zero. superview_ is a raw pointer, so the destructor has
 * to clear it in the subviews.
 */
#include "platform/uikit/UIView.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/LayerRenderer.h"
#include "platform/uikit/detail/LayoutEngine.h"
#include "platform/uikit/detail/ScreenUpdates.h"

namespace {

const char* gravityFor(UIViewContentMode mode) {
    switch (mode) {
        case UIViewContentModeScaleToFill:
        // Redraw stretches like ScaleToFill here; what sets it apart is the redraw on a bounds
        // change that setContentMode turns on.
        case UIViewContentModeRedraw:
            return kCAGravityResize;
        case UIViewContentModeScaleAspectFit:
            return kCAGravityResizeAspect;
        case UIViewContentModeScaleAspectFill:
            return kCAGravityResizeAspectFill;
        case UIViewContentModeCenter:
            return kCAGravityCenter;
        case UIViewContentModeTop:
            return kCAGravityTop;
        case UIViewContentModeBottom:
            return kCAGravityBottom;
        case UIViewContentModeLeft:
            return kCAGravityLeft;
        case UIViewContentModeRight:
            return kCAGravityRight;
        case UIViewContentModeTopLeft:
            return kCAGravityTopLeft;
        case UIViewContentModeTopRight:
            return kCAGravityTopRight;
        case UIViewContentModeBottomLeft:
            return kCAGravityBottomLeft;
        case UIViewContentModeBottomRight:
            return kCAGravityBottomRight;
    }
    // Reached for a value outside the enum, such as a cast integer.
    return kCAGravityResize;
}

// Shares out delta over the flexible parts of one axis in proportion to their lengths, or
// evenly when they have none (the platform's autoresizing rule).
void distribute(double delta, const double lengths[3], const bool flexible[3], double out[3]) {
    // Example: delta 100 over lengths 20, 60, 20. With all three flexible they gain 20, 60 and 20;
    // with the first two flexible the sum is 80 and they gain 25 and 75. A negative length, as
    // when a view sticks out of its parent, weighs nothing.
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        out[i] = 0;
        if (flexible[i]) {
            sum += std::max(0.0, lengths[i]);
            ++count;
        }
    }
    // With nothing flexible the part of the change is dropped and out stays zero.
    if (count == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        // When the flexible lengths sum to zero there is no proportion to follow, and dividing by
        // the sum would fail: two flexible parts of length 0 take 50 each of a delta of 100.
        out[i] = sum > 0 ? delta * std::max(0.0, lengths[i]) / sum : delta / count;
    }
}

}  // namespace

UIView::UIView(const CGRect& frame) : layer_(std::make_shared<CALayer>()) { init(frame); }

// For a view that needs its own kind of layer; a null layer falls back to a plain CALayer, so
// layer_ is set from here on.
UIView::UIView(const CGRect& frame, std::shared_ptr<CALayer> layer)
    : layer_(layer ? std::move(layer) : std::make_shared<CALayer>()) {
    init(frame);
}

void UIView::init(const CGRect& frame) {
    assertMainThread();
    // Geometry first: a layer without a view or tree runs no actions, so a view made inside
    // an animation block does not animate its first frame.
    layer_->setContentsScale(UIScreen::mainScreen()->scale());
    layer_->setFrame(frame);
    // Comes after the geometry for the reason above: from here on the layer has a view.
    layer_->setOwningView(this);
    layer_->setNeedsDisplay();
    layer_->setNeedsLayout();
}

UIView::~UIView() {
    invalidateLifetimeHandle();
    // Subviews may outlive this view through other owners, and their superview_ would then point
    // at freed memory. Recognizers, constraints and the layer are cut loose below for the same
    // reason.
    for (auto& sub : subviews_) sub->superview_ = nullptr;
    for (auto& r : recognizers_) r->attachToView(nullptr);
    for (auto& c : constraints_) c->holder_ = nullptr;
    layer_->setOwningView(nullptr);
}

// --- Geometry

void UIView::setFrame(const CGRect& frame) {
    assertMainThread();
    // Read before the layer changes, because autoresizing needs the size the subviews were laid
    // out in.
    const CGSize old = layer_->bounds().size;
    const CGRect f = frame.standardize();
    if (layer_->transform().isIdentity()) {
        layer_->setFrame(f);
    } else {
        // Under a transform, f is taken as the rectangle before transforming: its size goes to the
        // bounds and the position is the anchor's point in it. Frame (10, 20, 100, 50) with anchor
        // (0.5, 0.5) gives position (60, 45).
        const CGPoint anchor = layer_->anchorPoint();
        layer_->setPosition(
            {f.origin.x + anchor.x * f.size.width, f.origin.y + anchor.y * f.size.height});
        layer_->setBounds({layer_->bounds().origin, f.size});
    }
    // Moving a view without changing its size leaves its subviews alone, since their frames are
    // relative to the bounds.
    if (layer_->bounds().size != old) resizeSubviews(old);
}

void UIView::setBounds(const CGRect& bounds) {
    assertMainThread();
    const CGSize old = layer_->bounds().size;
    layer_->setBounds(bounds);
    if (layer_->bounds().size != old) resizeSubviews(old);
}

// The layer's position is where its anchor point lies, so this is the middle of the view while the
// anchor is (0.5, 0.5).
void UIView::setCenter(CGPoint center) { layer_->setPosition(center); }

void UIView::setTransform(const CGAffineTransform& transform) {
    layer_->setAffineTransform(transform);
}

void UIView::resizeSubviews(CGSize oldSize) {
    if (!autoresizesSubviews_) return;
    const CGSize newSize = layer_->bounds().size;
    // A copy, because setFrame may run code that changes subviews_ during the loop.
    auto subs = subviews_;
    for (const auto& sub : subs) {
        if (sub->autoresizingMask_ != UIViewAutoresizingNone) sub->autoresize(oldSize, newSize);
    }
}

void UIView::autoresize(CGSize oldSuper, CGSize newSuper) {
    const CGRect f = frame();
    const unsigned m = autoresizingMask_;
    double dx[3], dy[3];
    {
        // Left margin, width and right margin in the old parent; the three add up to its width.
        // The vertical axis below works alike.
        const double lengths[3] = {f.minX(), f.width(), oldSuper.width - f.maxX()};
        const bool flex[3] = {(m & UIViewAutoresizingFlexibleLeftMargin) != 0,
                              (m & UIViewAutoresizingFlexibleWidth) != 0,
                              (m & UIViewAutoresizingFlexibleRightMargin) != 0};
        distribute(newSuper.width - oldSuper.width, lengths, flex, dx);
    }
    {
        const double lengths[3] = {f.minY(), f.height(), oldSuper.height - f.maxY()};
        const bool flex[3] = {(m & UIViewAutoresizingFlexibleTopMargin) != 0,
                              (m & UIViewAutoresizingFlexibleHeight) != 0,
                              (m & UIViewAutoresizingFlexibleBottomMargin) != 0};
        distribute(newSuper.height - oldSuper.height, lengths, flex, dy);
    }
    // The third part is the far margin, which follows from the other two. A view whose far margin
    // alone is flexible stays put and needs no setFrame.
    if (dx[0] == 0 && dx[1] == 0 && dy[0] == 0 && dy[1] == 0) return;
    // A shrinking parent can take more than the view has, so the size stops at zero instead of
    // turning negative.
    setFrame(CGRect::make(f.minX() + dx[0], f.minY() + dy[0], std::max(0.0, f.width() + dx[1]),
                          std::max(0.0, f.height() + dy[1])));
}

// --- Hierarchy

std::shared_ptr<UIView> UIView::superview() const {
    return superview_ ? superview_->sharedFromThis<UIView>() : nullptr;
}

// Climbs to the root on each call, so the answer follows the tree without a cached value. Gives
// the view itself when it is a window, and null when the root is not a window.
UIWindow* UIView::windowPointer() const {
    const UIView* top = this;
    while (top->superview_) top = top->superview_;
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(top));
}

std::shared_ptr<UIWindow> UIView::window() const {
    UIWindow* w = windowPointer();
    return w ? w->sharedFromThis<UIWindow>() : nullptr;
}

// A view counts as its own descendant; attachSubview, endEditing and the constraint clean-up rely
// on that.
bool UIView::isDescendantOfView(const UIView* view) const {
    for (const UIView* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

// Tells the parent before its children. It runs before the links change, so a hook still sees the
// old window.
void UIView::notifyWillMoveToWindow(UIWindow* window) {
    willMoveToWindow(window);
    auto subs = subviews_;
    for (const auto& sub : subs) sub->notifyWillMoveToWindow(window);
}

void UIView::notifyDidMoveToWindow() {
    didMoveToWindow();
    auto subs = subviews_;
    for (const auto& sub : subs) sub->notifyDidMoveToWindow();
}

// Keeps subtreeConstraintCount_ equal to the constraints held by a view and everything below it. A
// change must therefore reach all ancestors, and a subtree that moves has to take its count along.
void UIView::adjustSubtreeConstraintCount(long delta) {
    if (delta == 0) return;
    for (UIView* v = this; v; v = v->superview_) v->subtreeConstraintCount_ += delta;
}

void UIView::attachSubview(const std::shared_ptr<UIView>& view, size_t index) {
    assertMainThread();
    // Adding an ancestor would close a loop, and the walks up superview_ would never end. Without
    // asserts the call is simply ignored.
    if (!view || view.get() == this || isDescendantOfView(view.get())) {
        assert(!"a view cannot become its own subview");
        return;
    }
    // The parameter is a reference and may name the very slot in subviews_ that is erased below;
    // this copy keeps the view alive throughout.
    auto keep = view;
    if (view->superview_ == this) {
        // Only the order changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const size_t old = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts the later views down by one. With A, B, C, putting A above C asks for
        // index 3; after the erase it is 2, giving B, C, A.
        if (old < index) --index;
        index = std::min(index, subviews_.size());
        // The layer goes in relative to its neighbour's layer, not by index, because sublayers
        // without a view make the two lists count differently.
        const CALayer* above = index < subviews_.size() ? subviews_[index]->layer_.get() : nullptr;
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
        if (above)
            layer_->insertSublayerBelow(keep->layer_, above);
        else
            layer_->addSublayer(keep->layer_);
        return;
    }
    // Both windows are read before anything is relinked; afterwards the old one could no longer be
    // found.
    UIWindow* oldWindow = view->windowPointer();
    UIWindow* newWindow = windowPointer();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow);
    if (view->superview_) {
        UIView* old = view->superview_;
        old->willRemoveSubview(view.get());
        // Has to run while superview_ is still set, as it climbs from there. It lowers the counts
        // for the constraints it drops, so the next line takes away just what moves along.
        view->removeConstraintsLeavingSubtree();
        old->adjustSubtreeConstraintCount(-view->subtreeConstraintCount_);
        old->subviews_.erase(std::find(old->subviews_.begin(), old->subviews_.end(), view));
        view->superview_ = nullptr;
        old->setNeedsLayout();
    }
    // Clamped here and not earlier, because the hooks above may have changed subviews_.
    index = std::min(index, subviews_.size());
    const CALayer* above = index < subviews_.size() ? subviews_[index]->layer_.get() : nullptr;
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superview_ = this;
    adjustSubtreeConstraintCount(keep->subtreeConstraintCount_);
    if (above)
        layer_->insertSublayerBelow(keep->layer_, above);
    else
        layer_->addSublayer(keep->layer_);
    // The did hooks wait until the view and layer links and the counts are in place, so they see
    // the finished tree.
    if (oldWindow != newWindow) keep->notifyDidMoveToWindow();
    keep->didMoveToSuperview();
    didAddSubview(keep.get());
    setNeedsLayout();
    keep->setNeedsLayout();
}

void UIView::addSubview(std::shared_ptr<UIView> view) {
    // An index past the end is clamped by attachSubview, so a view that is already a subview moves
    // to the front.
    attachSubview(view, subviews_.size() + (view && view->superview_ == this ? 1 : 0));
}

void UIView::insertSubviewAtIndex(std::shared_ptr<UIView> view, size_t index) {
    attachSubview(view, index);
}

void UIView::insertSubviewBelowSubview(std::shared_ptr<UIView> view, const UIView* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [sibling](const auto& v) { return v.get() == sibling; });
    // If the sibling is not a subview here, the view is added at the front rather than dropped.
    if (it == subviews_.end()) return addSubview(std::move(view));
    attachSubview(view, static_cast<size_t>(it - subviews_.begin()));
}

void UIView::insertSubviewAboveSubview(std::shared_ptr<UIView> view, const UIView* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [sibling](const auto& v) { return v.get() == sibling; });
    if (it == subviews_.end()) return addSubview(std::move(view));
    attachSubview(view, static_cast<size_t>(it - subviews_.begin()) + 1);
}

void UIView::exchangeSubviewAtIndexWithSubviewAtIndex(size_t first, size_t second) {
    if (first >= subviews_.size() || second >= subviews_.size() || first == second) return;
    std::swap(subviews_[first], subviews_[second]);
    // The view layers take the new order in the places they held among the sublayers;
    // other sublayers stay where they are.
    std::vector<std::shared_ptr<CALayer>> order = layer_->sublayers();
    // Example: sublayers A, x, B, where x has no view. After swapping A and B the first view slot
    // takes B and the second takes A, giving B, x, A.
    size_t k = 0;
    for (auto& l : order) {
        const bool viewLayer = std::any_of(subviews_.begin(), subviews_.end(),
                                           [&](const auto& v) { return v->layer_ == l; });
        if (viewLayer && k < subviews_.size()) l = subviews_[k++]->layer_;
    }
    layer_->setSublayers(std::move(order));
}

// A change of order alone: no hooks run and no layout is requested. The layer also ends up above
// sublayers that have no view.
void UIView::bringSubviewToFront(const UIView* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [view](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    layer_->addSublayer(keep->layer_);
}

void UIView::sendSubviewToBack(const UIView* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [view](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    layer_->insertSublayerAtIndex(keep->layer_, 0);
}

// Drops the constraints that would tie this subtree to views outside it once it is detached. Those
// held inside that name just views of the subtree stay, so a detached view keeps its inner layout.
// Call it before superview_ is cleared.
void UIView::removeConstraintsLeavingSubtree() {
    // Installed above: constraints naming a view of this subtree.
    for (UIView* a = superview_; a; a = a->superview_) {
        // removeConstraint erases from constraints_, so the loop works on a copy.
        auto list = a->constraints_;
        for (const auto& c : list) {
            UIView* f = c->firstItem();
            UIView* s = c->secondItem();
            if ((f && f->isDescendantOfView(this)) || (s && s->isDescendantOfView(this)))
                a->removeConstraint(c);
        }
    }
    // Installed inside: constraints naming a view outside.
    std::vector<UIView*> stack{this};
    while (!stack.empty()) {
        UIView* v = stack.back();
        stack.pop_back();
        auto list = v->constraints_;
        for (const auto& c : list) {
            UIView* f = c->firstItem();
            UIView* s = c->secondItem();
            if ((f && !f->isDescendantOfView(this)) || (s && !s->isDescendantOfView(this)))
                v->removeConstraint(c);
        }
        for (const auto& sub : v->subviews_) stack.push_back(sub.get());
    }
}

void UIView::removeFromSuperview() {
    assertMainThread();
    if (!superview_) return;
    // The parent's subviews_ may hold the last reference, and the did hooks below still run on
    // this view.
    auto keep = sharedFromThis<UIView>();
    UIView* parent = superview_;
    UIWindow* oldWindow = windowPointer();
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(nullptr);
    removeConstraintsLeavingSubtree();
    // Runs after the clean-up above, which has already taken the dropped constraints off the
    // ancestors. With 3 in the subtree and 1 dropped, the ancestors lose 1 there and 2 here.
    parent->adjustSubtreeConstraintCount(-subtreeConstraintCount_);
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [this](const auto& v) { return v.get() == this; });
    std::shared_ptr<UIView> held;
    if (it != parent->subviews_.end()) {
        held = std::move(*it);
        parent->subviews_.erase(it);
    }
    superview_ = nullptr;
    layer_->removeFromSuperlayer();
    parent->setNeedsLayout();
    if (oldWindow) {
        // Keyboard focus must not stay with a view that has left the window. The test works after
        // unlinking because it looks from the responder up to this view.
        if (auto* responder = dynamic_cast<UIView*>(UIResponder::currentFirstResponder());
            responder && responder->isDescendantOfView(this)) {
            responder->resignFirstResponder();
        }
        notifyDidMoveToWindow();
    }
    didMoveToSuperview();
}

// Searches depth first, this view before its subviews and back to front, so the first match wins
// when tags repeat.
std::shared_ptr<UIView> UIView::viewWithTag(int64_t tag) {
    if (tag_ == tag) return sharedFromThis<UIView>();
    for (const auto& sub : subviews_) {
        if (auto found = sub->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// --- Appearance

void UIView::setAlpha(CGFloat alpha) {
    // Values outside 0 to 1 are clamped, so 1.5 is stored as 1.
    layer_->setOpacity(static_cast<float>(std::clamp<CGFloat>(alpha, 0, 1)));
}

void UIView::setBackgroundColor(std::shared_ptr<UIColor> color) {
    backgroundColor_ = std::move(color);
    layer_->setBackgroundColor(backgroundColor_ ? backgroundColor_->CGColor() : nullptr);
}

void UIView::setContentMode(UIViewContentMode mode) {
    contentMode_ = mode;
    layer_->setContentsGravity(gravityFor(mode));
    layer_->setNeedsDisplayOnBoundsChange(mode == UIViewContentModeRedraw);
}

// The nearest colour set on the way up wins, starting with the view's own. Setting null therefore
// goes back to inheriting, and a tree without any colour gets the shared blue.
std::shared_ptr<UIColor> UIView::tintColor() const {
    for (const UIView* v = this; v; v = v->superview_) {
        if (v->tintColor_) return v->tintColor_;
    }
    static const auto blue = UIColor::colorWithRed(0, 122.0 / 255, 1, 1);
    return blue;
}

void UIView::setTintColor(std::shared_ptr<UIColor> color) {
    tintColor_ = std::move(color);
    notifyTintChange();
}

void UIView::notifyTintChange() {
    tintColorDidChange();
    auto subs = subviews_;
    for (const auto& sub : subs) {
        // A subview with its own colour keeps its answer, as does what inherits from it, so that
        // branch is skipped.
        if (!sub->tintColor_) sub->notifyTintChange();
    }
}

// --- Layout

void UIView::layoutSubviews() {
    // A tree laid out by frames alone has a count of zero and never starts the solver here.
    if (subtreeConstraintCount_ > 0) detail::LayoutEngine::layoutSubtree(*this);
}

// Answers the present size whatever is asked, so sizeToFit keeps the size until a subclass
// overrides this.
CGSize UIView::sizeThatFits(CGSize) const { return bounds().size; }

void UIView::sizeToFit() {
    const CGSize size = sizeThatFits(bounds().size);
    const CGRect f = frame();
    setFrame(CGRect::make(f.origin.x, f.origin.y, size.width, size.height));
}

void UIView::layoutSublayersOfLayer(CALayer& layer) {
    if (&layer != layer_.get()) return;
    // The hooks below may drop the last outside reference to the view or its controller; both are
    // held until the pass ends.
    auto keep = sharedFromThis<UIView>();
    // A controller's view tells its controller around the pass.
    auto* controller = dynamic_cast<UIViewController*>(controller_.get());
    std::shared_ptr<UIResponder> keepController =
        controller ? controller->shared_from_this() : nullptr;
    if (controller) controller->viewWillLayoutSubviews();
    // Constraints are brought up to date first, so that layoutSubviews solves the current set.
    updateConstraintsIfNeeded();
    layoutSubviews();
    if (controller) controller->viewDidLayoutSubviews();
}

// --- Drawing

void UIView::drawRect(const CGRect&) {}

void UIView::drawLayerInContext(CALayer& layer, CGContext&) {
    if (&layer != layer_.get()) return;
    drawRect(layer_->bounds());
}

// --- Coordinates

namespace {
const CALayer* layerFor(const UIView* view, const UIView* self) {
    // A null view stands for the window self is in; outside a window the answer is null as well.
    if (view) return view->layer().get();
    UIWindow* window = self->windowPointer();
    return window ? window->layer().get() : nullptr;
}
}  // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    return layer_->convertPointToLayer(point, layerFor(view, this));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    return layer_->convertPointFromLayer(point, layerFor(view, this));
}

CGRect UIView::convertRectToView(const CGRect& rect, const UIView* view) const {
    return layer_->convertRectToLayer(rect, layerFor(view, this));
}

CGRect UIView::convertRectFromView(const CGRect& rect, const UIView* view) const {
    return layer_->convertRectFromLayer(rect, layerFor(view, this));
}

// --- Touches

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, const UIEvent* event) {
    // These checks come before the subviews are asked, so a hidden, disabled or nearly clear view
    // shuts out its whole subtree.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
    if (layer_->animationsBlockUserInteraction()) return nullptr;
    // A subview that sticks out of this view gets no touch on the part outside, unless pointInside
    // is overridden.
    if (!pointInside(point, event)) return nullptr;
    auto subs = subviews_;
    // Later subviews lie in front, so the search runs from the back of the list and the front-most
    // hit wins.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const CGPoint local = (*it)->convertPointFromView(point, this);
        if (auto hit = (*it)->hitTest(local, event)) return hit;
    }
    return sharedFromThis<UIView>();
}

bool UIView::pointInside(CGPoint point, const UIEvent*) const { return bounds().contains(point); }

void UIView::addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time, so adding it here takes it from the other view
    // first.
    if (UIView* old = recognizer->view(); old && old != this)
        old->removeGestureRecognizer(recognizer.get());
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end())
        return;
    recognizers_.push_back(recognizer);
    recognizer->attachToView(this);
}

void UIView::removeGestureRecognizer(const UIGestureRecognizer* recognizer) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                           [recognizer](const auto& r) { return r.get() == recognizer; });
    if (it == recognizers_.end()) return;
    auto keep = *it;
    recognizers_.erase(it);
    keep->attachToView(nullptr);
}

bool UIView::gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }

UIResponder* UIView::nextResponder() const {
    // A controller's own view hands events to the controller before its superview.
    if (UIResponder* controller = controller_.get()) return controller;
    return superview_;
}

bool UIView::endEditing(bool force) {
    UIResponder* current = UIResponder::currentFirstResponder();
    auto* view = dynamic_cast<UIView*>(current);
    // Editing elsewhere, or none at all, counts as success: nothing in this subtree needs ending.
    if (!view || !view->isDescendantOfView(this)) return true;
    if (view->resignFirstResponder()) return true;
    if (!force) return false;
    // The view refused to resign; with force the first responder is cleared regardless of that.
    UIResponder::clearFirstResponder();
    return true;
}

// --- Constraints

void UIView::addConstraint(std::shared_ptr<NSLayoutConstraint> constraint) {
    assertMainThread();
    if (!constraint) return;
    if (constraint->holder_.get() == this) return;
    // A constraint has one holder. Leaving it with the old one would count it in two subtrees and
    // solve it twice.
    if (UIView* holder = constraint->holder_.get()) holder->removeConstraint(constraint);
    constraints_.push_back(constraint);
    constraint->holder_ = ResponderRef<UIView>(this);
    adjustSubtreeConstraintCount(1);
    constraint->requestLayout();
}

void UIView::addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    for (const auto& c : constraints) addConstraint(c);
}

void UIView::removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
    if (it == constraints_.end()) return;
    // The argument may refer to the slot erased on the next line, so the code below uses this
    // copy.
    auto keep = *it;
    constraints_.erase(it);
    // Asked while holder_ is still set; after the next line the constraint no longer knows where
    // it was installed.
    keep->requestLayout();
    keep->holder_ = nullptr;
    adjustSubtreeConstraintCount(-1);
}

void UIView::removeConstraints(
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    for (const auto& c : constraints) removeConstraint(c);
}

void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    if (translatesMask_ == translates) return;
    translatesMask_ = translates;
    // The constraints that place this view may be held by any ancestor, so all of them are marked.
    for (UIView* v = superview_; v; v = v->superview_) v->setNeedsLayout();
}

CGSize UIView::intrinsicContentSize() const {
    // Tells layout that the content sets no size on either axis.
    return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
}

// By default the width makes no difference; a view whose height depends on its width overrides
// this.
CGSize UIView::intrinsicContentSizeForWidth(CGFloat) const { return intrinsicContentSize(); }

void UIView::invalidateIntrinsicContentSize() {
    ++intrinsicGeneration_;
    setNeedsLayout();
    // A new content size can move views placed by any ancestor, so marking the direct parent would
    // not be enough.
    for (UIView* v = superview_; v; v = v->superview_) v->setNeedsLayout();
}

UILayoutPriority UIView::contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const {
    // The comparison serves as the index: horizontal is 0 and vertical is 1. The other priority
    // accessors index the same way.
    return hugging_[axis == UILayoutConstraintAxisVertical];
}

void UIView::setContentHuggingPriority(UILayoutPriority priority, UILayoutConstraintAxis axis) {
    // Keeps the priority within 1 to 1000: 0 becomes 1 and 1200 becomes 1000.
    hugging_[axis == UILayoutConstraintAxisVertical] =
        std::clamp<UILayoutPriority>(priority, 1, 1000);
    invalidateIntrinsicContentSize();
}

UILayoutPriority UIView::contentCompressionResistancePriorityForAxis(
    UILayoutConstraintAxis axis) const {
    return resistance_[axis == UILayoutConstraintAxisVertical];
}

void UIView::setContentCompressionResistancePriority(UILayoutPriority priority,
                                                     UILayoutConstraintAxis axis) {
    resistance_[axis == UILayoutConstraintAxisVertical] =
        std::clamp<UILayoutPriority>(priority, 1, 1000);
    invalidateIntrinsicContentSize();
}

CGSize UIView::systemLayoutSizeFittingSize(CGSize target) const {
    return systemLayoutSizeFittingSize(target, UILayoutPriorityFittingSizeLevel,
                                       UILayoutPriorityFittingSizeLevel);
}

CGSize UIView::systemLayoutSizeFittingSize(CGSize target, UILayoutPriority horizontal,
                                           UILayoutPriority vertical) const {
    return detail::LayoutEngine::fittingSize(*this, target, horizontal, vertical);
}

void UIView::setNeedsUpdateConstraints() {
    needsUpdateConstraints_ = true;
    setNeedsLayout();
}

void UIView::updateConstraintsIfNeeded() {
    auto subs = subviews_;
    // Subviews go first, so a parent's updateConstraints finds those below it already updated.
    for (const auto& sub : subs) sub->updateConstraintsIfNeeded();
    if (needsUpdateConstraints_) {
        // Cleared before the call, so a request made inside updateConstraints stays set for the
        // next pass.
        needsUpdateConstraints_ = false;
        updateConstraints();
    }
}

// --- Side table

void UIView::setAssociatedObject(const void* key, std::any value) {
    // Storing an empty value removes the entry, so a stored entry always holds something.
    if (!value.has_value()) {
        if (associated_) associated_->erase(key);
        return;
    }
    // The map is made on first use; views without entries carry just a null pointer.
    if (!associated_) associated_ = std::make_unique<std::map<const void*, std::any>>();
    (*associated_)[key] = std::move(value);
}

const std::any* UIView::associatedObject(const void* key) const {
    if (!associated_) return nullptr;
    auto it = associated_->find(key);
    // The pointer stays good while other keys come and go, as map nodes do not move, but not after
    // its own key is removed.
    return it == associated_->end() ? nullptr : &it->second;
}

// --- Snapshots

bool UIView::drawViewHierarchyInRect(const CGRect& rect, bool afterScreenUpdates) {
    assertMainThread();
    auto context = UIGraphics::getCurrentContext();
    // Without a current context there is nowhere to draw; false tells the caller so.
    if (!context) return false;
    if (afterScreenUpdates) {
        // Pending updates and layout are finished first so that the drawing shows their result;
        // otherwise the layers are drawn as they stand.
        detail::ScreenUpdates::run();
        layoutIfNeeded();
    }
    const CGRect b = bounds();
    context->saveGState();
    context->translateCTM(rect.origin.x, rect.origin.y);
    // Stretches the view to fill rect: bounds of 100 by 50 drawn into 200 by 100 scale by 2. An
    // empty view skips this, which avoids dividing by zero.
    if (b.size.width > 0 && b.size.height > 0)
        context->scaleCTM(rect.size.width / b.size.width, rect.size.height / b.size.height);
    detail::LayerRenderer::renderLayer(*layer_, *context, true, false);
    context->restoreGState();
    return true;
}

std::shared_ptr<UIView> UIView::snapshotViewAfterScreenUpdates(bool afterScreenUpdates) {
    const CGSize size = bounds().size;
    auto snapshot = std::make_shared<UIView>(CGRect::make(0, 0, size.width, size.height));
    // There are no pixels to draw for an empty view, but the caller still gets a view and not
    // null.
    if (size.width <= 0 || size.height <= 0) return snapshot;
    const CGFloat scale = contentScaleFactor();
    // Drawn straight into the image's pixels: a screen-sized snapshot (a transition's) is
    // not copied once more at the end.
    auto image = UIGraphics::imageByDrawing(size, scale, [&](CGContext&) {
        drawViewHierarchyInRect(CGRect::make(0, 0, size.width, size.height), afterScreenUpdates);
    });
    if (image) {
        // Must match the scale the image was drawn at: 100 points at scale 2 are 200 pixels, which
        // the layer has to read as 100 points again.
        snapshot->layer()->setContentsScale(scale);
        snapshot->layer()->setContents(image->CGImage());
    }
    return snapshot;
}
