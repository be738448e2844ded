#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/detail/ModalChoiceView.h"

class UIAlertView;

// What an alert tells its delegate, in this order for a tap: clicked, will dismiss, did
// dismiss. Optional methods with defaults.
class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView& /*alertView*/, NSInteger /*index*/) {}
    virtual void willPresentAlertView(UIAlertView& /*alertView*/) {}
    virtual void didPresentAlertView(UIAlertView& /*alertView*/) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView& /*alertView*/,
                                                     NSInteger /*index*/) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView& /*alertView*/,
                                                    NSInteger /*index*/) {}
};

// A title, a message and buttons in a box over the key window (the platform's UIAlertView).
// The cancel button, when its title is not empty, is button 0; the other titles follow in
// order. A tap on any button dismisses the alert; tests answer one with tapButtonAtIndex
// (ModalChoiceView.h) or by tapping its button through the touch driver.
// Thread: main thread only.
class UIAlertView : public detail::ModalChoiceView {
public:
    UIAlertView(std::string title, std::string message, std::string cancelButtonTitle = {},
                std::vector<std::string> otherButtonTitles = {});
    ~UIAlertView() override;

    using ModalChoiceView::message;
    using ModalChoiceView::setMessage;

    void setDelegate(std::weak_ptr<UIAlertViewDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UIAlertViewDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    UIAlertViewDelegate* delegate() const { return delegate_.get(); }

    // Shows the alert over the key window; without one there is nothing to show it over,
    // and false is answered (the platform would show it all the same). False also when it
    // shows already.
    bool show();
    // The alert shown last that is still visible, or nullptr.
    static std::shared_ptr<UIAlertView> visibleAlertView();

protected:
    void clicked(NSInteger index) override;
    void willPresent() override;
    void didPresent() override;
    void willDismiss(NSInteger index) override;
    void didDismiss(NSInteger index) override;

private:
    DelegateRef<UIAlertViewDelegate> delegate_;
};
