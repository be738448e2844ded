/*
 * Opens the SDL2 library on the first load call, resolves every listed function and keeps one
 * table that later calls return.
 */
#include "shell/SDLLibrary.h"

#include <cstdlib>
#include <memory>

#include "platform/foundation/SharedLibrary.h"

namespace {

// Heap-allocated and never deleted, so the table outlives static destructors.
std::unique_ptr<SDLFunctions>& sdlTable() {
    static auto* table = new std::unique_ptr<SDLFunctions>();
    return *table;
}

std::string sdlFileName() {
    const char* named = std::getenv("VESK_SDL2_LIBRARY");
    return named && *named ? named : "libSDL2-2.0.so.0";
}

}  // namespace

const SDLFunctions* SDLLibrary::load(std::string* error) {
    if (sdlTable()) return sdlTable().get();
    auto library = SharedLibrary::open(sdlFileName(), error);
    if (!library) return nullptr;
    auto table = std::make_unique<SDLFunctions>();
#define VESK_SDL_RESOLVE(name) &&library->resolve(#name, table->name, error)
    // Expands to a chain of && that stops at the first missing function, leaving sdlTable() empty.
    if (!(true VESK_SDL_FUNCTIONS(VESK_SDL_RESOLVE))) return nullptr;
#undef VESK_SDL_RESOLVE
    sdlTable() = std::move(table);
    return sdlTable().get();
}

const SDLFunctions* SDLLibrary::loaded() { return sdlTable().get(); }
