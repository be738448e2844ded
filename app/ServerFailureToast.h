#pragma once

#include <memory>

#include "app/ServerAPI.h"
#include "platform/foundation/NSDate.h"

class UIWindow;

// What a card view or a screen shows when one of its server calls failed: the failure's text
// (the server's "errormsg" of a status-400 reply, else
// QVHttpJsonOperationManager::kDefaultErrorString) in the dark text notification (theme 0,
// with shadow) near the top of the window, for the duration. A null window shows nothing.
// Thread: main thread only.
class ServerFailureToast {
public:
    static void show(const ServerAPI::Failure& failure, const std::shared_ptr<UIWindow>& window,
                     NSTimeInterval duration);
};
