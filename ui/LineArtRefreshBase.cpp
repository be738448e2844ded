#include "ui/LineArtRefreshBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/graphics/CGPointFromString.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"

// How the bars move with the pull. With n bars, f the internal animation factor and p the
// progress, bar i starts at s_i = (1 - f) / n x i and travels over a share f of the pull:
// its own progress q = min(1, (p - s_i) / f) scales it from nothing about its middle,
// turns it by pi x q and brings it from its scatter (translationX, -dropHeight) home. A bar
// past 1 - e_i (e_i = 1 - f - s_i) sits at the identity: after half a turn it looks the
// same. p = 0 scatters the bars anew.

std::vector<LineArtSegment> lineArtSegments(const Value& drawing) {
    std::vector<LineArtSegment> segments;
    const Value* starts = drawing.isDictionary() ? drawing.find("startPoints") : nullptr;
    const Value* ends = drawing.isDictionary() ? drawing.find("endPoints") : nullptr;
    if (!starts || !ends || !starts->isArray() || !ends->isArray()) return segments;
    const size_t n =
        std::min({starts->asArray().size(), ends->asArray().size(), kMaxLineArtSegments});
    for (size_t i = 0; i < n; ++i) {
        const Value& a = starts->asArray()[i];
        const Value& b = ends->asArray()[i];
        if (!a.isString() || !b.isString()) continue;
        const auto start = CGPointFromStringIfValid(a.asString());
        const auto end = CGPointFromStringIfValid(b.asString());
        if (start && end) segments.push_back({*start, *end});
    }
    return segments;
}

std::vector<LineArtSegment> lineArtSegmentsNamed(std::string_view name) {
    const auto path = NSBundle::mainBundle()->pathForResource(name, "plist");
    if (!path) return {};
    const auto drawing = dictionaryWithContentsOfFile(*path);
    return drawing ? lineArtSegments(*drawing) : std::vector<LineArtSegment>{};
}

namespace {

CGFloat screenMiddleX() { return UIScreen::mainScreen()->bounds().size.width * 0.5; }

}  // namespace

void LineArtRefreshBase::attach(const std::shared_ptr<LineArtRefreshBase>& control,
                                const std::shared_ptr<UIScrollView>& scrollView, Action action,
                                std::string_view plist, const std::shared_ptr<UIColor>& color,
                                double lineWidth, double dropHeight, double scale,
                                double horizontalRandomness, bool reverseLoadingAnimation,
                                double internalAnimationFactor) {
    LineArtRefreshBase& c = *control;
    c.dropHeight_ = dropHeight;
    // Truncated towards zero; out of range (or not a number) gives no scatter.
    c.horizontalRandomness_ =
        std::fabs(horizontalRandomness) < 2147483647.0 ? static_cast<int>(horizontalRandomness) : 0;
    c.scrollView_ = scrollView;
    c.action_ = std::move(action);
    c.reverseLoadingAnimation_ = reverseLoadingAnimation;
    c.internalAnimationFactor_ = internalAnimationFactor;
    if (scrollView) scrollView->addSubview(control);

    const auto segments = lineArtSegmentsNamed(plist);
    CGFloat width = 0, height = 0;
    for (const auto& s : segments) {
        width = std::max({width, s.start.x, s.end.x});
        height = std::max({height, s.start.y, s.end.y});
    }
    const CGRect area = CGRect::make(0, 0, width, height);
    c.setFrame(area);
    for (size_t i = 0; i < segments.size(); ++i) {
        auto bar =
            std::make_shared<BarItem>(area, segments[i].start, segments[i].end, color, lineWidth);
        bar->setTag(static_cast<int64_t>(i));
        bar->setAlpha(0);
        c.barItems_.push_back(bar);
        c.addSubview(bar);
        bar->setHorizontalRandomness(c.horizontalRandomness_, c.dropHeight_);
    }
    c.setFrame(area);
    if (c.axis_ == Axis::Vertical)
        c.setCenter({screenMiddleX(), 0});
    else
        c.setCenter({0, scrollView ? scrollView->bounds().size.height * 0.5 : 0});
    for (const auto& bar : c.barItems_) bar->setupWithFrame(c.frame());
    CGAffineTransform transform = CGAffineTransform::makeScale(scale, scale);
    if (c.axis_ == Axis::Horizontal) transform = transform.rotate(-std::numbers::pi / 2);
    c.setTransform(transform);
}

