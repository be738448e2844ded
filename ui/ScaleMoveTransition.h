#pragma once

#include <memory>

#include "platform/uikit/UIViewControllerTransitioning.h"

class UIView;

// What the source screen of a ScaleMoveTransition gives: the view (the tapped card) whose
// picture moves to the middle and gives way to the new screen.
class ScaleMoveTransitionDelegate {
public:
    virtual ~ScaleMoveTransitionDelegate() = default;
    virtual std::shared_ptr<UIView> viewToSnapshot() = 0;
};

// Opens a screen from a card: a shadowed picture of the card moves to the container's
// centre over a white ground fading in (0.25 s), then fades out while the new screen fades
// in (0.3 s). The card itself is hidden meanwhile and always shown again at the end; the
// transition is completed at the end of the second step, also when a step is cut short.
// The white ground stays in the container afterwards; the picture, transparent by then,
// leaves it, so that no bitmap of the card stays behind.
// The source controller must be a ScaleMoveTransitionDelegate; without one the new screen
// simply fades in.
// Thread: main thread only.
class ScaleMoveTransition : public UIViewControllerAnimatedTransitioning {
public:
    static constexpr NSTimeInterval kDuration = 0.6;
    static constexpr NSTimeInterval kMoveDuration = 0.25;
    static constexpr NSTimeInterval kFadeDuration = 0.3;

    NSTimeInterval transitionDuration(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) override;
    void animateTransition(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) override;
};
