#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/CADisplayLink.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/uikit/UILabel.h"

// A label whose characters fade in one by one at random moments (shine) and fade out the
// same way (fadeOut). Each new text is laid out invisible and gets fresh random timings:
// character i starts after delay_i (a multiple of 0.01 s below shineDuration / 2) and fades
// over duration_i (a multiple of 0.01 s below shineDuration - delay_i), so every character
// has reached its final alpha when shineDuration has passed.
//
// States: faded out (initially) or visible, and running while the display link runs; shine
// goes from faded out to visible, fadeOut back; a request in the wrong state or while
// running is ignored and its block never called. The completion stays stored after it ran,
// until the next accepted request replaces it.
//
// The display link holds the label weakly; it is made when an animation first starts and
// invalidated when the label leaves its window (a running animation stops there) or goes
// away. Timings come from the system random source (SystemRandom), time from the kit's
// media clock.
// Thread: main thread only.
class ShiningLabel : public UILabel {
public:
    using Completion = std::function<void()>;

    explicit ShiningLabel(const CGRect& frame = CGRectZero);
    ~ShiningLabel() override;

    double shineDuration() const { return shineDuration_; }
    void setShineDuration(double duration) { shineDuration_ = duration; }
    double fadeoutDuration() const { return fadeoutDuration_; }
    void setFadeoutDuration(double duration) { fadeoutDuration_ = duration; }
    // With autoStart the label shines once it is placed in a window.
    bool isAutoStart() const { return autoStart_; }
    void setAutoStart(bool autoStart) { autoStart_ = autoStart; }

    bool isShining() const { return displaylink_ && !displaylink_->isPaused(); }
    bool isVisible() const { return !fadedOut_; }
    bool isFadedOut() const { return fadedOut_; }

    // A plain attributed string of the text (the empty text when there is none).
    void setText(std::string_view text) override;
    // Shows the text invisible and draws new timings for every character.
    void setAttributedText(const NSAttributedString& text) override;

    void shine() { shineWithCompletion({}); }
    void shineWithCompletion(Completion completion);
    void fadeOut() { fadeOutWithCompletion({}); }
    void fadeOutWithCompletion(Completion completion);

    // One frame: rewrites each due character's colour alpha and shows the text; ends the
    // animation (and calls the completion) once shineDuration has passed.
    void updateAttributedString();

    const NSMutableAttributedString& attributedString() const { return attributedString_; }
    const std::vector<double>& characterAnimationDelays() const { return delays_; }
    const std::vector<double>& characterAnimationDurations() const { return durations_; }

    void didMoveToWindow() override;

private:
    // The text with the foreground colour of the whole range set to textColor at alpha 0.
    NSMutableAttributedString initialAttributedStringFromAttributedString(
        const NSAttributedString& text) const;
    void startAnimation();
    void invalidateDisplayLink();

    double shineDuration_ = 2.5;
    double fadeoutDuration_ = 2.5;
    bool autoStart_ = false;
    bool fadedOut_ = true;
    NSMutableAttributedString attributedString_;
    std::vector<double> delays_;
    std::vector<double> durations_;
    std::shared_ptr<CADisplayLink> displaylink_;
    CFTimeInterval beginTime_ = 0;
    Completion completion_;
};
