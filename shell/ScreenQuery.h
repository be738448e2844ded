#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/CGGeometry.h"

class UIView;
class UIWebView;
class UIWindow;

// Finds what the simulated phone's screen shows, as a person looking at it would: views
// of visible windows that are not hidden, not faded out (alpha near 0), not clipped away by
// the views around them, with their visible part on the screen, and at the middle of that
// part neither under a solid view in front of them in their window (an opaque view with an
// opaque background colour, not one of the views that hold them: the screen pushed over
// theirs) nor under a window in front (one that would take a touch there, as the
// keyboard does). Views count where they are set to be (an animation's end); a picture's
// pixels do not make a view solid, only its background colour does.
// The text of a web page counts where its element shows in the web view (asked of the
// page shown: the innermost elements whose text, or a field's value or placeholder, is or
// holds the text).
// Thread: main thread.
class ScreenQuery {
public:
    struct Found {
        std::shared_ptr<UIView> view;
        CGRect visible;  // the visible part, in screen points
        bool exact;      // the text is exactly the one asked for
        bool reachable;  // a touch in the middle of visible lands on the view (or a view
                         // around it or in it), not on something covering it
    };

    // The text a view shows for a person: the text of a label, text field (its placeholder
    // while empty, bullets for a secret one) or text view; for another view the accessibility
    // label set on it (a picture button's name), or, for one without subviews, the label it
    // gives itself (a bar button's or a bar's title); else empty.
    static std::string textOf(const UIView& view);

    // Every view on screen whose text is text, or (after those) holds it, frontmost first
    // (windows from the highest level, then views in front of those behind them).
    static std::vector<Found> viewsShowing(const std::string& text);
    // The view a tap on text should land on: the first exact match that a touch reaches,
    // else the first exact one, else the same among those holding the text.
    static std::optional<Found> viewToTap(const std::string& text);
    // The window a finger at the point (screen points) touches: the frontmost visible one
    // with a view there that takes touches (the keyboard's, above the app's), else the key
    // window.
    static std::shared_ptr<UIWindow> windowAt(CGPoint point);
    // Whether some view on screen shows text (exactly or within its text).
    static bool isShowing(const std::string& text) { return !viewsShowing(text).empty(); }
    // The web views of visible windows that are not hidden, faded out or off the screen.
    static std::vector<std::shared_ptr<UIWebView>> webViewsOnScreen();
};
