#include "screens/detail/ListScreens.h"

#include "app/QVHttpJsonOperationManager.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVTextNotificationView.h"

namespace detail {

std::shared_ptr<UIColor> ListScreens::darkGrey() {
    return UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, 1);
}

void ListScreens::styleTitle(UINavigationBar& bar) {
    bar.setTitleTextAttributes({{NSForegroundColorAttributeName, darkGrey()},
                                {NSFontAttributeName, UIFont::fontWithName("FZQKBYSJW--GB1-0", 17)}});
}

void ListScreens::showNotice(const std::shared_ptr<UIWindow>& window, const std::string& message,
                             int64_t position) {
    if (!window) return;
    QVTextNotificationView::initWithMessage(message, 0, position, true)
        ->showInWindow(window, kNoticeDuration);
}

std::string ListScreens::failureText(const std::shared_ptr<HNHTTPRequestOperation>& operation,
                                     const NSError& error) {
    return QVHttpJsonOperationManager::getErrorStringFromOperation(
        operation, error, QVHttpJsonOperationManager::kDefaultErrorString);
}

}  // namespace detail
