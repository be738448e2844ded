/*
 * Starts two simulated peer apps against one login server and gives up both when either does not
 * run.
 */
#include "shell/peers/PeerApps.h"

#include "platform/foundation/NSLog.h"
#include "shell/peers/detail/PeerServiceCall.h"

PeerApps::PeerApps(std::string_view serverAddress, std::string_view account) {
    const std::string origin = PeerServiceCall::origin(serverAddress);
    lumechatServiceURL_ = origin + "/lumechat";
    vozoServiceURL_ = origin + "/vozo";
    lumechat_.approveLoginsAs(origin, account);
    vozo_.approveLoginsAs(origin, account);
    lumechat_.showSharesOnScreen();
    vozo_.showSharesOnScreen();
}

std::unique_ptr<PeerApps> startPeerApps(std::string_view serverAddress, std::string_view account) {
    // Tested before construction, because the constructor builds the service URLs from the origin
    // without looking at it.
    if (PeerServiceCall::origin(serverAddress).empty()) {
        NSLog("peer apps: \"%.*s\" is no http(s) address", int(serverAddress.size()),
              serverAddress.data());
        return nullptr;
    }
    auto peers = std::make_unique<PeerApps>(serverAddress, account);
    // Returning here destroys both apps, so one that did start is uninstalled again.
    if (!peers->isRunning()) return nullptr;
    return peers;
}
