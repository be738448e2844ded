/*
 * Scrolls by moving the origin of the view's bounds, driven by a finger, a timed animation or a
 * deceleration. The pan reports through panTouchDown, handlePan and panDidReset; endDragging or
 * settle then gives a motion for each axis to startDeceleration, and frame advances it on a
 * display link. motion_ tells which kind of movement is in charge. motionGeneration_ changes when
 * an animation or deceleration starts, ends or is stopped, so code that has just called a delegate
 * can tell whether its motion was replaced.
 */
#include "platform/uikit/UIScrollView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/CADisplayLink.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/uikit/CAMediaTimingFunction.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIRefreshControl.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/ScrollIndicatorView.h"

using detail::scroll::AxisMotion;

namespace detail {

// The scroll view's own pan: it fails for a drag along an axis the view does not scroll,
// and tells the view when a finger goes down (to stop the content) and when the touch is
// over (to settle content that was stopped or left past an edge).
class ScrollViewPanGestureRecognizer : public UIPanGestureRecognizer {
public:
    explicit ScrollViewPanGestureRecognizer(UIScrollView* scrollView) : scrollView_(scrollView) {}

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override {
        // With two touches tracked and one arriving this is false, so panTouchDown is not called
        // again for the extra finger.
        const bool first = trackedTouches().size() <= touches.size();
        UIPanGestureRecognizer::touchesBegan(touches, event);
        if (!first || touches.empty()) return;
        if (UIScrollView* sv = scrollView_.get())
            sv->panTouchDown(touches.front()->locationInView(sv));
    }
    void reset() override {
        UIPanGestureRecognizer::reset();
        // The view is told last, because panDidReset may start a new motion and should find the
        // recognizer already reset.
        if (UIScrollView* sv = scrollView_.get()) sv->panDidReset();
    }

protected:
    Decision decideBegin(CGPoint translation) const override {
        UIScrollView* sv = scrollView_.get();
        if (!sv) return Decision::Fail;
        // The movement in the scroll view's own axes (it may be turned).
        const CGPoint a = sv->convertPointFromView({0, 0}, nullptr);
        // Subtracting two converted points cancels the view's position and leaves the direction: a
        // translation of {10, 0} lands on the y axis in a view turned by 90 degrees.
        const CGPoint b = sv->convertPointFromView(translation, nullptr);
        const double dx = b.x - a.x, dy = b.y - a.y;
        // An exact diagonal counts as vertical.
        const bool horizontal = std::fabs(dx) > std::fabs(dy);
        if (horizontal ? !sv->scrollsHorizontally() : !sv->scrollsVertically())
            return Decision::Fail;
        return Decision::Begin;
    }

private:
    // The scroll view owns this recognizer, so an owning pointer back would keep both alive for
    // good.
    ResponderRef<UIScrollView> scrollView_;
};

}  // namespace detail

namespace {

const std::shared_ptr<CAMediaTimingFunction>& scrollCurve() {
    static const auto curve =
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    return curve;
}

}  // namespace

// --- Construction

UIScrollView::UIScrollView(const CGRect& frame) : UIView(frame) {
    setClipsToBounds(true);
    // Records the starting size, so that a first layout at the same size does not adjust the
    // offset.
    lastLayoutSize_ = frame.size;
    pan_ = std::make_shared<detail::ScrollViewPanGestureRecognizer>(this);
    pan_->addTarget(this, &UIScrollView::handlePan);
    addGestureRecognizer(pan_);
    // Screens that adjust the insets of their scroll view reach it through this.
    if (!UIViewController::hasScrollViewInsetAdjuster()) {
        // The adjuster is shared by all controllers and installed by the first scroll view built.
        // It captures nothing, so it does not depend on that view's life, and it answers false for
        // a view of another class.
        UIViewController::setScrollViewInsetAdjuster([](UIView& view, const UIEdgeInsets& insets) {
            auto* scrollView = dynamic_cast<UIScrollView*>(&view);
            if (!scrollView) return false;
            scrollView->adjustInsetsForBars(insets);
            return true;
        });
    }
}

// The run loop may still hold the link, so it is invalidated rather than just released.
UIScrollView::~UIScrollView() { stopLink(); }

const std::shared_ptr<UIPanGestureRecognizer>& UIScrollView::panGestureRecognizer() const {
    return pan_;
}

// --- Range

bool UIScrollView::scrollsHorizontally() const {
    // Content that exactly fits does not scroll: a width of 355 with insets of 10 on both sides in
    // a 375-point view is not greater than 375.
    return alwaysBounceHorizontal_ ||
           contentSize_.width + contentInset_.left + contentInset_.right > bounds().size.width;
}

bool UIScrollView::scrollsVertically() const {
    return alwaysBounceVertical_ ||
           contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().size.height;
}

