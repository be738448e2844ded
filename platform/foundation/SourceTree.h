#pragma once

#include <string>
#include <string_view>

// The source tree this build was made from (the repository root, no trailing slash):
// the main bundle's last fallback, and where tests and benchmarks find their files.
// Its definition is generated into the build folder, so that it is the one
// compilation holding an absolute path and every other one can come from the
// compiler cache of a clone in another folder.
namespace SourceTree {
const char* root();
// root()/relative
inline std::string path(std::string_view relative) {
    std::string p(root());
    p += '/';
    p += relative;
    return p;
}
}  // namespace SourceTree
