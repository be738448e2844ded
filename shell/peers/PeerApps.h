#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/peers/LumechatPeerApp.h"
#include "shell/peers/VozoPeerApp.h"

// The Lumechat and Vozo apps on the simulated phone, started together beside the app
// for `vesk --peer-apps` and for tests of the app's logins: both approve every login as
// one account of the login services that the local server (tools/devserver) serves
// under "/lumechat" and "/vozo", so a login through either signs in that account's user
// ("lin" is 林间, the seeded own e-mail account, on both services). A share the app sends
// to either takes over the phone's screen, shows what it received, and is answered as the
// user chooses there (showSharesOnScreen of each app).
//
//     auto peers = startPeerApps("http://127.0.0.1:8080/vesk/");
//     AppSettings::setString(AppSettings::kLumechatAPIBaseURL, peers->lumechatServiceURL());
//     AppSettings::setString(AppSettings::kVozoAPIBaseURL, peers->vozoServiceURL());
//
// Lifetime: both apps are installed and run while the object lives, and are removed
// from the phone when it goes. Main thread (the app's run loop serves their URLs).
class PeerApps {
public:
    static constexpr const char* kDefaultAccount = "lin";

    PeerApps(std::string_view serverAddress, std::string_view account);

    LumechatPeerApp& lumechat() { return lumechat_; }
    VozoPeerApp& vozo() { return vozo_; }
    // Whether both apps got installed and run.
    bool isRunning() const { return lumechat_.isRunning() && vozo_.isRunning(); }

    // Where the app's login calls go for the two services ("http://127.0.0.1:8080/lumechat"
    // and ".../vozo"): the values of its Lumechat and Vozo API address settings.
    const std::string& lumechatServiceURL() const { return lumechatServiceURL_; }
    const std::string& vozoServiceURL() const { return vozoServiceURL_; }

private:
    LumechatPeerApp lumechat_;
    VozoPeerApp vozo_;
    std::string lumechatServiceURL_;
    std::string vozoServiceURL_;
};

// Starts both apps approving logins as the account at the server's login services.
// serverAddress: the local server's address; only its scheme, host and port count, so
// the app's server base URL ("http://127.0.0.1:8080/vesk/") serves as it is. nullptr
// (with a line in the log) when it is no http(s) address or an app cannot be installed.
std::unique_ptr<PeerApps> startPeerApps(std::string_view serverAddress,
                                        std::string_view account = PeerApps::kDefaultAccount);
