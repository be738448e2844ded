/*
 * Reveals or hides text by rewriting the alpha of each character's colour on every display frame.
 * Setting a text stores a transparent copy and draws a delay and a duration per character; shine
 * and fadeOut then only flip fadedOut_, note the start time and let the display link run. Each
 * tick works out the alphas from the elapsed time and the stored timings, and the link is paused,
 * not destroyed, when the time is up. The timings are drawn from shineDuration_ when the text is
 * set, so a duration set later does not alter them.
 */
#include "ui/ShiningLabel.h"

#include <algorithm>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/SystemRandom.h"
#include "platform/graphics/UIColor.h"

ShiningLabel::ShiningLabel(const CGRect& frame) : UILabel(frame) {}

ShiningLabel::~ShiningLabel() { invalidateDisplayLink(); }

void ShiningLabel::invalidateDisplayLink() {
    if (displaylink_) displaylink_->invalidate();
    // An invalidated link cannot be used again; dropping it makes startAnimation build a new one
    // and isShining answer false.
    displaylink_.reset();
}

void ShiningLabel::didMoveToWindow() {
    UILabel::didMoveToWindow();
    if (!windowPointer()) {
        invalidateDisplayLink();
        return;
    }
    if (autoStart_) shine();
}

void ShiningLabel::setText(std::string_view text) { setAttributedText(NSAttributedString(text)); }

NSMutableAttributedString ShiningLabel::initialAttributedStringFromAttributedString(
    const NSAttributedString& text) const {
    NSMutableAttributedString copy = text.mutableCopy();
    const auto colour = textColor() ? textColor() : UIColor::blackColor();
    copy.addAttribute(NSForegroundColorAttributeName, colour->colorWithAlphaComponent(0),
                      NSMakeRange(0, copy.length()));
    return copy;
}

void ShiningLabel::setAttributedText(const NSAttributedString& text) {
    attributedString_ = initialAttributedStringFromAttributedString(text);
    // The base setter is called here and in updateAttributedString, since the override would start
    // over with transparent text and new timings.
    UILabel::setAttributedText(attributedString_);
    const NSUInteger length = attributedString_.length();
    delays_.resize(length);
    durations_.resize(length);
    // With shineDuration_ 2.5 the bound is 125, so delays run from 0 to 1.24 s. A delay of 1.00
    // leaves a bound of 150 and a duration of at most 1.49 s, ending by 2.49 s.
    const auto delayBound = static_cast<uint32_t>(shineDuration_ * 0.5 * 100);
    for (NSUInteger i = 0; i < length; ++i) {
        const double delay = SystemRandom::arc4random_uniform(delayBound) / 100.0;
        const auto durationBound =
            static_cast<uint32_t>((shineDuration_ - static_cast<float>(delay)) * 100);
        delays_[i] = delay;
        durations_[i] = SystemRandom::arc4random_uniform(durationBound) / 100.0;
    }
}

void ShiningLabel::shineWithCompletion(Completion completion) {
    if (isShining() || !fadedOut_) return;
    completion_ = std::move(completion);
    fadedOut_ = false;
    startAnimation();
}

void ShiningLabel::fadeOutWithCompletion(Completion completion) {
    if (isShining() || fadedOut_) return;
    completion_ = std::move(completion);
    fadedOut_ = true;
    startAnimation();
}

void ShiningLabel::startAnimation() {
    beginTime_ = CACurrentMediaTime();
    if (!displaylink_) {
        std::weak_ptr<ShiningLabel> weak = sharedFromThis<ShiningLabel>();
        displaylink_ = CADisplayLink::displayLinkWithBlock([weak](const auto&) {
            if (auto label = weak.lock()) label->updateAttributedString();
        });
        displaylink_->setPaused(true);
        // The common modes keep the animation ticking while the user scrolls, when the run loop
        // leaves its default mode.
        displaylink_->addToRunLoop(NSRunLoop::currentRunLoop(), NSRunLoopCommonModes);
    }
    displaylink_->setPaused(false);
}

void ShiningLabel::updateAttributedString() {
    const CFTimeInterval now = CACurrentMediaTime();
    const double t = now - beginTime_;
    const auto colour = textColor() ? textColor() : UIColor::blackColor();
    const NSUInteger length = std::min<NSUInteger>(attributedString_.length(), delays_.size());
    for (NSUInteger i = 0; i < length; ++i) {
        double alpha = 0;
        if (const AttributeValue* value =
                attributedString_.attributeAtIndex(NSForegroundColorAttributeName, i)) {
            if (auto current = value->object<UIColor>())
                current->getRed(nullptr, nullptr, nullptr, &alpha);
        }
        const auto delay = static_cast<float>(delays_[i]);
        const auto duration = static_cast<float>(durations_[i]);
        // A character short of its final alpha is rewritten even before its delay; the clamp below
        // then holds it at its starting alpha.
        const bool update = (fadedOut_ && alpha > 0) || (!fadedOut_ && alpha < 1) || t >= delay;
        if (!update) continue;
        // A fade of no length is a step at its delay (0/0 would give no alpha at all).
        double p = duration > 0 ? (t - delay) / duration : (t >= delay ? 1.0 : 0.0);
        // With delay 0.5 and duration 1, t = 1 gives p = 0.5 either way. At t = 0.2, p is -0.3:
        // shining clamps it to 0, while fading out turns it into 1.3 and clamps that to 1.
        if (fadedOut_) p = 1 - p;
        attributedString_.addAttribute(NSForegroundColorAttributeName,
                                       colour->colorWithAlphaComponent(std::clamp(p, 0.0, 1.0)),
                                       NSMakeRange(i, 1));
    }
    UILabel::setAttributedText(attributedString_);
    if (now > beginTime_ + shineDuration_) {
        // Pausing comes before the completion, because a shine or fadeOut called from the block is
        // ignored while isShining is true.
        if (displaylink_) displaylink_->setPaused(true);
        if (completion_) {
            const Completion completion = completion_;  // the block may start a new request
            completion();
        }
    }
}
