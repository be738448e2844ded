#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/CAMediaTimingFunction.h"

class CAAnimation;

// Groups layer changes (the platform's CATransaction). Every change of a layer property
// happens inside a transaction: an explicit one between begin() and commit(), or else the
// implicit one the kit opens at the first change of a main run-loop turn and commits at
// the end of that turn. Transactions nest; the settings of an inner one start as those of
// the one around it.
//
// Settings: disableActions (no implicit animations and no view animations for changes
// made while it is set), animationDuration (0.25 s) and animationTimingFunction (the
// default curve) of implicit animations, and a completion block that runs, on a later turn
// of the main run loop, once every animation added while the transaction was open has
// stopped (at once after the commit when there were none).
//
// Thread: main thread only.
class CATransaction {
public:
    static void begin();
    // An unbalanced commit is ignored.
    static void commit();
    // Commits the implicit transaction now and brings the screen up to date (layout and
    // drawing of the windows), as the end of the turn would.
    static void flush();

    static bool disableActions();
    static void setDisableActions(bool disable);
    static double animationDuration();
    static void setAnimationDuration(double duration);
    static std::shared_ptr<CAMediaTimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> function);
    static void setCompletionBlock(std::function<void()> block);

    // For the kit: an animation was added to a layer; every open transaction with a
    // completion block waits for it. Answers the hook to call once it has stopped.
    static std::function<void()> trackAnimation();
    // For the kit: commits the implicit transaction (the end-of-turn pass).
    static void commitImplicit();
    // For tests: drops every open transaction.
    static void reset();
};
