#pragma once

// A shared library opened while the program runs (dlopen), for the large libraries only
// some runs need: the web view's browser engine and the shell's SDL2 window. A run that
// never needs one never pays for loading it and its dependencies (their relocations, their
// constructors, their pages).
//
// The functions used are resolved once, into a table of pointers of the functions' own
// types (decltype of the declarations in the library's headers, which the caller includes
// for its types only), so a call through the table is checked as a direct call would be.
//
// Lifetime: a library, once open, stays open for the process. These libraries start threads
// and keep state of their own that outlive any one caller, so nothing closes them.
// Thread: safe from any thread (dlopen and dlsym lock for themselves).

#include <memory>
#include <string>

class SharedLibrary {
public:
    // The library file, as dlopen looks it up (a name such as "libz.so.1", or a path),
    // or nullptr with the reason in error: "cannot load <name>: <the loader's message>".
    static std::shared_ptr<SharedLibrary> open(const std::string& fileName, std::string* error);

    // Sets function to the library's function named name (looked up in the library and
    // the libraries it depends on); false with "<file>: no function <name>" in error.
    template <class Function>
    bool resolve(const char* name, Function*& function, std::string* error) const {
        function = reinterpret_cast<Function*>(address(name, error));
        return function != nullptr;
    }

    const std::string& fileName() const { return fileName_; }

private:
    SharedLibrary(std::string fileName, void* handle)
        : fileName_(std::move(fileName)), handle_(handle) {}
    void* address(const char* name, std::string* error) const;

    std::string fileName_;
    void* handle_;  // dlopen's; never closed
};
