#pragma once

#include <memory>

#include "platform/uikit/UIViewControllerTransitioning.h"

// Closes a screen by fading a picture of it away over the next one in 0.25 s. The picture
// leaves the container when the fade ends, so that no bitmap of the screen stays behind.
// The transition is completed when the fade ends, also when it is cut short, so the
// container can always end it.
// Thread: main thread only.
class FadeOutTransition : public UIViewControllerAnimatedTransitioning {
public:
    static constexpr NSTimeInterval kDuration = 0.25;

    NSTimeInterval transitionDuration(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) override;
    void animateTransition(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) override;
};
