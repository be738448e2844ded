#include <gtest/gtest.h>

// Leaks that are not ours, matched by library (their frames have no frame pointers):
// fontconfig loses a few blocks while it parses its configuration files, once per
// process, in the first font lookup; the web view's script engine (JavaScriptCore) keeps
// blocks of its virtual machine's heap that it never frees before the process ends;
// libdbus keeps a block of the session bus connection SDL's video opens (window shell).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
