#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/foundation/NSDate.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/detail/ScrollPhysics.h"

class CADisplayLink;
class UIPanGestureRecognizer;
class UIRefreshControl;
class UIScrollView;
namespace detail {
class ScrollViewPanGestureRecognizer;
class ScrollIndicatorView;
}  // namespace detail

// How fast a released scroll view slows down: the share of its velocity kept each
// millisecond.
inline constexpr double UIScrollViewDecelerationRateNormal = 0.998;
inline constexpr double UIScrollViewDecelerationRateFast = 0.99;

// What a scroll view tells its delegate. Optional methods with defaults. Velocities are in
// points per millisecond of content offset, as the platform gives them.
//
// Order of the calls for a drag: scrollViewWillBeginDragging when the pan begins;
// scrollViewDidScroll for every change of the offset; at the release
// scrollViewWillEndDraggingWithVelocityTargetContentOffset (the delegate may move the
// resting point), then scrollViewDidEndDraggingWillDecelerate; when the content moves on,
// scrollViewWillBeginDecelerating, scrollViewDidScroll per frame, scrollViewDidEndDecelerating.
// An animated setContentOffset (or scrollRectToVisible, or a list's scrollTo...) ends with
// scrollViewDidEndScrollingAnimation; a scroll to the top from the status bar with
// scrollViewDidScrollToTop instead.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView& /*scrollView*/) {}
    virtual void scrollViewWillBeginDragging(UIScrollView& /*scrollView*/) {}
    // targetContentOffset is where the content will come to rest; the delegate may change
    // it (the content then decelerates to the new point).
    virtual void scrollViewWillEndDraggingWithVelocityTargetContentOffset(
        UIScrollView& /*scrollView*/, CGPoint /*velocity*/, CGPoint* /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDraggingWillDecelerate(UIScrollView& /*scrollView*/,
                                                        bool /*decelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(UIScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView& /*scrollView*/) {}
    virtual bool scrollViewShouldScrollToTop(UIScrollView& /*scrollView*/) { return true; }
    virtual void scrollViewDidScrollToTop(UIScrollView& /*scrollView*/) {}
};

// A view whose content is larger than itself and moves under the finger (the platform's
// UIScrollView). The content offset is the bounds origin: the point of the content shown
// at the view's top left.
//
// Range: the offset rests between (-contentInset.left, -contentInset.top) and the point
// where the content's far edge plus its inset meets the view's far edge (never below the
// start). An axis scrolls when the content with its insets is longer than the view, or
// with alwaysBounceHorizontal/Vertical.
// Dragging: the pan recognizer (panGestureRecognizer) moves the content with the finger
// from the moment it begins; past an edge the content follows by a rubber band (not at all
// without bounces). A pan that begins mostly along an axis that does not scroll fails, so
// that a scroll view inside another one that scrolls the other way leaves it the drag.
// Release: with paging the content settles on the nearest multiple of the view's size, or
// the next one in the direction of a flick; otherwise it decelerates by decelerationRate
// from the release velocity (UIScrollViewDecelerationRateNormal or ...Fast), to the point
// that targetContentOffsetForProposedContentOffset and the delegate chose; past an edge it
// springs back to it. The edges are read each frame, so an inset changed meanwhile (a
// refresh control holding itself open) moves the point it springs back to.
// A touch on moving content stops it where it is, silently (no end of deceleration or of
// the animation is reported); lifted without a drag, content that rests past an edge or
// between pages goes on to its resting place.
// Programmatic scrolling: setContentOffset(offset) moves at once; setContentOffset(offset,
// animated) stops any motion first and with animation moves over kScrollAnimationDuration
// seconds along the ease-in-out curve, ending with scrollViewDidEndScrollingAnimation (an
// unchanged offset does nothing). Insets and content size that change while nothing moves
// bring an offset that lies outside the new range back into it.
// Every motion runs on a display link in the main run loop's common modes, on the kit's
// clock; scrollViewDidScroll comes once per frame that moved the content.
// Layout: every change of the offset asks for a layout pass (setNeedsLayout); the lists
// place their cells there.
// Scroll to top: scrollToTopForStatusBarTap (what a tap on the status bar does) scrolls the
// one visible scroll view of the key window whose scrollsToTop is on, when there is exactly
// one and its delegate agrees.
// Indicators: thin bars at the right and bottom edges show the visible part while the
// content moves, then fade.
// Thread: main thread only.
class UIScrollView : public UIView {
public:
    static constexpr NSTimeInterval kScrollAnimationDuration = 0.3;
    // A release faster than this (points per millisecond) turns a page.
    static constexpr double kPagingFlickVelocity = 0.25;