double LineArtRefreshBase::realContentOffset() const {
    const auto list = scrollView();
    if (!list) return 0;
    const CGPoint offset = list->contentOffset();
    return (axis_ == Axis::Vertical ? offset.y : offset.x) + originalContentInset_;
}

double LineArtRefreshBase::animationProgress() const {
    const double real = realContentOffset();
    if (!(dropHeight_ > 0)) return real < 0 ? 1 : 0;
    const double progress = std::fabs(real) / dropHeight_;
    if (!(progress > 0)) return 0;
    return std::min(progress, 1.0);
}

CGFloat LineArtRefreshBase::followingCrossCentre(const UIScrollView& scrollView) const {
    return axis_ == Axis::Vertical ? screenMiddleX() : scrollView.bounds().size.height * 0.5;
}

UIEdgeInsets LineArtRefreshBase::withLeadingInset(UIEdgeInsets inset, double leading) const {
    (axis_ == Axis::Vertical ? inset.top : inset.left) = leading;
    return inset;
}

void LineArtRefreshBase::scrollViewDidScroll() {
    const auto list = scrollView();
    if (!list) return;
    // Taken once, at the first event: a list whose leading inset is 0 would otherwise take
    // the inset a refresh enlarged for its own, and never slide back.
    if (!originalInsetCaptured_) {
        const UIEdgeInsets inset = list->contentInset();
        setOriginalContentInset(axis_ == Axis::Vertical ? inset.top : inset.left);
    }
    const CGFloat across = followingCrossCentre(*list), along = realContentOffset() * 0.5;
    setCenter(axis_ == Axis::Vertical ? CGPoint{across, along} : CGPoint{along, across});
    if (state_ == kStateIdle) updateBarItemsWithProgress(animationProgress());
}

void LineArtRefreshBase::updateBarItemsWithProgress(double p) {
    const double n = static_cast<double>(barItems_.size());
    const double f = internalAnimationFactor_;
    for (size_t i = 0; i < barItems_.size(); ++i) {
        BarItem& bar = *barItems_[i];
        const double start = (1 - f) / n * static_cast<double>(i);
        const double end = 1 - f - start;
        if (p == 1 || p >= 1 - end) {
            bar.setTransform(CGAffineTransformIdentity);
            bar.setAlpha(kBarAlpha);
        } else if (p == 0) {
            bar.setHorizontalRandomness(horizontalRandomness_, dropHeight_);
        } else {
            const double q = p <= start ? 0 : std::min(1.0, (p - start) / f);
            const CGAffineTransform t = CGAffineTransform::makeTranslation(
                                            bar.translationX() * (1 - q), -dropHeight_ * (1 - q))
                                            .rotate(std::numbers::pi * q)
                                            .scale(q, q);
            bar.setTransform(t);
            bar.setAlpha(q * kBarAlpha);
        }
    }
}

void LineArtRefreshBase::scrollViewDidEndDragging() {
    if (state_ != kStateIdle || !(realContentOffset() < -dropHeight_)) return;
    if (animationProgress() == 1) state_ = kStateRefreshing;
    if (state_ != kStateRefreshing) return;
    if (const auto list = scrollView()) {
        const UIEdgeInsets inset = list->contentInset();
        const CGPoint offset = list->contentOffset();
        UIView::animateWithDuration(0, [&] {
            list->setContentInset(withLeadingInset(inset, originalContentInset_ + dropHeight_));
            list->setContentOffset(offset);
        });
    }
    if (const Action action = action_) action();
    startLoadingAnimation();
}

void LineArtRefreshBase::startRefresh() {
    const auto list = scrollView();
    if (!list) return;
    const UIEdgeInsets inset = list->contentInset();
    const double beyond = -dropHeight_ - (axis_ == Axis::Vertical ? inset.top : inset.left) - 10;
    list->setContentOffset(axis_ == Axis::Vertical ? CGPoint{0, beyond} : CGPoint{beyond, 0}, true);
}

