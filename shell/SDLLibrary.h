#pragma once

// SDL2, opened when the first window opens: a headless run never loads it, nor the X and
// sound libraries it brings. The program compiles against SDL's headers and does not link
// it; the functions the window host (and its tests) call are resolved into the table below,
// each a pointer of its declaration's type, and called through it: sdl->SDL_PollEvent(&e).
//
// The file is SDL2's runtime library, or VESK_SDL2_LIBRARY when set (another build, or a
// missing file to see how the program fares without one).
// Lifetime: loaded once and kept for the process (SharedLibrary). Thread: main thread.

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

#define VESK_SDL_FUNCTIONS(F)             \
    F(SDL_ConvertSurfaceFormat)           \
    F(SDL_CreateRGBSurfaceWithFormatFrom) \
    F(SDL_CreateWindow)                   \
    F(SDL_DestroyWindow)                  \
    F(SDL_FreeSurface)                    \
    F(SDL_GetError)                       \
    F(SDL_GetModState)                    \
    F(SDL_GetTicks)                       \
    F(SDL_GetWindowID)                    \
    F(SDL_GetWindowSurface)               \
    F(SDL_GetWindowWMInfo)                \
    F(SDL_InitSubSystem)                  \
    F(SDL_PeepEvents)                     \
    F(SDL_PollEvent)                      \
    F(SDL_PumpEvents)                     \
    F(SDL_PushEvent)                      \
    F(SDL_SetHint)                        \
    F(SDL_SetModState)                    \
    F(SDL_UpdateWindowSurface)            \
    F(SDL_UpperBlit)                      \
    F(SDL_WasInit)

struct SDLFunctions {
#define VESK_SDL_SLOT(name) decltype(&::name) name = nullptr;
    VESK_SDL_FUNCTIONS(VESK_SDL_SLOT)
#undef VESK_SDL_SLOT
};

namespace SDLLibrary {
// The loaded table, loading SDL2 the first time; nullptr with the reason in error
// ("cannot load <file>: ...") when the library or one of the functions is missing. A
// failed load is tried again on the next call.
const SDLFunctions* load(std::string* error);
// The table once load() has succeeded; nullptr before.
const SDLFunctions* loaded();
}  // namespace SDLLibrary
