#include "platform/foundation/SharedLibrary.h"

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#define VESK_SHARED_LIBRARY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_SHARED_LIBRARY_ASAN 1
#endif
#endif

#ifdef VESK_SHARED_LIBRARY_ASAN
// A library opened here keeps its thread-local variables in dynamic TLS blocks, which the
// sanitizer build's leak check follows through its hook on __tls_get_addr; on this C
// library its walk of those blocks at exit reads a wrong range and crashes the check. With
// the hook off, the check leaves dynamic TLS alone (what these libraries keep only there
// is theirs, as their other blocks are).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
#undef VESK_SHARED_LIBRARY_ASAN

std::shared_ptr<SharedLibrary> SharedLibrary::open(const std::string& fileName,
                                                   std::string* error) {
    // Lazy binding: only the functions called are bound. Local: the library's names stay
    // out of the program's own lookups (no clash with what the program links itself).
    void* handle = ::dlopen(fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        // The loader's message starts with the file's name when it could not find it.
        const char* message = ::dlerror();
        std::string why = message ? message : "not found";
        if (why.rfind(fileName + ": ", 0) == 0) why.erase(0, fileName.size() + 2);
        if (error) *error = "cannot load " + fileName + ": " + why;
        return nullptr;
    }
    return std::shared_ptr<SharedLibrary>(new SharedLibrary(fileName, handle));
}

void* SharedLibrary::address(const char* name, std::string* error) const {
    ::dlerror();  // clears an earlier message
    void* found = ::dlsym(handle_, name);
    if (!found && error) *error = fileName_ + ": no function " + name;
    return found;
}