    explicit UIScrollView(const CGRect& frame = CGRectZero);
    ~UIScrollView() override;

    // --- Content
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    CGPoint contentOffset() const { return bounds().origin; }
    // Moves the content at once; a motion under way is not stopped.
    void setContentOffset(CGPoint offset);
    void setContentOffset(CGPoint offset, bool animated);
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const UIEdgeInsets& inset);
    UIEdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const UIEdgeInsets& insets);
    // Scrolls the least that shows the rectangle (in content coordinates) whole, or its
    // start when it is larger than the view.
    void scrollRectToVisible(const CGRect& rect, bool animated);
    // The smallest and largest content offset at rest.
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;

    // --- Zoom: a scale kept between the minimum and the maximum (both 1 by default, so
    // the scale stays 1 until a range is given). Setting the range brings the scale into
    // it. The kit has no zooming view: the scale is a value for callers, nothing is drawn
    // larger.
    CGFloat zoomScale() const { return zoomScale_; }
    void setZoomScale(CGFloat scale);
    CGFloat minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(CGFloat scale);
    CGFloat maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(CGFloat scale);

    // --- Behaviour
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool paging) { pagingEnabled_ = paging; }
    // Off: no drag scrolls the content (its pan recognizer is disabled); code still does.
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    // Whether a drag along an axis of the view's own moves the content (see Range above).
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate);
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows);
    // Shows the indicators for a moment.
    void flashScrollIndicators();

    // --- State
    // A finger is on the content (it may not have moved yet).
    bool isTracking() const { return tracking_; }
    // The content follows a finger (from the pan's beginning to the release).
    bool isDragging() const { return dragging_; }
    // The content moves on after a release, or settles after a touch.
    bool isDecelerating() const { return decelerating_; }
    const std::shared_ptr<UIPanGestureRecognizer>& panGestureRecognizer() const;

    // --- Delegate: held weakly, or a responder by pointer (safe from its constructor on).
    void setDelegate(std::weak_ptr<UIScrollViewDelegate> delegate) {
        scrollDelegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UIScrollViewDelegate, T>) void setDelegate(T* delegate) {
        scrollDelegate_.set(delegate);
    }
    UIScrollViewDelegate* delegate() const { return scrollDelegate_.get(); }

    // --- The refresh control shown above the content (set when one is added as a subview).
    UIRefreshControl* refreshControl() const { return refreshControl_.get(); }

    // --- Observing the content size (the platform's key-value observation of
    // "contentSize"): the block runs after each change with the old and the new size.
    using ContentSizeObserver = std::function<void(CGSize oldSize, CGSize newSize)>;
    uint64_t addContentSizeObserver(ContentSizeObserver observer);
    // False when there is no such observer (where the platform raises).
    bool removeContentSizeObserver(uint64_t token);

    // The status bar was tapped: scrolls the one eligible scroll view of the key window to
    // its top, animated. Answers whether one scrolled.
    static bool scrollToTopForStatusBarTap();

    void layoutSubviews() override;

