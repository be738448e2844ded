#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/detail/ModalChoiceView.h"

class UIActionSheet;

// What a sheet tells its delegate, in this order for a tap: clicked, will dismiss, did
// dismiss. Optional methods with defaults.
class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet& /*sheet*/, NSInteger /*index*/) {}
    virtual void willPresentActionSheet(UIActionSheet& /*sheet*/) {}
    virtual void didPresentActionSheet(UIActionSheet& /*sheet*/) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet& /*sheet*/,
                                                       NSInteger /*index*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet& /*sheet*/,
                                                      NSInteger /*index*/) {}
};

// A list of choices sliding up from the bottom of a window (the platform's UIActionSheet).
// Button indexes as on the platform: the destructive button (when its title is not empty)
// first, then the other titles, then the cancel button, which sits apart at the bottom. A
// tap on any button dismisses the sheet; tests answer one with tapButtonAtIndex
// (ModalChoiceView.h) or by tapping its button through the touch driver.
// Thread: main thread only.
class UIActionSheet : public detail::ModalChoiceView {
public:
    UIActionSheet(std::string title, std::string cancelButtonTitle = {},
                  std::string destructiveButtonTitle = {},
                  std::vector<std::string> otherButtonTitles = {});
    ~UIActionSheet() override;

    using ModalChoiceView::destructiveButtonIndex;
    using ModalChoiceView::setDestructiveButtonIndex;

    void setDelegate(std::weak_ptr<UIActionSheetDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UIActionSheetDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    UIActionSheetDelegate* delegate() const { return delegate_.get(); }

    // Shows the sheet over the window of the view (the key window when the view is in
    // none). False when there is no window, or when it shows already.
    bool showInView(UIView& view);
    // The sheet shown last that is still visible, or nullptr.
    static std::shared_ptr<UIActionSheet> visibleActionSheet();

protected:
    void clicked(NSInteger index) override;
    void willPresent() override;
    void didPresent() override;
    void willDismiss(NSInteger index) override;
    void didDismiss(NSInteger index) override;

private:
    DelegateRef<UIActionSheetDelegate> delegate_;
};
