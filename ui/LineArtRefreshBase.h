#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/CADisplayLink.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIView.h"
#include "ui/BarItem.h"

// One segment of a line drawing, in the drawing's points (origin top left, y down).
struct LineArtSegment {
    CGPoint start, end;
};

// The segments of a drawing file's contents: a dictionary whose arrays "startPoints" and
// "endPoints" hold point strings ("{x, y}"); segment i runs from the one to the other.
// Drawing files are outside data: arrays of unequal length are read to the shorter one,
// a pair whose strings are not both points is skipped, and at most kMaxLineArtSegments are
// read. Anything else gives no segments.
inline constexpr size_t kMaxLineArtSegments = 1000;
std::vector<LineArtSegment> lineArtSegments(const Value& drawing);
// The segments of the drawing file name.plist of the main bundle; none when it is missing
// or unreadable.
std::vector<LineArtSegment> lineArtSegmentsNamed(std::string_view name);

// What the three line-art pull-to-refresh controls share (QVVerticalCharRefreshControl,
// QVHorizontalCharRefreshControl, LineArtRefreshControl): a line drawing of bars (BarItem)
// above the first row of a list, whose segments hang scattered and invisible while the list
// rests, fly into place as it is pulled (each turning half a turn and growing from nothing,
// complete at the drop height), and, after a release beyond the drop height, stay shown
// (the list's leading inset grows by the drop height) and flash in a wave until the host
// calls finishingLoading; then the inset slides back over 1.2 s and the segments fly apart.
//
// The host forwards its scroll view's scroll events (scrollViewDidScroll,
// scrollViewDidEndDragging) and calls finishingLoading when its reload has ended, with
// success or failure. The axis is the list's: vertical lists are pulled down (top inset),
// horizontal ones to the right (left inset).
//
//   0 idle --release beyond the drop height--> 1 refreshing --finishingLoading--> 2 disappearing
//   2 disappearing --the inset animation's end--> 0 idle
// Only in state 0 do scroll events move the bars and releases start a refresh.
//
// Lifetime: the control holds its scroll view weakly (the scroll view holds the control
// as a subview); the action's target is the action's business (refreshAction binds it
// weakly); delayed flashes and the display link hold the control weakly. finishingLoading
// cancels the flashes still waiting, so that a refresh's waves end with it.
// Time: the wave, the flashes and the departure run on the main run loop's clock.
// Thread: main thread only.
class LineArtRefreshBase : public UIView {
public:
    // What a refresh performs; nothing when empty.
    using Action = std::function<void()>;
    enum : int { kStateIdle = 0, kStateRefreshing = 1, kStateDisappearing = 2 };

    // The flash of one bar, and how far apart the wave's flashes start.
    static constexpr NSTimeInterval kFlashDuration = 0.8;
    static constexpr NSTimeInterval kWaveStep = 0.1;
    // How long the inset slides back, and what the departure takes from the progress each
    // frame (1/60 in single precision, divided by 1.2).
    static constexpr NSTimeInterval kDisappearDuration = 1.2;
    static constexpr double kDisappearStep = 0.013888889613250893;
    static constexpr CGFloat kBarAlpha = 0.4;

    // An action calling method on target while the target lives.
    template <class T>
    static Action refreshAction(const std::shared_ptr<T>& target, void (T::*method)()) {
        std::weak_ptr<T> weak = target;
        return [weak, method] {
            if (auto strong = weak.lock()) ((*strong).*method)();
        };
    }

    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    std::shared_ptr<UIScrollView> scrollView() const { return scrollView_.lock(); }
    const std::vector<std::shared_ptr<BarItem>>& barItems() const { return barItems_; }
    const std::shared_ptr<CADisplayLink>& displayLink() const { return displayLink_; }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    double dropHeight() const { return dropHeight_; }
    void setDropHeight(double height) { dropHeight_ = height; }
    double disappearProgress() const { return disappearProgress_; }
    void setDisappearProgress(double progress) { disappearProgress_ = progress; }
    double internalAnimationFactor() const { return internalAnimationFactor_; }
    void setInternalAnimationFactor(double factor) { internalAnimationFactor_ = factor; }
    int horizontalRandomness() const { return horizontalRandomness_; }
    void setHorizontalRandomness(int randomness) { horizontalRandomness_ = randomness; }
    bool reverseLoadingAnimation() const { return reverseLoadingAnimation_; }
    void setReverseLoadingAnimation(bool reverse) { reverseLoadingAnimation_ = reverse; }

