#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSRunLoop.h"
#include "platform/graphics/CGGeometry.h"

class CFRunLoopObserver;
class NSTimer;
class TouchDriver;
struct SDLFunctions;
struct SDL_Window;
union SDL_Event;

// Shows the simulated phone's screen in an SDL2 window on the X display and turns the
// mouse and keyboard into touches and key presses. The first open() loads SDL2
// (SDLLibrary): a program that never opens a window never loads it.
//
// Events: the left button is a finger (TouchDriver, in the window under it when it goes
// down: the keyboard's above the app's; down, moves while held, up); a turn of the wheel
// is a short drag of a second finger, so lists scroll and fling: up and down, or sideways
// with Shift held or over content that scrolls only sideways (a turn towards the user goes
// on to the right, as further down goes on down), and sideways for a tilt of the wheel;
// typed text, return and backspace reach the simulated keyboard (KeyboardDriver) while it
// is up, and are dropped while it is down. Closing the window, SIGTERM and SIGINT
// end the app (UIApplication::terminate), which stops the main run loop.
//
// Rendering: at the end of a main run-loop turn (before it waits), only when
// UIScreen::contentGeneration() moved since the last frame; the screen is drawn at zoom
// window pixels per point. An uncovered window shows its last frame again.
//
// Waiting: the host is a foreign event loop of the main run loop, so the loop's waits
// also watch the X connection and the signal pipe: an idle window sleeps until an event,
// a signal or the run loop's next timer, and never polls.
//
// Lifetime: open() makes the window and attaches the host to the main run loop, which then
// holds it; close() detaches it and closes the window. One host per process at a time.
// Thread: main thread.
class WindowHost : public ForeignEventLoop, public std::enable_shared_from_this<WindowHost> {
public:
    // Wheel: points a finger moves per notch, and how long a wheel drag lasts.
    static constexpr double kWheelStep = 40;
    static constexpr double kWheelDragSeconds = 0.1;

    // The window, zoom window pixels per point of the main screen, attached to the main
    // run loop; nullptr with the reason in error when there is no X display to open it on,
    // or SDL2 cannot be loaded.
    static std::shared_ptr<WindowHost> open(double zoom, const std::string& title,
                                            std::string* error);
    ~WindowHost() override;
    // Detaches the host from the main run loop and closes the window. Safe to call twice.
    void close();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Frames drawn so far.
    uint64_t framesRendered() const { return frames_; }
    // The window's size in window pixels.
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    SDL_Window* window() const { return window_; }
    // A point of the window (pixels) in screen points.
    CGPoint pointForPixel(double x, double y) const { return CGPoint{x / zoom_, y / zoom_}; }

    // Handles one event as if it had come from the display (tests push synthetic ones).
    void handleEvent(const SDL_Event& event);

    // ForeignEventLoop
    NSTimeInterval prepare(std::vector<pollfd>& fds) override;
    bool finish(const pollfd* fds, size_t count) override;

private:
    WindowHost() = default;
    void attach();
    void detach();
    void renderIfChanged();
    void render();
    // A wheel drag from at (a new one) by dx, dy points, or further (one under way).
    void wheel(CGPoint at, double dx, double dy);
    // Whether the content under the point scrolls sideways on the screen and not up and down.
    static bool scrollsOnlySideways(CGPoint at);
    void wheelFrame();
    void endWheelDrag();
    static void terminateApp();

    const SDLFunctions* sdl_ = nullptr;  // SDL2, loaded by open() (SDLLibrary)
    SDL_Window* window_ = nullptr;
    int xConnection_ = -1;
    int width_ = 0, height_ = 0;
    double zoom_ = 1;
    uint64_t frames_ = 0;
    uint64_t renderedGeneration_ = 0;
    bool firstFrame_ = true;
    // A finger in the window it went down in (the keyboard's or the app's).
    struct Finger {
        std::shared_ptr<TouchDriver> driver;
        CGPoint origin;  // the window's, on the screen
        static Finger at(CGPoint point);
        CGPoint inWindow(CGPoint point) const {
            return CGPoint{point.x - origin.x, point.y - origin.y};
        }
    };
    Finger mouse_, wheelFinger_;
    bool mouseDown_ = false;
    // The wheel's finger: where it is, where it goes, and the timer moving it.
    CGPoint wheelAt_, wheelTarget_;
    int wheelFramesLeft_ = 0;
    std::shared_ptr<NSTimer> wheelTimer_;
    std::shared_ptr<CFRunLoopObserver> renderObserver_;
};
