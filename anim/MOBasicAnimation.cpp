/*
 * Computes a basic animation's value for each frame and decides when its run is over. The
 * factories build an animation with a property or a named curve, and setTimingFunction() turns the
 * curve into the control points that step() solves. step() also records the elapsed fraction,
 * which isFinished() reads, so the answer is current only after a step. reset() clears that
 * fraction for a new run.
 */
#include "anim/MOBasicAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/MOUnitBezier.h"
#include "platform/foundation/NSLog.h"

namespace {

// The kinds whose components can be mixed linearly; a transform or a range cannot.
bool basicInterpolates(MOValueType type) {
    switch (type) {
        case kMOValueInteger:
        case kMOValueFloat:
        case kMOValuePoint:
        case kMOValueSize:
        case kMOValueRect:
        case kMOValueEdgeInsets:
        case kMOValueColor:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::shared_ptr<MOBasicAnimation> MOBasicAnimation::animation() {
    return std::make_shared<MOBasicAnimation>();
}

std::shared_ptr<MOBasicAnimation> MOBasicAnimation::animationWithPropertyNamed(
    std::string_view name) {
    auto animation = MOBasicAnimation::animation();
    animation->setProperty(MOAnimatableProperty::propertyWithName(name));
    return animation;
}

std::shared_ptr<MOBasicAnimation> MOBasicAnimation::withCurve(const char* name) {
    auto animation = MOBasicAnimation::animation();
    // The setter reads the control points at once, so a named curve is ready before the first
    // frame.
    animation->setTimingFunction(CAMediaTimingFunction::functionWithName(name));
    return animation;
}

std::shared_ptr<MOBasicAnimation> MOBasicAnimation::linearAnimation() {
    return withCurve(kCAMediaTimingFunctionLinear);
}
std::shared_ptr<MOBasicAnimation> MOBasicAnimation::easeInAnimation() {
    return withCurve(kCAMediaTimingFunctionEaseIn);
}
std::shared_ptr<MOBasicAnimation> MOBasicAnimation::easeOutAnimation() {
    return withCurve(kCAMediaTimingFunctionEaseOut);
}
std::shared_ptr<MOBasicAnimation> MOBasicAnimation::easeInEaseOutAnimation() {
    return withCurve(kCAMediaTimingFunctionEaseInEaseOut);
}
std::shared_ptr<MOBasicAnimation> MOBasicAnimation::defaultAnimation() {
    return withCurve(kCAMediaTimingFunctionDefault);
}

void MOBasicAnimation::setDuration(CFTimeInterval duration) {
    // The earlier duration stays in force. Zero and negative values pass and are handled in
    // step().
    if (!std::isfinite(duration)) {
        NSLog("MOBasicAnimation: ignoring duration %f", duration);
        return;
    }
    duration_ = duration;
}

// The curve is read once, through its two inner control points (single precision on the
// platform, widened here).
void MOBasicAnimation::setTimingFunction(std::shared_ptr<CAMediaTimingFunction> function) {
    if (function == timingFunction_) return;
    timingFunction_ = std::move(function);
    // Clearing the curve leaves the old control points in place; the next step() installs the
    // default curve and overwrites them.
    if (!timingFunction_) return;
    // Points 0 and 3 of a timing curve are fixed at (0,0) and (1,1), so only 1 and 2 need reading.
    float first[2] = {}, second[2] = {};
    timingFunction_->getControlPointAtIndex(1, first);
    timingFunction_->getControlPointAtIndex(2, second);
    controlPoints_ = {first[0], first[1], second[0], second[1]};
}

double MOBasicAnimation::solveTimingCurve(double x, double epsilon,
                                          const std::array<double, 4>& points) {
    return MO::UnitBezier(points[0], points[1], points[2], points[3]).solve(x, epsilon);
}

bool MOBasicAnimation::isFinished() const {
    if (MOPropertyAnimation::isFinished()) return true;
    // The margin absorbs rounding in the clock difference: 0.3999999 s of 0.4 s is 0.99999975,
    // which counts as finished.
    return timeProgress_ + 0.000001 >= 1;
}

bool MOBasicAnimation::step(const MOObject& /*target*/, CFTimeInterval time,
                            CFTimeInterval /*dt*/) {
    if (!timingFunction_)
        setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault));
    // With no duration the eased fraction stays 1, which gives the end value at once and avoids
    // dividing by zero.
    double eased = 1;
    if (duration_ <= 0) {
        timeProgress_ = 1;
    } else {
        // A late frame counts as the end of the duration, so the fraction does not pass 1.
        const double elapsed = std::min(time - startTime_, duration_);
        timeProgress_ = elapsed / duration_;
        // The tolerance is one millisecond's share of the duration: 0.0025 for 0.4 s, 0.0005 for 2
        // s.
        eased = solveTimingCurve(timeProgress_, 1 / (1000 * duration_), controlPoints_);
    }
    if (currentVector_ && fromVector_ && toVector_ && basicInterpolates(valueType_)) {
        // The smallest count bounds the loop, so a shorter vector is not read past its end.
        const size_t n = std::min(
            {valueCount_, currentVector_->count(), fromVector_->count(), toVector_->count()});
        for (size_t i = 0; i < n; ++i) {
            // From 10 to 30 at an eased fraction of 0.25 gives 10 + 20 x 0.25 = 15.
            const CGFloat from = (*fromVector_)[i];
            (*currentVector_)[i] = from + ((*toVector_)[i] - from) * eased;
        }
    }
    progress_ = eased;  // markers follow the curve, not the clock
    // Must follow the mixing: a curve with control points above 1 or below 0 in y can carry the
    // value past either end.
    clampCurrentValue(clampMode_);
    return true;
}

void MOBasicAnimation::reset(bool all) {
    MOPropertyAnimation::reset(all);
    // Otherwise isFinished() would still report the previous run's end before the next step.
    timeProgress_ = 0;
}

void MOBasicAnimation::appendDescription(std::string& text, bool debug) const {
    MOPropertyAnimation::appendDescription(text, debug);
    if (duration_ == 0) return;
    // The longest output is 13 characters of label, a sign, 309 digits, a point, 6 decimals and
    // the terminator: 331 in all.
    char duration[400];  // room for any double in %f
    std::snprintf(duration, sizeof duration, "; duration = %f", duration_);
    text += duration;
}

std::shared_ptr<MOAnimation> MOBasicAnimation::copy() const {
    auto animation = MOBasicAnimation::animation();
    // Settings only: the copy's time progress starts at 0, wherever this run stands.
    copySettingsTo(*animation);
    return animation;
}

void MOBasicAnimation::copySettingsTo(MOAnimation& copy) const {
    MOPropertyAnimation::copySettingsTo(copy);
    // Valid only when the target is a MOBasicAnimation, as the one made in copy() is.
    auto& c = static_cast<MOBasicAnimation&>(copy);
    c.duration_ = duration_;
    // Goes through the setter so that the copy's control points are filled too; the curve object
    // itself is shared.
    c.setTimingFunction(timingFunction_);
}
