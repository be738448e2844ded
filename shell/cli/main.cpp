// vesk: the Vesk app on the simulated phone, in a window or headless (vesk --help).

#include <memory>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "screens/AppScreenMakers.h"
#include "shell/ShellMain.h"
#include "shell/peers/PeerApps.h"

// Leaks that are not ours (sanitizer builds): libdbus keeps a block of the session bus
// connection that SDL's video opens; fontconfig loses a few while it parses its files; the
// browser engine's script runtime keeps a few blocks of the pages' scripts to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n";
}

int main(int argc, char** argv) {
    ShellApp app;
    app.installScreens = [] { installAppScreenMakers(); };
    app.makeDelegate = [] { return std::make_shared<AppDelegate>(); };
    std::unique_ptr<PeerApps> peers;  // the apps run while it lives
    app.startPeerApps = [&peers](const std::string& serverURL, const std::string& account,
                                 std::string* error) {
        peers = startPeerApps(serverURL, account.empty() ? PeerApps::kDefaultAccount : account);
        if (!peers) {
            if (error) *error = "no http(s) server address, or an app could not be installed";
            return false;
        }
        AppSettings::setString(AppSettings::kLumechatAPIBaseURL, peers->lumechatServiceURL());
        AppSettings::setString(AppSettings::kVozoAPIBaseURL, peers->vozoServiceURL());
        return true;
    };
    const int status = shellMain(argc, argv, app);
    peers.reset();  // before the phone's own statics go
    return status;
}
