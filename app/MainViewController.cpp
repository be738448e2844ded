#include "app/MainViewController.h"

#include <utility>

#include "platform/foundation/DeviceFolder.h"
#include "platform/uikit/UITabBar.h"
#include "ui/QVImageTabBar.h"

std::shared_ptr<MainViewController> MainViewController::mainController() {
    static auto* shared = new PerDeviceInstance<MainViewController>();  // lives for the process
    return shared->get([] { return std::make_shared<MainViewController>(); });
}

void MainViewController::hideTabBar(bool hidden) {
    tabBar()->setHidden(hidden);
    if (qvTabBar_) qvTabBar_->setHidden(hidden);
    layoutContent();  // the shown page takes the bar's room, or gives it back
}

void MainViewController::qvPresentViewController(std::shared_ptr<UIViewController> controller,
                                                 bool animated,
                                                 std::function<void()> completion) {
    std::shared_ptr<UIViewController> presenter = sharedFromThis<UIViewController>();
    while (auto presented = presenter->presentedViewController()) presenter = std::move(presented);
    presenter->presentViewController(std::move(controller), animated, std::move(completion));
}
