/*
 * Turns a parent time into animated property values. progressAt maps that time to a progress and a
 * repeat count; a basic animation then blends its end points and writes the result to the
 * presentation layer, while a group turns its own progress into a local time and passes that to
 * its children. Each basic animation reads the value left by those applied before it, so the order
 * of application matters.
 */
#include "platform/uikit/CAAnimation.h"

#include <algorithm>

#include "platform/uikit/CALayer.h"
#include "platform/uikit/detail/ValueMath.h"

namespace {

bool fillsBackwards(const std::string& mode) {
    return mode == kCAFillModeBackwards || mode == kCAFillModeBoth;
}
bool fillsForwards(const std::string& mode) {
    return mode == kCAFillModeForwards || mode == kCAFillModeBoth;
}

}  // namespace

double CAAnimation::activeDurationInParent() const {
    if (speed_ <= 0) return std::numeric_limits<double>::infinity();
    const double d = effectiveDuration();
    const double cycle = autoreverses_ ? 2 * d : d;
    double active;
    if (repeatDuration_ > 0)
        active = repeatDuration_;
    else if (repeatCount_ > 0)
        active = static_cast<double>(repeatCount_) * cycle;
    else
        active = cycle;
    // A time offset starts the animation part of the way in, so it shortens the span. With
    // duration 2, autoreverse, 3 repeats, speed 2 and offset 2, this is (12 - 2) / 2 = 5 seconds.
    return (active - timeOffset_) / speed_;
}

// Local time runs from 0 at beginTime at speed, shifted by timeOffset; it is cut to the
// active span [0, active] by the fill mode. Inside, each cycle is one duration (two with
// autoreverse), and the end of the last cycle counts as its end, not as the start of
// another.
bool CAAnimation::progressAt(double parentTime, double* progress, double* iteration) const {
    // The active span follows the same precedence as in activeDurationInParent; change both
    // together, or the reported end and the actual one drift apart.
    const double d = effectiveDuration();
    const double cycle = autoreverses_ ? 2 * d : d;
    double active;
    if (repeatDuration_ > 0)
        active = repeatDuration_;
    else if (repeatCount_ > 0)
        active = static_cast<double>(repeatCount_) * cycle;
    else
        active = cycle;

    double local = (parentTime - beginTime_) * speed_ + timeOffset_;
    bool atEnd = false;
    if (local < 0) {
        if (!fillsBackwards(fillMode_)) return false;
        local = 0;
    }
    if (local >= active) {
        if (!fillsForwards(fillMode_)) return false;
        local = active;
        atEnd = true;
    }
    double count = std::floor(local / cycle);
    double within = local - count * cycle;
    // Two repeats of 1 s end at local 2, which divides into count 2 and within 0; this turns it
    // into count 1 and within 1, so a forwards fill holds the end value. A fractional repeat such
    // as 2.5 stops mid-cycle and is left alone.
    if (atEnd && within <= 1e-12 && count > 0) {
        count -= 1;
        within = cycle;
    }
    double fraction = within / d;
    // The second half of a cycle runs back: 1.5 becomes 0.5, and a full cycle of 2 becomes 0, the
    // start value.
    if (autoreverses_ && fraction > 1) fraction = 2 - fraction;
    fraction = std::clamp(fraction, 0.0, 1.0);
    *progress = timing_ ? timing_->solve(fraction, 1e-6 / std::max(d, 1e-3)) : fraction;
    *iteration = count;
    return true;
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CABasicAnimation>();
    a->setKeyPath(std::move(keyPath));
    return a;
}

std::shared_ptr<CAAnimation> CABasicAnimation::copy() const {
    return std::make_shared<CABasicAnimation>(*this);
}

NSValue CABasicAnimation::valueAt(double progress, double iteration,
                                  const NSValue& underlying) const {
    const bool hasFrom = !from_.isNull(), hasTo = !to_.isNull(), hasBy = !by_.isNull();
    NSValue start, end;
    if (hasFrom && hasTo) {
        start = from_, end = to_;
    } else if (hasFrom && hasBy) {
        start = from_, end = detail::add(from_, by_);
    } else if (hasBy && hasTo) {
        start = detail::subtract(to_, by_), end = to_;
    } else if (hasFrom) {
        start = from_, end = underlying;
    } else if (hasTo) {
        start = underlying, end = to_;
    } else if (hasBy) {
        start = underlying, end = detail::add(underlying, by_);
    } else {
        return underlying;
    }
    NSValue value = detail::interpolate(start, end, progress);
    // Each completed repeat shifts the value by the whole distance: from 10 to 30, the third pass
    // (iteration 2) is shifted by 40.
    if (isCumulative() && iteration > 0) {
        value = detail::add(value, detail::multiply(detail::subtract(end, start), iteration));
    }
    if (isAdditive()) value = detail::add(underlying, value);
    return value;
}

void CABasicAnimation::applyTo(CALayer& presentation, double parentTime) const {
    double progress = 0, iteration = 0;
    if (!progressAt(parentTime, &progress, &iteration)) return;
    const NSValue underlying = presentation.valueForKeyPath(keyPath());
    presentation.setValueForKeyPath(keyPath(), valueAt(progress, iteration, underlying));
}

std::shared_ptr<CAAnimation> CAAnimationGroup::copy() const {
    auto group = std::make_shared<CAAnimationGroup>(*this);
    // The copy constructor shares the children, so each is copied in turn; otherwise later changes
    // to the original's children would reach this group.
    for (auto& a : group->animations_) {
        if (a) a = a->copy();
    }
    return group;
}

void CAAnimationGroup::applyTo(CALayer& presentation, double parentTime) const {
    double progress = 0, iteration = 0;
    if (!progressAt(parentTime, &progress, &iteration)) return;
    // Progress has already been through the group's timing function, so its curve bends the
    // children's time too. In a 4 s group, progress 0.5 puts them at 2 s, and every group repeat
    // runs them again from the start.
    const double local = progress * effectiveDuration();
    for (const auto& a : animations_) {
        if (a) a->applyTo(presentation, local);
    }
}
