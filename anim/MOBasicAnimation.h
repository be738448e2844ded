#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "anim/MOPropertyAnimation.h"
#include "platform/uikit/CAMediaTimingFunction.h"

// Moves a property from its start to its end value over a fixed duration along a timing
// curve. Each frame maps the elapsed fraction of the duration through the curve (solved to
// within 1 / (1000 x duration) of the elapsed fraction) and sets every component to
// start + (end - start) x the eased fraction. The eased fraction is also the progress, so
// progress markers fire by it, not by elapsed time.
//
// The animation finishes in the first frame at or past the end of the duration, at the
// end value; a duration of 0 or less finishes it at its first frame. A value of a kind
// that cannot be interpolated stays where it is during the run and gets the end value at
// the end. A repeated or resumed run starts its duration again.
//
// Thread: main thread, or before attaching (MOAnimation.h).
class MOBasicAnimation : public MOPropertyAnimation {
public:
    MOBasicAnimation() : MOPropertyAnimation(kBasic) {}
    static std::shared_ptr<MOBasicAnimation> animation();
    // An animation of the named property (MOAnimatableProperty::propertyWithName).
    static std::shared_ptr<MOBasicAnimation> animationWithPropertyNamed(std::string_view name);
    // Animations with one of the platform's named curves.
    static std::shared_ptr<MOBasicAnimation> linearAnimation();
    static std::shared_ptr<MOBasicAnimation> easeInAnimation();
    static std::shared_ptr<MOBasicAnimation> easeOutAnimation();
    static std::shared_ptr<MOBasicAnimation> easeInEaseOutAnimation();
    static std::shared_ptr<MOBasicAnimation> defaultAnimation();

    // Seconds; default 0.4. A duration that is not a finite number would never end (and a NaN
    // one writes NaN every frame): it is ignored and logged.
    CFTimeInterval duration() const { return duration_; }
    void setDuration(CFTimeInterval duration);
    // Null until set; the platform's default curve is installed at the first frame then.
    const std::shared_ptr<CAMediaTimingFunction>& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::shared_ptr<CAMediaTimingFunction> function);
    // The curve's inner control points as the animation uses them: x1, y1, x2, y2.
    const std::array<double, 4>& timingControlPoints() const { return controlPoints_; }
    // The elapsed fraction of the duration, 0...1.
    double timeProgress() const { return timeProgress_; }

    // The eased fraction at the elapsed fraction x of a curve through the control points,
    // to within epsilon in x.
    static double solveTimingCurve(double x, double epsilon, const std::array<double, 4>& points);

    std::shared_ptr<MOAnimation> copy() const override;

protected:
    const char* className() const override { return "MOBasicAnimation"; }
    void appendDescription(std::string& text, bool debug) const override;
    void copySettingsTo(MOAnimation& copy) const override;

    bool isFinished() const override;
    bool step(const MOObject& target, CFTimeInterval time, CFTimeInterval dt) override;
    void reset(bool all) override;

private:
    static std::shared_ptr<MOBasicAnimation> withCurve(const char* name);

    std::shared_ptr<CAMediaTimingFunction> timingFunction_;
    std::array<double, 4> controlPoints_{};
    CFTimeInterval duration_ = 0.4;
    double timeProgress_ = 0;
};
