#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UITextInput.h"

class UIGestureRecognizer;
class UILongPressGestureRecognizer;
class UITextField;

// Posted with the field as object.
inline constexpr const char* UITextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* UITextFieldTextDidChangeNotification =
    "UITextFieldTextDidChangeNotification";
inline constexpr const char* UITextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

// When an overlay view (clear button, left view, right view) shows.
enum UITextFieldViewMode {
    UITextFieldViewModeNever,
    UITextFieldViewModeWhileEditing,
    UITextFieldViewModeUnlessEditing,
    UITextFieldViewModeAlways,
};

// What a field asks and tells its delegate. Optional methods with defaults. Ranges count
// UTF-16 units.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField& /*field*/) { return true; }
    virtual void textFieldDidBeginEditing(UITextField& /*field*/) {}
    virtual bool textFieldShouldEndEditing(UITextField& /*field*/) { return true; }
    virtual void textFieldDidEndEditing(UITextField& /*field*/) {}
    // A typed change: replacement takes the place of range. False keeps the text as it is.
    virtual bool textFieldShouldChangeCharactersInRange(UITextField& /*field*/, NSRange /*range*/,
                                                        const std::string& /*replacement*/) {
        return true;
    }
    // The clear button was tapped; false keeps the text.
    virtual bool textFieldShouldClear(UITextField& /*field*/) { return true; }
    // The return key was pressed; false skips its default handling (EditingDidEndOnExit).
    virtual bool textFieldShouldReturn(UITextField& /*field*/) { return true; }
};

// One line of editable text (the platform's UITextField).
//
// Editing: a tap on the field (or becomeFirstResponder) starts editing when the field is
// enabled, in a window, and its delegate agrees; the keyboard comes up (UIKeyboard.h).
// Editing ends when the field resigns (its delegate may refuse), when another responder
// takes over, when the kit drops it (endEditing with force) or when it leaves its window.
// Order at the start: textFieldShouldBeginEditing, textFieldDidBeginEditing,
// EditingDidBegin, UITextFieldTextDidBeginEditingNotification, then the keyboard; at the
// end: textFieldShouldEndEditing, textFieldDidEndEditing, EditingDidEnd,
// UITextFieldTextDidEndEditingNotification, then the keyboard goes.
// Typing (UIKeyInput): keys go in at the end of the text. Each change asks
// textFieldShouldChangeCharactersInRange, then sends EditingChanged and posts
// UITextFieldTextDidChangeNotification. The return key asks textFieldShouldReturn and then
// sends EditingDidEndOnExit; when some target listens to that event, the field also
// resigns, which puts the keyboard away. setText changes the text silently.
// Overlays: the clear button (shown by clearButtonMode while there is text) clears the text
// through textFieldShouldClear; the left and right views keep their sizes and sit at the
// ends, centred vertically, shown by their modes.
// Edit menu: a long press starts editing and shows the shared edit menu
// (UIMenuController.h) at the field. The field has no selection of its own, so it offers
// "select:" and "selectAll:" while it holds text and "paste:" while it edits and the
// general pasteboard holds text; never "cut:" or "copy:".
// Drawing: the text (bullets with secureTextEntry) or else the placeholder (in 70% grey
// where its attributes name no colour), one line placed by contentVerticalAlignment; a long
// text is cut with "…" at its end, or, while editing, shows its end. While editing, the
// caret stands where typing goes in (caretRect).
// Thread: main thread only.
class UITextField : public UIControl, public UIKeyInput, public UITextInputTraits {
public:
    explicit UITextField(const CGRect& frame = CGRectZero);
    ~UITextField() override;

    const std::string& text() const { return text_; }
    void setText(std::string_view text);
    std::string placeholder() const { return placeholder_.string(); }
    void setPlaceholder(std::string_view placeholder);
    const NSAttributedString& attributedPlaceholder() const { return placeholder_; }
    void setAttributedPlaceholder(const NSAttributedString& placeholder);
    // Default: the system font at 17 points.
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);
    // Default black.
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);

    // A delegate held weakly, or a responder delegate by pointer (safe from its
    // constructor on).
    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UITextFieldDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    UITextFieldDelegate* delegate() const { return delegate_.get(); }

    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode mode);
    const std::shared_ptr<UIView>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<UIView> view);
    UITextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(UITextFieldViewMode mode);
    const std::shared_ptr<UIView>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<UIView> view);
    UITextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(UITextFieldViewMode mode);
    // The view shown over the keyboard while the field edits.
    const std::shared_ptr<UIView>& inputAccessoryView() const { return accessory_; }
    void setInputAccessoryView(std::shared_ptr<UIView> view) { accessory_ = std::move(view); }
    // The clear button itself (a subview; shown by clearButtonMode).
    const std::shared_ptr<UIButton>& clearButton() const { return clearButton_; }

    bool isEditing() const { return editing_; }
    // Where the caret stands while the field edits: a thin bar in the tint colour at the end
    // of the text, where typed keys go in (at the start of an empty field, by its alignment),
    // as tall as the font. Zero while the field does not edit.
    CGRect caretRect() const;

    // Where things go in a given bounds (subclasses may move them).
    virtual CGRect textRectForBounds(const CGRect& bounds) const;
    virtual CGRect editingRectForBounds(const CGRect& bounds) const;
    virtual CGRect placeholderRectForBounds(const CGRect& bounds) const;
    virtual CGRect clearButtonRectForBounds(const CGRect& bounds) const;
    virtual CGRect leftViewRectForBounds(const CGRect& bounds) const;
    virtual CGRect rightViewRectForBounds(const CGRect& bounds) const;
    virtual void drawTextInRect(const CGRect& rect);
    virtual void drawPlaceholderInRect(const CGRect& rect);

    // --- UIResponder
    bool canPerformAction(std::string_view action, const void* sender) const override;
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // --- UIKeyInput
    bool hasText() const override { return !text_.empty(); }
    void insertText(std::string_view text) override;
    void deleteBackward() override;

    void setSecureTextEntry(bool secure) override;
    void setEnabled(bool enabled) override;
    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;
    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;
    void endTrackingWithTouch(const UITouch* touch, const UIEvent* event) override;
    void willMoveToWindow(UIWindow* window) override;

protected:
    void firstResponderWasDropped() override;

private:
    bool shows(UITextFieldViewMode mode) const;
    void finishEditing();
    // A typed change has been made: redraw, then tell the targets and observers.
    void textDidChange();
    void clearButtonTapped();
    void longPressed(UIGestureRecognizer& recognizer);
    void post(const char* name);
    void refreshOverlays();
    // The text as drawn (bullets for secure entry).
    std::string displayedText() const;
    // Draws one line of text into rect by the vertical alignment.
    void drawLine(const NSAttributedString& line, const CGRect& rect, bool showEnd);
    // The top of a line of height within rect, by the vertical alignment.
    CGFloat lineTop(const CGRect& rect, CGFloat height) const;

    std::string text_;
    NSAttributedString placeholder_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    DelegateRef<UITextFieldDelegate> delegate_;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewModeNever;
    std::shared_ptr<UIView> leftView_;
    UITextFieldViewMode leftViewMode_ = UITextFieldViewModeNever;
    std::shared_ptr<UIView> rightView_;
    UITextFieldViewMode rightViewMode_ = UITextFieldViewModeNever;
    std::shared_ptr<UIView> accessory_;
    std::shared_ptr<UIButton> clearButton_;
    std::shared_ptr<UILongPressGestureRecognizer> longPress_;
    bool editing_ = false;
};
