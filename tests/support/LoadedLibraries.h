#pragma once

#include <string>

// Whether this process has loaded a shared library whose file name (the last part of its
// path) starts with prefix, such as "libSDL2-2.0.so".
bool isLibraryLoaded(const std::string& prefix);
