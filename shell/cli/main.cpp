// vesk: the Vesk app on the simulated phone, in a window or headless (vesk --help).

#include <memory>

#include "app/AppDelegate.h"
#include "screens/AppScreenMakers.h"
#include "shell/ShellMain.h"

// Leaks that are not ours (sanitizer builds): libdbus keeps a block of the session bus
// connection that SDL's video opens; fontconfig loses a few while it parses its files.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    ShellApp app;
    app.installScreens = [] { installAppScreenMakers(); };
    app.makeDelegate = [] { return std::make_shared<AppDelegate>(); };
    return shellMain(argc, argv, app);
}
