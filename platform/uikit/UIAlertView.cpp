/*
 * Sets up an alert's texts and buttons, shows it over the key window and hands the base class's
 * callbacks to the delegate. ModalChoiceView does the presenting. Each alert shown is added to a
 * shared list of weak references, from which visibleAlertView() finds the latest one still up.
 */
#include "platform/uikit/UIAlertView.h"

#include <algorithm>

#include "platform/foundation/NSLog.h"
#include "platform/uikit/UIWindow.h"

namespace {

std::vector<std::weak_ptr<UIAlertView>>& shownAlerts() {
    // Lives until the process ends, so no destructor order at exit can leave it dangling.
    static auto* list = new std::vector<std::weak_ptr<UIAlertView>>;
    return *list;
}

}  // namespace

UIAlertView::UIAlertView(std::string title, std::string message, std::string cancelButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : ModalChoiceView(Kind::Alert) {
    setTitle(std::move(title));
    setMessage(std::move(message));
    // Added before the others so that it gets index 0. With an empty cancel title the first of the
    // other titles gets index 0 instead.
    if (!cancelButtonTitle.empty()) setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
    for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
}

UIAlertView::~UIAlertView() = default;

bool UIAlertView::show() {
    auto window = UIWindow::keyWindow();
    if (!window) {
        NSLog("UIAlertView: no key window to show \"%s\" over", title().c_str());
        return false;
    }
    // An alert that could not be presented is not listed.
    if (!present(*window)) return false;
    auto& list = shownAlerts();
    // Removes dead and dismissed entries first, so an alert shown a second time has one entry, at
    // the back.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const auto& w) {
                                  auto a = w.lock();
                                  return !a || !a->isVisible();
                              }),
               list.end());
    list.push_back(sharedFromThis<UIAlertView>());
    return true;
}

std::shared_ptr<UIAlertView> UIAlertView::visibleAlertView() {
    const auto& list = shownAlerts();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // The newest entry may be dismissed already while an older alert is still up, so the
        // search goes on past it.
        if (auto a = it->lock(); a && a->isVisible()) return a;
    }
    return nullptr;
}

void UIAlertView::clicked(NSInteger index) {
    // Locking keeps the delegate valid during the call, and a delegate that is gone is skipped.
    if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, index);
}

void UIAlertView::willPresent() {
    if (auto d = delegate_.lock()) d->willPresentAlertView(*this);
}

void UIAlertView::didPresent() {
    if (auto d = delegate_.lock()) d->didPresentAlertView(*this);
}

void UIAlertView::willDismiss(NSInteger index) {
    if (auto d = delegate_.lock()) d->alertViewWillDismissWithButtonIndex(*this, index);
}

void UIAlertView::didDismiss(NSInteger index) {
    if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, index);
}
