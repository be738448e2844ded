#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class CALayer;

namespace detail {

// The end of each main run-loop turn that changed something: the implicit transaction is
// committed, the visible windows are laid out and their layers that asked for it drawn
// (the platform's transaction commit). A one-shot observer (before waiting, and at the
// loop's exit) does it; any change schedules it again.
class ScreenUpdates {
public:
    // Makes sure the pass runs at the end of this turn. Main thread.
    static void schedule();
    // The pass itself (also run by CATransaction::flush and before rendering a window).
    static void run();
    // How many passes have run: a layer made in an earlier pass has been on screen.
    static uint64_t turn();
    // Counts every change of anything drawn (layer properties, drawn content, animation
    // frames), so that a window shell knows when to render again.
    static uint64_t contentGeneration();
    static void contentChanged();

    // A layer asked to be drawn; the pass draws it when it is in a visible window.
    static void needsDisplay(const std::shared_ptr<CALayer>& layer);
    // What the pass does with the windows (set by UIApplication's side of the kit).
    static void setLayoutHandler(std::function<void()> handler);
};

}  // namespace detail
