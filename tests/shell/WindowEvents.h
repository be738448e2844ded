#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/VirtualClock.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/VirtualDisplay.h"
#include "shell/SDLLibrary.h"
#include "shell/WindowHost.h"

// The X display a test's window opens on: the run's own, else a private one; false with the
// reason when neither can be had.
inline bool ensureHostDisplay(std::string* why) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return true;
    auto started = startVirtualDisplay(why);
    if (!started) return false;
    ::setenv("DISPLAY", started->c_str(), 1);
    return true;
}

// SDL2 as the host loaded it (tests call it once a window is open).
inline const SDLFunctions& hostSDL() { return *SDLLibrary::loaded(); }

// What the window shows now, read back from its surface (window pixels); nullptr when it
// cannot be read.
inline std::shared_ptr<UIImage> windowSurfaceImage(const WindowHost& host) {
    SDL_Surface* surface = hostSDL().SDL_GetWindowSurface(host.window());
    if (!surface || surface->w != host.pixelWidth()) return nullptr;
    SDL_Surface* argb = hostSDL().SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return nullptr;
    std::vector<uint8_t> pixels(size_t(argb->w) * argb->h * 4);
    for (int y = 0; y < argb->h; ++y)
        std::memcpy(&pixels[size_t(y) * argb->w * 4],
                    static_cast<uint8_t*>(argb->pixels) + size_t(y) * argb->pitch,
                    size_t(argb->w) * 4);
    auto image =
        UIImage::imageWithCGImage(CGImage::createWithPixels(size_t(argb->w), size_t(argb->h),
                                                            pixels, kCGImageAlphaNoneSkipFirst),
                                  1, UIImageOrientationUp);
    hostSDL().SDL_FreeSurface(argb);
    return image;
}

// Events pushed into SDL's queue as the X display sends them to an open window host, each
// run through the main run loop until the host took it, then settled. Points are screen
// points; the window shows them at the host's zoom.
class WindowEvents {
public:
    WindowEvents(VirtualClock& clock, const WindowHost& host, double zoom)
        : clock_(clock), host_(host), zoom_(zoom) {}

    void push(SDL_Event event) {
        event.common.timestamp = hostSDL().SDL_GetTicks();
        ASSERT_EQ(hostSDL().SDL_PushEvent(&event), 1) << hostSDL().SDL_GetError();
        EXPECT_TRUE(clock_.runUntil([] {
            return hostSDL().SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT,
                                            SDL_LASTEVENT) == 0;
        }));
        clock_.settle();
    }
    // Window pixels of a screen point.
    int px(double points) const { return int(points * zoom_); }

    // A press, move (with the left button held) or release of the left button.
    void mouse(Uint32 type, double x, double y) {
        SDL_Event e = {};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = hostSDL().SDL_GetWindowID(host_.window());
            e.motion.x = px(x);
            e.motion.y = px(y);
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = hostSDL().SDL_GetWindowID(host_.window());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = px(x);
            e.button.y = px(y);
        }
        push(e);
    }
    void click(double x, double y) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    // Presses at from, moves in steps of the app's 1/60 s to to, and lets go there.
    void drag(CGPoint from, CGPoint to, int steps) {
        mouse(SDL_MOUSEBUTTONDOWN, from.x, from.y);
        for (int i = 1; i <= steps; ++i) {
            clock_.advanceBy(1.0 / 60);
            mouse(SDL_MOUSEMOTION, from.x + (to.x - from.x) * i / steps,
                  from.y + (to.y - from.y) * i / steps);
        }
        mouse(SDL_MOUSEBUTTONUP, to.x, to.y);
    }
    void text(const char* typed) {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", typed);
        push(e);
    }
    void key(SDL_Keycode code) {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        push(e);
    }
    // Notches of the wheel with the pointer at the point: up (> 0, away from the user) or
    // down; tilted right (> 0) or left.
    void wheel(double x, double y, int up, int right = 0) {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = hostSDL().SDL_GetWindowID(host_.window());
        e.wheel.x = right;
        e.wheel.y = up;
        e.wheel.preciseX = float(right);
        e.wheel.preciseY = float(up);
        e.wheel.mouseX = px(x);
        e.wheel.mouseY = px(y);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        push(e);
    }

private:
    VirtualClock& clock_;
    const WindowHost& host_;
    double zoom_;
};
