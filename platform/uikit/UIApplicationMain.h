#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/uikit/UIApplication.h"

// The process entry's call (the platform's UIApplicationMain): makes the application
// (principalClass, or a plain UIApplication when empty) and its delegate (delegateClass),
// launches it (UIApplication::launch) and runs the main run loop until the application
// terminates. Answers 0. Main thread.
int UIApplicationMain(int argc, char** argv,
                      const std::function<std::shared_ptr<UIApplication>()>& principalClass,
                      const std::function<std::shared_ptr<UIApplicationDelegate>()>& delegateClass,
                      const Value& launchOptions = {});

// The same with the delegate's class given as a type: UIApplicationMain<AppDelegate>(argc, argv).
template <class Delegate>
int UIApplicationMain(int argc, char** argv, const Value& launchOptions = {}) {
    return UIApplicationMain(
        argc, argv, nullptr, [] { return std::make_shared<Delegate>(); }, launchOptions);
}