// With a top inset of 64 the lowest offset is -64, which puts the start of the content 64 points
// below the view's top edge.
CGPoint UIScrollView::minimumContentOffset() const {
    return {-contentInset_.left, -contentInset_.top};
}

CGPoint UIScrollView::maximumContentOffset() const {
    const CGPoint low = minimumContentOffset();
    const CGSize size = bounds().size;
    // Content 1000 high with a bottom inset of 50 in a 667-point view ends at 383. For content 300
    // high the sum would be negative, so the lower limit is used and the range shrinks to one
    // point. This also keeps low <= high, which std::clamp requires.
    return {std::max(low.x, contentSize_.width + contentInset_.right - size.width),
            std::max(low.y, contentSize_.height + contentInset_.bottom - size.height)};
}

CGPoint UIScrollView::clampOffset(CGPoint offset) const {
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    return {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

// --- Content

void UIScrollView::setContentSize(CGSize size) {
    assertMainThread();
    if (size == contentSize_) return;
    const CGSize old = contentSize_;
    contentSize_ = size;
    adjustOffsetIfNeeded();
    updateIndicators();
    if (contentSizeObservers_.empty()) return;
    // An observer may release the view or add and remove observers. The view is therefore held,
    // and the calls go through a copy of the list; an observer removed during the round is still
    // called in it.
    auto keep = sharedFromThis<UIScrollView>();
    std::vector<ContentSizeObserver> observers;
    for (const auto& [token, observer] : contentSizeObservers_) observers.push_back(observer);
    for (const auto& observer : observers) observer(old, size);
}

// The offset moves only when it falls outside the new range. Raising the top inset from 0 to 64
// leaves an offset of 0 alone, since the range now starts at -64; adjustInsetsForBars, by
// contrast, follows the top.
void UIScrollView::setContentInset(const UIEdgeInsets& inset) {
    assertMainThread();
    if (inset == contentInset_) return;
    contentInset_ = inset;
    setNeedsLayout();
    adjustOffsetIfNeeded();
    updateIndicators();
}

void UIScrollView::setZoomScale(CGFloat scale) {
    // The inner max keeps the limits in order for std::clamp. With a minimum of 2 and a maximum of
    // 1 the scale becomes 2.
    zoomScale_ =
        std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
}

void UIScrollView::setMinimumZoomScale(CGFloat scale) {
    minimumZoomScale_ = scale;
    // Applies the current scale again, so that it obeys the new limit.
    setZoomScale(zoomScale_);
}

void UIScrollView::setMaximumZoomScale(CGFloat scale) {
    maximumZoomScale_ = scale;
    setZoomScale(zoomScale_);
}

void UIScrollView::setScrollIndicatorInsets(const UIEdgeInsets& insets) {
    indicatorInsets_ = insets;
    updateIndicators();
}

void UIScrollView::adjustInsetsForBars(const UIEdgeInsets& insets) {
    UIEdgeInsets inset = contentInset_;
    // Must be read before the inset changes. Content at offset 0 with no top inset counts as
    // resting at the top, and a new inset of 64 then takes it to -64, so its start shows below the
    // bar. The left and right insets are kept.
    const bool restingAtTop = contentOffset().y == -inset.top;
    inset.top = insets.top;
    inset.bottom = insets.bottom;
    indicatorInsets_.top = insets.top;
    indicatorInsets_.bottom = insets.bottom;
    contentInset_ = inset;
    setNeedsLayout();
    if (restingAtTop && motion_ == Motion::Idle && !tracking_)
        moveTo({contentOffset().x, -inset.top});
    else
        adjustOffsetIfNeeded();
}

void UIScrollView::adjustOffsetIfNeeded() {
    // Content that is held or moving may rightly be past an edge, and clamping it would cut off
    // the rubber band or the bounce. dragging_ is tested as well because it stays set while the
    // delegate hears of the end of a drag.
    if (motion_ != Motion::Idle || tracking_ || dragging_) return;
    const CGPoint offset = contentOffset();
    const CGPoint clamped = clampOffset(offset);
    if (clamped != offset) moveTo(clamped);
}

// The offset is taken as given, without clamping, so a caller can place the content outside its
// range.
void UIScrollView::setContentOffset(CGPoint offset) {
    assertMainThread();
    moveTo(offset);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    assertMainThread();
    if (motion_ == Motion::Dragging) {
        // The finger keeps the content: it jumps, and the drag goes on from there.
        const CGPoint old = contentOffset();
        // Going from 100 to 300 with the drag origin at 100 moves the origin to 300; a further 20
        // points of upward drag then gives 320. Without this the next dragTo would jump back.
        dragOrigin_ = {dragOrigin_.x + offset.x - old.x, dragOrigin_.y + offset.y - old.y};
        moveTo(offset);
        return;
    }
    stopMotion();
    if (!animated) {
        moveTo(offset);
        return;
    }
    // No animation starts here, so the delegate gets no scrollViewDidEndScrollingAnimation call.
    if (offset == contentOffset()) return;
    animationFrom_ = contentOffset();
    animationTo_ = offset;
    motion_ = Motion::Animating;
    ++motionGeneration_;
    motionStart_ = Clock::now();
    showIndicators();
    startLink();
}

void UIScrollView::scrollRectToVisible(const CGRect& rect, bool animated) {
    // The visible area in content coordinates, less the part under the insets.
    const CGRect area = contentInset_.insetRect(bounds());
    CGPoint offset = contentOffset();
    auto axis = [](CGFloat& value, CGFloat min, CGFloat max, CGFloat areaMin, CGFloat areaMax) {
        if (min < areaMin) {
            value += min - areaMin;
        } else if (max > areaMax) {
            // With 100 to 500 visible, a rect from 600 to 700 needs min(200, 500), so the offset
            // grows by 200 and the rect's end just shows. A rect from 600 to 1200 needs min(700,
            // 500), so its start goes to the top of the area.
            value += std::min(max - areaMax, min - areaMin);  // the start when too long
        }
    };
    const CGRect r = rect.standardize();
    axis(offset.x, r.minX(), r.maxX(), area.minX(), area.maxX());
    axis(offset.y, r.minY(), r.maxY(), area.minY(), area.maxY());
    setContentOffset(clampOffset(offset), animated);
}

void UIScrollView::moveTo(CGPoint offset) {
    CGRect b = bounds();
    // Setting the same offset again does nothing, which also ends the recursion when a delegate
    // sets the current offset from its scroll callback.
    if (b.origin == offset) return;
    const CGPoint old = b.origin;
    b.origin = offset;
    // The bounds change before the hook, the indicators and the delegate run, so that they all
    // read the new offset.
    setBounds(b);
    setNeedsLayout();
    contentOffsetDidChange(old);
    updateIndicators();
    notifyDidScroll();
}

// Moves the offset together with the stored positions of a drag, deceleration or animation, so the
// motion goes on unbroken. If 200 points of content are added above, an animation from 300 to 400
// becomes one from 500 to 600. The generation stays the same, because it is still the same motion.
void UIScrollView::shiftContentOffsetBy(CGPoint delta) {
    if (delta == CGPoint{}) return;
    CGRect b = bounds();
    const CGPoint old = b.origin;
    b.origin = {old.x + delta.x, old.y + delta.y};
    setBounds(b);
    dragOrigin_ = {dragOrigin_.x + delta.x, dragOrigin_.y + delta.y};
    if (motionX_) motionX_->shift(delta.x);
    if (motionY_) motionY_->shift(delta.y);
    animationFrom_ = {animationFrom_.x + delta.x, animationFrom_.y + delta.y};
    animationTo_ = {animationTo_.x + delta.x, animationTo_.y + delta.y};
    contentOffsetDidChange(old);
    updateIndicators();
    notifyDidScroll();
}

void UIScrollView::notifyDidScroll() {
    // Held because the refresh control or the delegate may drop the last other reference during
    // these calls.
    auto keep = sharedFromThis<UIScrollView>();
    if (UIRefreshControl* control = refreshControl_.get()) control->scrollViewDidScroll(*this);
    if (auto d = scrollDelegate_.lock()) d->scrollViewDidScroll(*this);
}

// Answers the proposal unchanged. endDragging asks only when paging is off, with an offset already
// clamped to the range.
CGPoint UIScrollView::targetContentOffsetForProposedContentOffset(CGPoint proposed, CGPoint) {
    return proposed;
}

// --- Behaviour

void UIScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

void UIScrollView::setDecelerationRate(double rate) {
    // A rate of 1 becomes 0.9999, so that the content still loses speed.
    decelerationRate_ = std::clamp(rate, 0.5, 0.9999);
}

void UIScrollView::setRefreshControl(UIRefreshControl* control) { refreshControl_ = control; }

uint64_t UIScrollView::addContentSizeObserver(ContentSizeObserver observer) {
    const uint64_t token = nextObserverToken_++;
    contentSizeObservers_.emplace(token, std::move(observer));
    return token;
}

bool UIScrollView::removeContentSizeObserver(uint64_t token) {
    return contentSizeObservers_.erase(token) > 0;
}

void UIScrollView::layoutSubviews() {
    UIView::layoutSubviews();
    // Each moveTo asks for layout, so this runs during scrolling too. Only the size is compared,
    // since the origin changes with every scroll.
    if (bounds().size != lastLayoutSize_) {
        lastLayoutSize_ = bounds().size;
        adjustOffsetIfNeeded();
        updateIndicators();
    }
}

// --- Dragging

void UIScrollView::panTouchDown(CGPoint point) {
    tracking_ = true;
    // Lets panDidReset tell a touch that merely held the content from one that dragged it.
    draggedThisTouch_ = false;
    stopMotion();  // a finger on moving content holds it
    touchDidBegin(point);
}

void UIScrollView::panDidReset() {
    const bool wasTracking = tracking_;
    tracking_ = false;
    // After a drag, endDragging has already chosen what comes next. Settling is for a touch that
    // did not drag: paged content caught at 500 with 375-point pages goes on to 375.
    if (!wasTracking || draggedThisTouch_ || motion_ != Motion::Idle) return;
    settle();  // content left past an edge or between pages goes on to rest
}

void UIScrollView::handlePan(UIGestureRecognizer& recognizer) {
    auto& pan = static_cast<UIPanGestureRecognizer&>(recognizer);
    switch (pan.state()) {
        case UIGestureRecognizerStateBegan:
            beginDragging();
            break;
        case UIGestureRecognizerStateChanged:
            // The state is checked because the drag may have ended on the view's side while the
            // recognizer still reports changes.
            if (motion_ == Motion::Dragging) dragTo(pan.translationInView(this));
            break;
        case UIGestureRecognizerStateEnded: {
            if (motion_ != Motion::Dragging) break;
            tracking_ = false;
            const CGPoint v = pan.velocityInView(this);
            // From points per second of the finger to points per millisecond of the offset, which
            // runs the other way: a finger moving up at 1500 gives a y velocity of 1.5.
            endDragging({-v.x / 1000, -v.y / 1000});
            break;
        }
        case UIGestureRecognizerStateCancelled:
            if (motion_ != Motion::Dragging) break;
            tracking_ = false;
            // A cancelled drag still ends in full, with no speed, so content past an edge springs
            // back and the delegate hears of the end.
            endDragging({0, 0});
            break;
        default:
            break;
    }
}

void UIScrollView::beginDragging() {
    auto keep = sharedFromThis<UIScrollView>();
    // Must come before motion_ is set, because stopMotion does nothing during a drag.
    stopMotion();
    motion_ = Motion::Dragging;
    dragging_ = true;
    draggedThisTouch_ = true;
    // Where the finger's drag starts, past an edge undoing the rubber band.
    const CGPoint offset = contentOffset();
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    auto unbanded = [this](CGFloat value, CGFloat lo, CGFloat hi, CGFloat dimension) {
        if (!bounces_) return value;
        // The offset shown past an edge is already damped. The inverse finds the raw finger
        // distance that leads to it, so the first dragTo gives the same offset and the content
        // does not jump.
        if (value < lo) return lo - detail::scroll::rubberBandInverse(lo - value, dimension);
        if (value > hi) return hi + detail::scroll::rubberBandInverse(value - hi, dimension);
        return value;
    };
    dragOrigin_ = {unbanded(offset.x, low.x, high.x, bounds().size.width),
                   unbanded(offset.y, low.y, high.y, bounds().size.height)};
    // Later translations count from here, which leaves out the distance the finger moved before
    // the pan began.
    pan_->setTranslation({0, 0}, this);
    showIndicators();
    if (auto d = scrollDelegate_.lock()) d->scrollViewWillBeginDragging(*this);
}

// Each position comes from the drag origin and the whole translation, not from the last offset, so
// damping is not applied twice. With origin 100, translation 150 and lower limit 0 the raw value
// is -50: shown damped with bouncing, or as 0 without.
void UIScrollView::dragTo(CGPoint translation) {
    const CGPoint offset = contentOffset();
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    auto banded = [this](CGFloat raw, CGFloat lo, CGFloat hi, CGFloat dimension) {
        if (raw < lo) return bounces_ ? lo - detail::scroll::rubberBand(lo - raw, dimension) : lo;
        if (raw > hi) return bounces_ ? hi + detail::scroll::rubberBand(raw - hi, dimension) : hi;
        return raw;
    };
    CGPoint next = offset;
    if (scrollsHorizontally())
        next.x = banded(dragOrigin_.x - translation.x, low.x, high.x, bounds().size.width);
    if (scrollsVertically())
        next.y = banded(dragOrigin_.y - translation.y, low.y, high.y, bounds().size.height);
    moveTo(next);
}

void UIScrollView::endDragging(CGPoint velocity) {
    auto keep = sharedFromThis<UIScrollView>();
    const uint64_t generation = motionGeneration_;
    // Called before the range is read, so an inset changed by the control counts in the resting
    // place.
    if (UIRefreshControl* control = refreshControl_.get())
        control->scrollViewWillEndDragging(*this);
    if (!scrollsHorizontally()) velocity.x = 0;
    if (!scrollsVertically()) velocity.y = 0;

    const CGPoint offset = contentOffset();
    double rate = decelerationRate_;
    CGPoint proposed;
    if (pagingEnabled_) {
        // Paging uses the fast rate unless the view's own rate is lower still.
        rate = std::min(rate, UIScrollViewDecelerationRateFast);
        proposed = pagingTarget(offset, velocity);
    } else {
        const CGPoint free{offset.x + detail::scroll::projectedDistance(velocity.x, rate),
                           offset.y + detail::scroll::projectedDistance(velocity.y, rate)};
        proposed = targetContentOffsetForProposedContentOffset(clampOffset(free), velocity);
    }
    CGPoint target = proposed;
    // The delegate may write another resting place through the pointer; the value is clamped to
    // the range when the motion is built.
    if (auto d = scrollDelegate_.lock())
        d->scrollViewWillEndDraggingWithVelocityTargetContentOffset(*this, velocity, &target);

    // An axis decelerates freely unless someone chose where it rests.
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    const CGPoint freeRest =
        clampOffset({offset.x + detail::scroll::projectedDistance(velocity.x, rate),
                     offset.y + detail::scroll::projectedDistance(velocity.y, rate)});
    auto axis = [&](CGFloat position, CGFloat v, CGFloat rest, CGFloat chosen, CGFloat lo,
                    CGFloat hi) -> std::optional<AxisMotion> {
        // With an upper limit of 383, a release that would coast to 500 has a free rest of 383. If
        // the target is still 383 the axis keeps its speed and may bounce at the edge; if the
        // delegate chose 350 the motion is aimed at 350 instead.
        if (pagingEnabled_ || chosen != rest)
            return AxisMotion(position, 0, rate, std::clamp(chosen, lo, hi));
        return AxisMotion(position, v, rate, std::nullopt);
    };
    std::optional<AxisMotion> mx = axis(offset.x, velocity.x, freeRest.x, target.x, low.x, high.x);
    std::optional<AxisMotion> my = axis(offset.y, velocity.y, freeRest.y, target.y, low.y, high.y);
    auto moves = [](const std::optional<AxisMotion>& m, CGFloat lo, CGFloat hi) {
        // An axis counts as moving when it has speed or starts outside its range and has to come
        // back.
        return m && (m->velocity() != 0 || m->position() < lo || m->position() > hi);
    };
    const bool willDecelerate = moves(mx, low.x, high.x) || moves(my, low.y, high.y);

    if (auto d = scrollDelegate_.lock())
        d->scrollViewDidEndDraggingWillDecelerate(*this, willDecelerate);
    // Cleared only after the delegate call, so a content size or inset changed in that call does
    // not clamp the offset.
    dragging_ = false;
    if (motion_ != Motion::Dragging || generation != motionGeneration_) return;  // taken over
    motion_ = Motion::Idle;

    // The delegate may have moved the content or its edges meanwhile.
    const CGPoint now = contentOffset();
    // The motions are still local, so shiftContentOffsetBy could not adjust them. If the delegate
    // moved the content by 40, the motion moves by 40 too, and the first frame does not jump back.
    if (mx) mx->shift(now.x - offset.x);
    if (my) my->shift(now.y - offset.y);
    const CGPoint low2 = minimumContentOffset(), high2 = maximumContentOffset();
    if (moves(mx, low2.x, high2.x) || moves(my, low2.y, high2.y)) {
        // An axis without a motion keeps its current offset in frame.
        if (!moves(mx, low2.x, high2.x)) mx.reset();
        if (!moves(my, low2.y, high2.y)) my.reset();
        startDeceleration(mx, my);
    } else {
        hideIndicatorsLater(0.1);
    }
}

CGPoint UIScrollView::pagingTarget(CGPoint offset, CGPoint velocity) const {
    auto axis = [](CGFloat position, CGFloat v, CGFloat page) {
        if (page <= 0) return position;
        const double p = position / page;
        double index;
        // With 375-point pages, offset 500 is page 1.33: a forward flick goes to page 2 at 750,
        // while a backward flick or a slow release goes to page 1 at 375. The small tolerance
        // makes 1.9999999999 count as page 2, so a forward flick from there reaches page 3 rather
        // than stopping at 2.
        if (v > kPagingFlickVelocity)
            index = std::floor(p + 1e-9) + 1;
        else if (v < -kPagingFlickVelocity)
            index = std::ceil(p - 1e-9) - 1;
        else
            index = std::round(p);
        return index * page;
    };
    CGPoint target = offset;
    if (scrollsHorizontally()) target.x = axis(offset.x, velocity.x, bounds().size.width);
    if (scrollsVertically()) target.y = axis(offset.y, velocity.y, bounds().size.height);
    // The last page may be only partly filled, so its target is pulled back to the end of the
    // range.
    return clampOffset(target);
}

void UIScrollView::settle() {
    const CGPoint offset = contentOffset();
    const CGPoint target = pagingEnabled_ ? pagingTarget(offset, {0, 0}) : clampOffset(offset);
    // Nothing needs to move, so no deceleration callbacks are sent and only the indicators fade.
    if (target == offset) {
        hideIndicatorsLater(0.1);
        return;
    }
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    auto axis = [&](CGFloat position, CGFloat to, CGFloat lo,
                    CGFloat hi) -> std::optional<AxisMotion> {
        if (position == to) return std::nullopt;
        // Past an edge the content springs back; between pages it glides to the page.
        if (position < lo || position > hi)
            return AxisMotion(position, 0, decelerationRate_, std::nullopt);
        return AxisMotion(position, 0, UIScrollViewDecelerationRateFast, to);
    };
    startDeceleration(axis(offset.x, target.x, low.x, high.x),
                      axis(offset.y, target.y, low.y, high.y));
}

// --- Motion

void UIScrollView::startDeceleration(std::optional<AxisMotion> x, std::optional<AxisMotion> y) {
    auto keep = sharedFromThis<UIScrollView>();
    motionX_ = std::move(x);
    motionY_ = std::move(y);
    motion_ = Motion::Decelerating;
    decelerating_ = true;
    const uint64_t generation = ++motionGeneration_;
    motionStart_ = Clock::now();
    // Counted from motionStart_, so the two are set together.
    stepsDone_ = 0;
    showIndicators();
    if (auto d = scrollDelegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
    // The delegate may have stopped or replaced the motion in the call above; starting the link
    // then would serve the wrong one.
    if (generation == motionGeneration_) startLink();
}

void UIScrollView::stopMotion() {
    if (motion_ == Motion::Dragging) return;  // the finger owns the content
    // The new generation tells a caller further up the stack that its motion is over. The delegate
    // gets no end callback for a motion stopped this way.
    if (motion_ != Motion::Idle) ++motionGeneration_;
    motion_ = Motion::Idle;
    decelerating_ = false;
    scrollingToTop_ = false;
    motionX_.reset();
    motionY_.reset();
    stopLink();
}

void UIScrollView::startLink() {
    // One link serves a whole motion, and a running one is kept.
    if (link_) return;
    // The view owns the link, so the block refers to the view without owning it; otherwise neither
    // would be released.
    ResponderRef<UIScrollView> ref(this);
    link_ = CADisplayLink::displayLinkWithBlock([ref](const std::shared_ptr<CADisplayLink>& link) {
        if (UIScrollView* scrollView = ref.get()) scrollView->frame(link->timestamp());
    });
    // The common modes let frames arrive while the run loop is tracking touches as well.
    link_->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
}

void UIScrollView::stopLink() {
    if (!link_) return;
    link_->invalidate();
    link_.reset();
}

namespace {

// Where a deceleration or an animation shows the content on its way: on whole device
// pixels, so that the content is copied to the screen rather than resampled (it stays
// sharp, and the renderer can tell what covers the screen whole). The motion itself keeps
// its exact path, and ends exactly where it was going.
CGPoint onWholePixels(CGPoint offset, CGFloat scale) {
    // Written this way so that NaN is turned away along with zero and negative scales.
    if (!(scale > 0)) return offset;
    // At scale 2 an offset of 10.3 becomes 20.6 pixels, rounds to 21 and is shown as 10.5.
    return {std::round(offset.x * scale) / scale, std::round(offset.y * scale) / scale};
}

}  // namespace

void UIScrollView::frame(NSTimeInterval timestamp) {
    auto keep = sharedFromThis<UIScrollView>();
    // moveTo calls the delegate, which may start or stop a motion. Comparing with this value
    // afterwards keeps this frame from ending the newer motion.
    const uint64_t generation = motionGeneration_;
    if (motion_ == Motion::Animating) {
        const double t = (timestamp - motionStart_) / kScrollAnimationDuration;
        if (t < 1) {
            // Halfway through, the ease-in-ease-out curve gives 0.5, so an animation from 0 to 200
            // shows 100.
            const double p = scrollCurve()->solve(t);
            moveTo(onWholePixels({animationFrom_.x + (animationTo_.x - animationFrom_.x) * p,
                                  animationFrom_.y + (animationTo_.y - animationFrom_.y) * p},
                                 contentScaleFactor()));
            return;
        }
        moveTo(animationTo_);
        if (generation != motionGeneration_) return;
        // Read before it is cleared below. All state is reset before the delegate is called, so
        // the delegate can start a new scroll from its callback.
        const bool toTop = scrollingToTop_;
        motion_ = Motion::Idle;
        ++motionGeneration_;
        scrollingToTop_ = false;
        stopLink();
        hideIndicatorsLater(0.1);
        if (auto d = scrollDelegate_.lock()) {
            if (toTop)
                d->scrollViewDidScrollToTop(*this);
            else
                d->scrollViewDidEndScrollingAnimation(*this);
        }
        return;
    }
    // A link left running with no timed motion to serve, as during a drag, stops itself.
    if (motion_ != Motion::Decelerating) {
        stopLink();
        return;
    }
    // Whole milliseconds since the release, so the path does not depend on frame times.
    const auto due = static_cast<int64_t>(std::floor((timestamp - motionStart_) * 1000 + 1e-6));
    // A frame 16.7 ms after the start does 16 steps; the next, at 33.4 ms, has 33 due and does 17.
    // A timestamp that goes back gives 0 steps, and one frame does at most 60000, a minute of
    // motion.
    const int64_t steps = std::clamp<int64_t>(due - stepsDone_, 0, 60000);
    stepsDone_ += steps;
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    for (int64_t i = 0; i < steps; ++i) {
        if (motionX_) motionX_->step(low.x, high.x, bounces_);
        if (motionY_) motionY_->step(low.y, high.y, bounces_);
        // Both axes must rest; one that has arrived waits for the other.
        if ((!motionX_ || motionX_->isResting()) && (!motionY_ || motionY_->isResting())) break;
    }
    CGPoint next = contentOffset();
    if (motionX_) next.x = motionX_->position();
    if (motionY_) next.y = motionY_->position();
    // At rest, exactly where the delegate was told it would stop.
    const bool resting =
        (!motionX_ || motionX_->isResting()) && (!motionY_ || motionY_->isResting());
    moveTo(resting ? next : onWholePixels(next, contentScaleFactor()));
    if (generation != motionGeneration_ || !resting) return;
    // The state is cleared before the delegate hears of the end, so a scroll it starts there is
    // not wiped out afterwards.
    motion_ = Motion::Idle;
    ++motionGeneration_;
    decelerating_ = false;
    motionX_.reset();
    motionY_.reset();
    stopLink();
    hideIndicatorsLater(0.1);
    if (auto d = scrollDelegate_.lock()) d->scrollViewDidEndDecelerating(*this);
}

// --- Scroll to top

bool UIScrollView::scrollToTopForStatusBarTap() {
    assertMainThread();
    auto window = UIWindow::keyWindow();
    if (!window || window->isHidden()) return false;
    std::vector<UIScrollView*> found;
    struct Walker {
        static void walk(UIView& view, std::vector<UIScrollView*>& found) {
            // A hidden or nearly transparent view rules out its whole subtree.
            if (view.isHidden() || view.alpha() < 0.01) return;
            auto* scrollView = dynamic_cast<UIScrollView*>(&view);
            if (scrollView && scrollView->scrollsToTop_) found.push_back(scrollView);
            for (const auto& sub : view.subviews()) walk(*sub, found);
        }
    };
    Walker::walk(*window, found);
    // With two or more candidates it is unclear which is meant, so none of them scrolls.
    if (found.size() != 1) return false;
    // Holds the view through the delegate call, which might otherwise release it.
    auto scrollView = found.front()->sharedFromThis<UIScrollView>();
    if (!scrollView) return false;
    if (auto d = scrollView->scrollDelegate_.lock();
        d && !d->scrollViewShouldScrollToTop(*scrollView))
        return false;
    const CGPoint top{scrollView->contentOffset().x, -scrollView->contentInset_.top};
    if (top == scrollView->contentOffset()) return false;
    scrollView->setContentOffset(top, true);
    // Set after setContentOffset, whose stopMotion clears the flag. frame reads it at the end to
    // choose between the scrolled-to-top and the animation-ended callback.
    scrollView->scrollingToTop_ = true;
    return true;
}

// --- Indicators

void UIScrollView::setShowsHorizontalScrollIndicator(bool shows) {
    showsHorizontalIndicator_ = shows;
    updateIndicators();
}

void UIScrollView::setShowsVerticalScrollIndicator(bool shows) {
    showsVerticalIndicator_ = shows;
    updateIndicators();
}

void UIScrollView::flashScrollIndicators() {
    showIndicators();
    // When the content is moving or held, the end of that motion hides the indicators instead.
    if (motion_ == Motion::Idle && !tracking_) hideIndicatorsLater(0.5);
}

void UIScrollView::showIndicators() {
    indicatorsShown_ = true;
    ++indicatorGeneration_;
    updateIndicators();
}

void UIScrollView::hideIndicatorsLater(NSTimeInterval delay) {
    // Cleared at once, before the fade, so that updateIndicators no longer touches the bars and
    // cannot bring them back.
    indicatorsShown_ = false;
    std::vector<std::shared_ptr<UIView>> bars;
    for (const auto& bar : {horizontalIndicator_, verticalIndicator_}) {
        // A bar that is already transparent needs no fade. The animation block holds its own
        // references to the rest.
        if (bar && bar->alpha() > 0) bars.push_back(bar);
    }
    if (bars.empty()) return;
    UIView::animateWithDuration(0.25, delay, 0,
                                [bars] {
                                    for (const auto& bar : bars) bar->setAlpha(0);
                                },
                                {});
}

void UIScrollView::updateIndicators() {
    // While the bars are hidden their frames go stale; showIndicators sets the flag first and then
    // brings them up to date.
    if (!indicatorsShown_) return;
    using detail::ScrollIndicatorView;
    const CGRect b = bounds();
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    const UIEdgeInsets& in = indicatorInsets_;
    auto place = [this](std::shared_ptr<ScrollIndicatorView>& bar, bool wanted,
                        const CGRect& frame) {
        if (!wanted) {
            if (bar) bar->setAlpha(0);
            return;
        }
        if (!bar) {
            bar = std::make_shared<ScrollIndicatorView>();
            addSubview(bar);
        } else {
            // The bars stay above the content.
            const auto& subs = subviews();
            const size_t bars = (horizontalIndicator_ ? 1 : 0) + (verticalIndicator_ ? 1 : 0);
            // Looks only at the topmost places, as many as there are bars. With both bars on top
            // in either order nothing moves; testing for the very last place would make them swap
            // places on each update.
            if (std::find(subs.end() - static_cast<std::ptrdiff_t>(std::min(bars, subs.size())),
                          subs.end(), bar) == subs.end())
                bringSubviewToFront(bar.get());
        }
        UIView::performWithoutAnimation([&] {
            // Ends a fade that is still pending, which would otherwise go on hiding the bar just
            // shown again.
            bar->layer()->removeAllAnimations();
            bar->setAlpha(1);
            bar->setFrame(frame);
        });
    };
    const CGFloat t = ScrollIndicatorView::kThickness, m = ScrollIndicatorView::kMargin;
    {
        const CGFloat contentLength =
            contentSize_.height + contentInset_.top + contentInset_.bottom;
        const CGFloat track = b.size.height - in.top - in.bottom - 2 * m;
        // Content that merely bounces, without being longer than the view, gets no bar.
        const bool wanted = showsVerticalIndicator_ && contentLength > b.size.height && track > 0;
        // A bar that exists but is no longer wanted also goes through place, which makes it
        // transparent.
        if (wanted || verticalIndicator_) {
            const ScrollIndicatorView::Span span = ScrollIndicatorView::span(
                b.origin.y, low.y, high.y, b.size.height, contentLength, std::max(track, 0.0));
            // Subviews scroll with the bounds, so the bounds origin is added to keep the bar at a
            // fixed place in the view.
            place(verticalIndicator_, wanted,
                  CGRect::make(b.origin.x + b.size.width - in.right - m - t,
                               b.origin.y + in.top + m + span.start, t, span.length));
        }
    }
    {
        const CGFloat contentLength = contentSize_.width + contentInset_.left + contentInset_.right;
        // The extra t + m leaves the corner free for the vertical bar, whether or not that bar is
        // shown.
        const CGFloat track = b.size.width - in.left - in.right - 2 * m - (t + m);
        const bool wanted = showsHorizontalIndicator_ && contentLength > b.size.width && track > 0;
        if (wanted || horizontalIndicator_) {
            const ScrollIndicatorView::Span span = ScrollIndicatorView::span(
                b.origin.x, low.x, high.x, b.size.width, contentLength, std::max(track, 0.0));
            place(horizontalIndicator_, wanted,
                  CGRect::make(b.origin.x + in.left + m + span.start,
                               b.origin.y + b.size.height - in.bottom - m - t, span.length, t));
        }
    }
}

// --- Subviews below the indicators

void UIScrollView::insertContentSubview(std::shared_ptr<UIView> view) {
    const auto& subs = subviews();
    size_t index = subs.size();
    // Steps down past the bars at the top: with two content views and the vertical bar as
    // subviews, the index goes from 3 to 2, between content and bar.
    while (index > 0 &&
           (subs[index - 1] == horizontalIndicator_ || subs[index - 1] == verticalIndicator_))
        --index;
    insertSubviewAtIndex(std::move(view), index);
}

void UIScrollView::insertContentSubviewBelow(std::shared_ptr<UIView> view, const UIView* sibling) {
    // Without a sibling in this scroll view the new view goes above the other content, still below
    // the bars.
    if (!sibling || sibling->superviewPointer() != this) {
        insertContentSubview(std::move(view));
        return;
    }
    insertSubviewBelowSubview(std::move(view), sibling);
}
