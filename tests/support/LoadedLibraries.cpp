/*
 * Walks the objects the dynamic linker has loaded and stops at the first whose file name begins
 * with the prefix.
 */
#include "tests/support/LoadedLibraries.h"

#include <link.h>

#include <string_view>

bool isLibraryLoaded(const std::string& prefix) {
    struct Search {
        std::string_view prefix;
        bool found = false;
    } search{prefix};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            // The main program is normally listed with an empty name, which only an empty prefix
            // matches.
            std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            const size_t slash = path.rfind('/');
            if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
            s->found = path.substr(0, s->prefix.size()) == s->prefix;
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
}
