#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/CGGeometry.h"

class UIView;

// Finds what the simulated phone's screen shows, as a person looking at it would: views
// of visible windows that are not hidden, not faded out (alpha near 0) and not clipped
// away by the views around them, with their visible part on the screen.
// Thread: main thread.
class ScreenQuery {
public:
    struct Found {
        std::shared_ptr<UIView> view;
        CGRect visible;    // the visible part, in screen points
        bool exact;        // the text is exactly the one asked for
        bool reachable;    // a touch in the middle of visible lands on the view (or a view
                           // around it or in it), not on something covering it
    };

    // The text a view shows for a person: its accessibility label, else the text of a
    // label, text field (its placeholder while empty) or text view; empty for others.
    static std::string textOf(const UIView& view);

    // Every view on screen whose text is text, or (after those) holds it, frontmost first
    // (windows from the highest level, then views in front of those behind them).
    static std::vector<Found> viewsShowing(const std::string& text);
    // The view a tap on text should land on: the first exact match that a touch reaches,
    // else the first exact one, else the same among those holding the text.
    static std::optional<Found> viewToTap(const std::string& text);
    // Whether some view on screen shows text (exactly or within its text).
    static bool isShowing(const std::string& text) { return !viewsShowing(text).empty(); }
};
