#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSRange.h"
#include "platform/uikit/UIView.h"

class UIButton;
class UILabel;

namespace detail {

// What alert views and action sheets share: a title, a message, a list of buttons with a
// cancel and a destructive one, and a modal appearance over a window that a button tap (or
// dismissWithClickedButtonIndex) takes away.
//
// Appearance: the view covers the whole window it is shown over, dimming it and taking
// every touch there, with the panel on top: a centred box (alert) or a box sliding up from
// the bottom with the cancel button apart (sheet). Button indexes are the order the buttons
// were added; the panel arranges them.
// Life: a shown view is kept by its window until it has gone; the calls to its owner's
// hooks come in the platform's order: clicked, willDismiss, (the slide out), didDismiss.
// Thread: main thread only.
class ModalChoiceView : public UIView {
public:
    static constexpr NSTimeInterval kAnimationDuration = 0.2;

    ~ModalChoiceView() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // Adds a button and answers its index.
    NSInteger addButtonWithTitle(std::string title);
    NSInteger numberOfButtons() const { return static_cast<NSInteger>(titles_.size()); }
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(NSInteger index) const;
    // -1: none.
    NSInteger cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(NSInteger index);
    // The first button that is neither the cancel nor the destructive one, or -1.
    NSInteger firstOtherButtonIndex() const;
    // From the start of the appearance until the start of the dismissal.
    bool isVisible() const { return visible_; }

    // Takes the view away as if the button had been tapped, without reporting a click.
    // Does nothing when the view is not visible.
    void dismissWithClickedButtonIndex(NSInteger index, bool animated);
    // What a tap on the button does: reports the click, then dismisses with animation.
    // Tests answer alerts and sheets with it; a tap through the touch driver does the same.
    void tapButtonAtIndex(NSInteger index);
    // The button's view while the panel is shown, else nullptr.
    std::shared_ptr<UIButton> buttonAtIndex(NSInteger index) const;

    void layoutSubviews() override;

protected:
    enum class Kind { Alert, Sheet };
    explicit ModalChoiceView(Kind kind);

    // Shows the view over the whole of container (a window or a view in one). False when
    // it is shown already.
    bool present(UIView& container);
    void setMessage(std::string message);
    const std::string& message() const { return message_; }
    NSInteger destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(NSInteger index) { destructiveIndex_ = index; }

    // The owner's hooks (its delegate calls).
    virtual void clicked(NSInteger /*index*/) {}
    virtual void willPresent() {}
    virtual void didPresent() {}
    virtual void willDismiss(NSInteger /*index*/) {}
    virtual void didDismiss(NSInteger /*index*/) {}

private:
    void build();
    void placePanel(bool shown);

    Kind kind_;
    std::string title_;
    std::string message_;
    std::vector<std::string> titles_;
    NSInteger cancelIndex_ = -1;
    NSInteger destructiveIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<UIView> panel_;                   // the box holding title, message and buttons
    std::shared_ptr<UIView> cancelPanel_;             // a sheet's separate cancel box
    std::vector<std::shared_ptr<UIButton>> buttons_;  // by index, while shown
};

}  // namespace detail
