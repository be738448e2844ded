/*
 * Builds the sheet's buttons, shows it over a window and passes the base class's button and
 * dismissal callbacks on to the delegate. The presentation itself is done by ModalChoiceView.
 * Sheets that were shown are remembered by weak reference in one list, which visibleActionSheet()
 * searches.
 */
#include "platform/uikit/UIActionSheet.h"

#include <algorithm>

#include "platform/foundation/NSLog.h"
#include "platform/uikit/UIWindow.h"

namespace {

std::vector<std::weak_ptr<UIActionSheet>>& shownSheets() {
    // Allocated once and not deleted, so the list stays usable while other static objects are
    // destroyed at exit.
    static auto* list = new std::vector<std::weak_ptr<UIActionSheet>>;
    return *list;
}

}  // namespace

UIActionSheet::UIActionSheet(std::string title, std::string cancelButtonTitle,
                             std::string destructiveButtonTitle,
                             std::vector<std::string> otherButtonTitles)
    : ModalChoiceView(Kind::Sheet) {
    setTitle(std::move(title));
    // The order of the additions fixes the indexes: with a destructive title, two others and a
    // cancel title they are 0, 1 and 2, and 3. An empty title adds no button and leaves its index
    // unset here.
    if (!destructiveButtonTitle.empty())
        setDestructiveButtonIndex(addButtonWithTitle(std::move(destructiveButtonTitle)));
    for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
    if (!cancelButtonTitle.empty()) setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
}

UIActionSheet::~UIActionSheet() = default;

bool UIActionSheet::showInView(UIView& view) {
    std::shared_ptr<UIWindow> window = view.window();
    if (!window) window = UIWindow::keyWindow();
    if (!window) {
        NSLog("UIActionSheet: no window to show \"%s\" over", title().c_str());
        return false;
    }
    if (!present(*window)) return false;
    auto& list = shownSheets();
    // Drops sheets that are gone or dismissed, which keeps the list short and stops a sheet shown
    // again from being listed twice.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const auto& w) {
                                  auto s = w.lock();
                                  return !s || !s->isVisible();
                              }),
               list.end());
    list.push_back(sharedFromThis<UIActionSheet>());
    return true;
}

std::shared_ptr<UIActionSheet> UIActionSheet::visibleActionSheet() {
    const auto& list = shownSheets();
    // Searched from the back, where the latest sheet was added; dismissed ones may still be in the
    // list.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (auto s = it->lock(); s && s->isVisible()) return s;
    }
    return nullptr;
}

void UIActionSheet::clicked(NSInteger index) {
    // The lock holds for the length of the call; with no delegate the callback does nothing.
    if (auto d = delegate_.lock()) d->actionSheetClickedButtonAtIndex(*this, index);
}

void UIActionSheet::willPresent() {
    if (auto d = delegate_.lock()) d->willPresentActionSheet(*this);
}

void UIActionSheet::didPresent() {
    if (auto d = delegate_.lock()) d->didPresentActionSheet(*this);
}

void UIActionSheet::willDismiss(NSInteger index) {
    if (auto d = delegate_.lock()) d->actionSheetWillDismissWithButtonIndex(*this, index);
}

void UIActionSheet::didDismiss(NSInteger index) {
    if (auto d = delegate_.lock()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}
