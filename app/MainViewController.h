#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/UITabBarController.h"

class QVImageTabBar;

// The main screen under the launch screen: the tab controller whose stacks hold the app's
// main pages, with its own image tab bar laid over the system one. One shared instance
// exists at a time.
//
// So far it offers what the rest of the core calls on it: the shared instance, hiding the
// tab bars, and presenting a screen over whatever it shows. Its tabs, custom bar and badge
// are set up by the start-up code.
// Thread: main thread.
class MainViewController : public UITabBarController {
public:
    // The shared instance, made on first use in each run of the app (a new device
    // generation makes a new one).
    static std::shared_ptr<MainViewController> mainController();

    // Hides or shows both the system tab bar and the custom bar; screens call it when they
    // push or pop full-screen pages.
    void hideTabBar(bool hidden);

    // Presents the controller modally over everything this controller shows: from the
    // controller presented last in the chain of presentations that starts here, or from
    // this one when it presents nothing. Presenting from a controller that already presents
    // another would be refused, and the screen would never show.
    void qvPresentViewController(std::shared_ptr<UIViewController> controller, bool animated,
                                 std::function<void()> completion = {});

    // The custom image tab bar; nullptr until the tabs are set up.
    const std::shared_ptr<QVImageTabBar>& qvTabBar() const { return qvTabBar_; }

protected:
    std::shared_ptr<QVImageTabBar> qvTabBar_;
};