void LineArtRefreshBase::beginRefreshing() {
    const auto list = scrollView();
    if (!list || state_ != kStateIdle) return;
    const UIEdgeInsets inset = list->contentInset();
    if (!originalInsetCaptured_)
        setOriginalContentInset(axis_ == Axis::Vertical ? inset.top : inset.left);
    state_ = kStateRefreshing;
    updateBarItemsWithProgress(1);
    const CGPoint offset = list->contentOffset();
    UIView::animateWithDuration(0, [&] {
        list->setContentInset(withLeadingInset(inset, originalContentInset_ + dropHeight_));
        list->setContentOffset(offset);
    });
    const double shown = -originalContentInset_ - dropHeight_;
    list->setContentOffset(axis_ == Axis::Vertical ? CGPoint{0, shown} : CGPoint{shown, 0}, true);
    // The wave before the action: an action that ends at once (finishingLoading) cancels it.
    startLoadingAnimation();
    if (const Action action = action_) action();
}

void LineArtRefreshBase::startLoadingAnimation() {
    const int n = static_cast<int>(barItems_.size());
    if (n < 1) return;
    const auto run = NSRunLoop::currentRunLoop();
    const auto weak = weak_from_this();
    for (int k = 0; k < n; ++k) {
        // Forward: bar k at k x 0.1 s; reverse: the last bar first.
        const int index = reverseLoadingAnimation_ ? n - 1 - k : k;
        std::weak_ptr<BarItem> bar = barItems_[static_cast<size_t>(index)];
        run->performAfterDelay(this,
                               [weak, bar] {
                                   const auto control =
                                       std::dynamic_pointer_cast<LineArtRefreshBase>(weak.lock());
                                   const auto strongBar = bar.lock();
                                   if (control && strongBar) control->barItemAnimation(strongBar);
                               },
                               k * kWaveStep, {NSRunLoopCommonModes});
    }
}

void LineArtRefreshBase::barItemAnimation(const std::shared_ptr<BarItem>& bar) {
    if (state_ != kStateRefreshing || !bar) return;
    bar->setAlpha(1);
    bar->layer()->removeAllAnimations();
    UIView::animateWithDuration(kFlashDuration, 0, UIViewAnimationOptionCurveEaseInOut,
                                [bar] { bar->setAlpha(kBarAlpha); }, {});
    const int64_t last = reverseLoadingAnimation_ ? 0 : static_cast<int64_t>(barItems_.size()) - 1;
    if (bar->tag() == last && state_ == kStateRefreshing) startLoadingAnimation();
}

void LineArtRefreshBase::finishingLoading() {
    state_ = kStateDisappearing;
    // The refresh's flashes end with it. Left waiting, they would fire into the next refresh
    // when that starts within a wave's length (the departure ends at once for a list that
    // does not move back), and its last bar would start a second wave that never ends.
    NSRunLoop::currentRunLoop()->cancelPerformRequests(this);
    // The earlier departure's link goes first, so that no link outlives its departure.
    if (displayLink_) displayLink_->invalidate();
    const auto weak = weak_from_this();
    auto link = CADisplayLink::displayLinkWithBlock([weak](const auto&) {
        if (auto control = std::dynamic_pointer_cast<LineArtRefreshBase>(weak.lock()))
            control->updateDisappearAnimation();
    });
    if (const auto list = scrollView()) {
        const UIEdgeInsets inset = list->contentInset();
        std::weak_ptr<CADisplayLink> weakLink = link;
        UIView::animateWithDuration(
            kDisappearDuration, 0, UIViewAnimationOptionCurveEaseInOut,
            [&] { list->setContentInset(withLeadingInset(inset, originalContentInset_)); },
            [weak, weakLink](bool) {
                const auto control = std::dynamic_pointer_cast<LineArtRefreshBase>(weak.lock());
                const auto ended = weakLink.lock();
                if (ended) ended->invalidate();
                // A later finishingLoading has its own departure: leave that one running.
                if (!control || control->displayLink_ != ended) return;
                control->state_ = kStateIdle;
                control->displayLink_ = nullptr;
                control->disappearProgress_ = 1;
            });
    }
    for (const auto& bar : barItems_) {
        bar->layer()->removeAllAnimations();
        bar->setAlpha(kBarAlpha);
    }
    displayLink_ = link;
    link->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    disappearProgress_ = 1;
}

void LineArtRefreshBase::updateDisappearAnimation() {
    if (!(disappearProgress_ >= 0 && disappearProgress_ <= 1)) return;
    disappearProgress_ -= kDisappearStep;
    updateBarItemsWithProgress(disappearProgress_);
}
