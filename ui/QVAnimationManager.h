#pragma once

#include <memory>

#include "platform/graphics/CGGeometry.h"

class UIColor;
class UIView;

// Spring-driven effects on any view through the animation engine: "breathing" (a scale,
// opacity or background colour swinging between two values until stopped) and a one-shot
// bounce. No instances.
//
// The springs live on the view's layer under the keys below; the engine holds the layer
// weakly, and each half-cycle's completion holds the view weakly, so a view that goes away
// stops breathing and is freed.
// Thread: main thread only; the springs step on the display frames of the kit's clock.
class QVAnimationManager {
public:
    static constexpr const char* kBreathingScaleKey = "BreathingScale";
    static constexpr const char* kBreathingAlphaKey = "BreathingAlpha";
    static constexpr const char* kBreathingBGKey = "BreathingBG";
    static constexpr const char* kBouncingKey = "BouncingAni";

    // Starts one half-cycle for each property whose flag is set (scale between the two
    // factors, opacity between the two values, background colour between the two colours):
    // with shouldBreathin from the first value to the second, else from the second to the
    // first. Each half-cycle, when it reaches its end, starts the next one the other way.
    // Does nothing when the view already breathes by any property. A null colour stands
    // for the layer's colour at the start.
    static void breathingView(const std::shared_ptr<UIView>& view, bool needScaleXY,
                              CGFloat minScaleFactor, CGFloat maxScaleFactor, bool needAlphaAni,
                              CGFloat minAlphaValue, CGFloat maxAlphaValue, bool needBGColorAni,
                              const std::shared_ptr<UIColor>& fromBGColor,
                              const std::shared_ptr<UIColor>& toBGColor, bool shouldBreathin);

    // Removes every breathing spring from the view; the removed springs end unfinished, so
    // no further half-cycle starts. Nothing happens on a view that does not breathe.
    static void stopBreathingView(const std::shared_ptr<UIView>& view);

    // One spring of the layer's scale from (minScale, minScale) to (1, 1), replacing a
    // bounce still running. Takes the view by reference: a view may bounce while it is
    // being made.
    static void bouncingView(UIView& view, CGFloat minScale);
};
