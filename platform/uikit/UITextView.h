#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UITextInput.h"
#include "platform/uikit/UIView.h"

class UITextView;

// Posted with the text view as object.
inline constexpr const char* UITextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* UITextViewTextDidChangeNotification =
    "UITextViewTextDidChangeNotification";
inline constexpr const char* UITextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

// What a text view asks and tells its delegate. Optional methods with defaults. Ranges
// count UTF-16 units.
class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView& /*textView*/) { return true; }
    virtual void textViewDidBeginEditing(UITextView& /*textView*/) {}
    virtual bool textViewShouldEndEditing(UITextView& /*textView*/) { return true; }
    virtual void textViewDidEndEditing(UITextView& /*textView*/) {}
    // A typed change (the return key types "\n"): text takes the place of range. False
    // keeps the text as it is.
    virtual bool textViewShouldChangeTextInRange(UITextView& /*textView*/, NSRange /*range*/,
                                                 const std::string& /*text*/) {
        return true;
    }
    virtual void textViewDidChange(UITextView& /*textView*/) {}
};

// Lines of text that wrap, editable with the keyboard (the platform's UITextView).
//
// Editing: a tap (or becomeFirstResponder) starts editing when the view is editable, in a
// window and its delegate agrees; it ends as a text field's does (UITextField.h), with the
// same order of delegate calls, notifications and keyboard.
// Typing (UIKeyInput): keys go in at the end of the text, the return key as a line break.
// Each change asks textViewShouldChangeTextInRange, then calls textViewDidChange and posts
// UITextViewTextDidChangeNotification. setText changes the text silently.
// Layout: the text wraps by words within the bounds less textContainerInset (default 8
// points at top and bottom) and a 5-point padding at each side, from the top.
// sizeThatFits answers the given width and the height the text needs there (one line's
// height when empty), insets included, rounded up.
// Drawing: the text; while editing, the caret where typing goes in (caretRect).
// Thread: main thread only.
class UITextView : public UIView, public UIKeyInput, public UITextInputTraits {
public:
    static constexpr CGFloat kLinePadding = 5;

    explicit UITextView(const CGRect& frame = CGRectZero);
    ~UITextView() override;

    const std::string& text() const { return text_; }
    virtual void setText(std::string_view text);
    // Default: the system font at 12 points.
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);
    // Default black.
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    bool isEditable() const { return editable_; }
    // Making the view read-only ends its editing.
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    UIEdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(const UIEdgeInsets& inset);
    const std::shared_ptr<UIView>& inputAccessoryView() const { return accessory_; }
    void setInputAccessoryView(std::shared_ptr<UIView> view) { accessory_ = std::move(view); }

    void setDelegate(std::weak_ptr<UITextViewDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UITextViewDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    UITextViewDelegate* delegate() const { return delegate_.get(); }

    bool isEditing() const { return editing_; }
    // Where the caret stands while the view edits: a thin bar in the tint colour after the
    // last character (where typed keys go in; at the start of the next line after a final
    // line break, at the start of an empty view by its alignment), as tall as the font.
    // Zero while the view does not edit.
    CGRect caretRect() const;

    // --- UIResponder
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesBegan(const UITouchSet& touches, const UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent* event) override;
    // --- UIKeyInput
    bool hasText() const override { return !text_.empty(); }
    void insertText(std::string_view text) override;
    void deleteBackward() override;

    void drawRect(const CGRect& rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    void willMoveToWindow(UIWindow* window) override;

protected:
    void firstResponderWasDropped() override;

private:
    TextAttributes attributes() const;
    void finishEditing();
    void replace(NSRange range, const std::string& text);
    void post(const char* name);

    std::string text_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    bool editable_ = true;
    bool selectable_ = true;
    UIEdgeInsets inset_{8, 0, 8, 0};
    std::shared_ptr<UIView> accessory_;
    DelegateRef<UITextViewDelegate> delegate_;
    bool editing_ = false;
    bool touchStarted_ = false;
};
