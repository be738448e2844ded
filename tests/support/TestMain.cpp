#include <gtest/gtest.h>

// Leaks that are not ours: fontconfig loses a few blocks while it parses its
// configuration files, once per process, in the first font lookup. Its frames have
// no frame pointers, so the leak is matched by library.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
