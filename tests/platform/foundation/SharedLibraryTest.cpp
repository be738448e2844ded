// Opening a library while the program runs: a missing file and a missing function are
// errors naming them; a function found is the library's own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "platform/foundation/SharedLibrary.h"

TEST(SharedLibraryTest, MissingFilesAndFunctionsAreErrorsNamingThem) {
    struct Case {
        const char* name;
        const char* file;
        const char* function;
        const char* error;  // the start of the error; empty: none
    };
    const Case cases[] = {
        {.name = "no such file",
         .file = "libvesk-no-such-library.so.0",
         .function = "zlibVersion",
         .error = "cannot load libvesk-no-such-library.so.0: "},
        {.name = "no such function",
         .file = "libz.so.1",
         .function = "vesk_no_such_function",
         .error = "libz.so.1: no function vesk_no_such_function"},
        {.name = "found", .file = "libz.so.1", .function = "zlibVersion", .error = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto library = SharedLibrary::open(c.file, &error);
        decltype(&zlibVersion) version = nullptr;
        const bool resolved = library && library->resolve(c.function, version, &error);
        EXPECT_EQ(resolved, !*c.error);
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << error;
        if (!resolved) continue;
        EXPECT_EQ(library->fileName(), c.file);
        EXPECT_STREQ(version(), zlibVersion());
    }
}