    // The forwarded scroll events.
    void scrollViewDidScroll();
    void scrollViewDidEndDragging();
    // The host's reload has ended.
    void finishingLoading();

    // How far the list is pulled over the drop height, 0...1. A drop height of 0 or below
    // counts as fully pulled once the list is pulled at all.
    double animationProgress() const;
    // Places every bar for the progress (scattered at 0, in place at 1).
    void updateBarItemsWithProgress(double progress);
    // One wave of flashes along the bars.
    void startLoadingAnimation();
    void barItemAnimation(const std::shared_ptr<BarItem>& bar);
    // One frame of the departure.
    void updateDisappearAnimation();

protected:
    enum class Axis { Vertical, Horizontal };
    explicit LineArtRefreshBase(Axis axis) : UIView(CGRectZero), axis_(axis) {}

    // A new control of kind T, set up on the scroll view with the drawing (attach), and the
    // same with the short form's defaults: white, line width 2, drop height 80, scale 1,
    // randomness 150, forward waves, factor 0.7.
    template <class T>
    static std::shared_ptr<T> attachNew(const std::shared_ptr<UIScrollView>& scrollView,
                                        Action action, std::string_view plist,
                                        const std::shared_ptr<UIColor>& color, double lineWidth,
                                        double dropHeight, double scale,
                                        double horizontalRandomness, bool reverseLoadingAnimation,
                                        double internalAnimationFactor) {
        auto control = std::make_shared<T>();
        attach(control, scrollView, std::move(action), plist, color, lineWidth, dropHeight, scale,
               horizontalRandomness, reverseLoadingAnimation, internalAnimationFactor);
        return control;
    }
    template <class T>
    static std::shared_ptr<T> attachNew(const std::shared_ptr<UIScrollView>& scrollView,
                                        Action action, std::string_view plist) {
        return attachNew<T>(scrollView, std::move(action), plist, UIColor::whiteColor(), 2.0, 80.0,
                            1.0, 150.0, false, 0.7);
    }
    // Sets the control up on the scroll view with the drawing: the bars (one per segment,
    // tag i, alpha 0, scattered), the frame of the drawing, the centre, the pivots and the
    // scale (and quarter turn, for a horizontal list).
    static void attach(const std::shared_ptr<LineArtRefreshBase>& control,
                       const std::shared_ptr<UIScrollView>& scrollView, Action action,
                       std::string_view plist, const std::shared_ptr<UIColor>& color,
                       double lineWidth, double dropHeight, double scale,
                       double horizontalRandomness, bool reverseLoadingAnimation,
                       double internalAnimationFactor);

    // The offset along the axis plus the leading inset captured before any refresh: 0 at
    // rest at the start, negative while pulled.
    double realContentOffset() const;
    // Where the drawing's centre goes across the axis as the list moves.
    virtual CGFloat followingCrossCentre(const UIScrollView& scrollView) const;
    // The refresh the host starts itself: scrolls, animated, 10 points beyond the drop
    // height; the forwarded end of that scrolling starts it. A touch that stops the scrolling
    // on its way (the list holds still under a finger) starts nothing.
    void startRefresh();
    // The refresh the host starts itself, started at once: as after a release beyond the
    // drop height, the bars stand in place and flash, the leading inset grows by the drop
    // height and the action runs; then the list scrolls, animated, to show the drawing. A
    // touch that stops that scrolling leaves the refresh running. Nothing while a refresh
    // runs or departs.
    void beginRefreshing();

    // The leading inset (top or left) as it was before any refresh, taken at the first
    // scroll event; 0 until then.
    double originalContentInset() const { return originalContentInset_; }
    void setOriginalContentInset(double inset) {
        originalContentInset_ = inset;
        originalInsetCaptured_ = true;
    }

private:
    double originalContentInset_ = 0;
    bool originalInsetCaptured_ = false;

    // The list's inset with its leading edge (top or left) replaced.
    UIEdgeInsets withLeadingInset(UIEdgeInsets inset, double leading) const;

    const Axis axis_;
    int state_ = kStateIdle;
    std::weak_ptr<UIScrollView> scrollView_;
    std::vector<std::shared_ptr<BarItem>> barItems_;
    std::shared_ptr<CADisplayLink> displayLink_;
    Action action_;
    double dropHeight_ = 0;
    double disappearProgress_ = 0;
    double internalAnimationFactor_ = 0.7;
    int horizontalRandomness_ = 0;
    bool reverseLoadingAnimation_ = false;
};