protected:
    // For subclasses.
    // Where a release comes to rest, given the point the deceleration proposes (already in
    // range) and the release velocity; default the proposed point. The collection view
    // asks its layout here.
    virtual CGPoint targetContentOffsetForProposedContentOffset(CGPoint proposed, CGPoint velocity);
    // After each change of the offset, before the delegate hears of it.
    virtual void contentOffsetDidChange(CGPoint /*oldOffset*/) {}
    // A finger went down on the content (at a point of the scroll view).
    virtual void touchDidBegin(CGPoint /*point*/) {}
    // Moves the content and any motion by delta without it counting as a move of the
    // content: content above the visible part changed its length and the visible part
    // stays where it was on screen. The delegate hears scrollViewDidScroll.
    void shiftContentOffsetBy(CGPoint delta);
    // Adds a subview below the scroll indicators (cells, headers).
    void insertContentSubview(std::shared_ptr<UIView> view);
    void insertContentSubviewBelow(std::shared_ptr<UIView> view, const UIView* sibling);

private:
    friend class detail::ScrollViewPanGestureRecognizer;
    friend class UIRefreshControl;

    // What moves the content now.
    //   Idle --pan began--> Dragging --release--> Decelerating --rest--> Idle
    //   Idle --setContentOffset(animated)--> Animating --end--> Idle
    //   Idle --touch up past an edge / between pages--> Decelerating
    // A touch down stops Decelerating and Animating silently.
    enum class Motion { Idle, Dragging, Decelerating, Animating };

    void moveTo(CGPoint offset);  // the only writer of the offset
    void handlePan(UIGestureRecognizer& recognizer);
    void panTouchDown(CGPoint point);
    void panDidReset();
    void beginDragging();
    void dragTo(CGPoint translation);
    void endDragging(CGPoint velocity);
    void settle();
    void startDeceleration(std::optional<detail::scroll::AxisMotion> x,
                           std::optional<detail::scroll::AxisMotion> y);
    void startLink();
    void stopLink();
    void frame(NSTimeInterval timestamp);
    void stopMotion();
    CGPoint pagingTarget(CGPoint offset, CGPoint velocity) const;
    CGPoint clampOffset(CGPoint offset) const;
    void adjustOffsetIfNeeded();
    void adjustInsetsForBars(const UIEdgeInsets& insets);
    void updateIndicators();
    void showIndicators();
    void hideIndicatorsLater(NSTimeInterval delay);
    void notifyDidScroll();
    void setRefreshControl(UIRefreshControl* control);

    CGSize contentSize_;
    UIEdgeInsets contentInset_;
    CGFloat zoomScale_ = 1;
    CGFloat minimumZoomScale_ = 1;
    CGFloat maximumZoomScale_ = 1;
    UIEdgeInsets indicatorInsets_;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false;
    bool scrollEnabled_ = true;
    double decelerationRate_ = UIScrollViewDecelerationRateNormal;
    bool scrollsToTop_ = true;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;

    std::shared_ptr<UIPanGestureRecognizer> pan_;
    DelegateRef<UIScrollViewDelegate> scrollDelegate_;
    ResponderRef<UIRefreshControl> refreshControl_;

    Motion motion_ = Motion::Idle;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool draggedThisTouch_ = false;  // the pan began since the finger went down
    uint64_t motionGeneration_ = 0;  // bumped whenever a motion starts or stops
    CGSize lastLayoutSize_;
    CGPoint dragOrigin_;  // the unbanded offset where the drag began
    // Deceleration: per axis, absent for an axis that stays.
    std::optional<detail::scroll::AxisMotion> motionX_, motionY_;
    NSTimeInterval motionStart_ = 0;
    int64_t stepsDone_ = 0;
    // Animated scrolling.
    CGPoint animationFrom_, animationTo_;
    bool scrollingToTop_ = false;
    std::shared_ptr<CADisplayLink> link_;

    std::shared_ptr<detail::ScrollIndicatorView> horizontalIndicator_, verticalIndicator_;
    bool indicatorsShown_ = false;
    uint64_t indicatorGeneration_ = 0;

    std::map<uint64_t, ContentSizeObserver> contentSizeObservers_;
    uint64_t nextObserverToken_ = 1;
};
