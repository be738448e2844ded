#include "platform/uikit/UIApplicationMain.h"

#include "platform/foundation/NSRunLoop.h"
#include "platform/uikit/MainThread.h"

int UIApplicationMain(int, char**,
                      const std::function<std::shared_ptr<UIApplication>()>& principalClass,
                      const std::function<std::shared_ptr<UIApplicationDelegate>()>& delegateClass,
                      const Value& launchOptions) {
    assertMainThread();
    auto app = principalClass ? principalClass() : nullptr;
    auto delegate = delegateClass ? delegateClass() : nullptr;
    auto running =
        UIApplication::launchApplication(std::move(delegate), launchOptions, std::move(app));
    // Runs until terminate() stops the loop; the main queue's source keeps it from running
    // out of work.
    NSRunLoop::mainRunLoop()->run();
    return 0;
}
