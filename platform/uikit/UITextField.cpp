/*
 * Implements a one-line text input that draws its own text, placeholder and caret and places a
 * clear button and optional side views around them. Typing, deleting and clearing ask the delegate
 * first, then change text_ and meet in textDidChange, which refreshes the field and reports the
 * change. Text is added and removed at its end, and the caret is drawn there. The visibility of
 * the overlays depends on text_ and editing_, and the text rectangle depends on that visibility,
 * so a change of either has to reach refreshOverlays.
 */
#include "platform/uikit/UITextField.h"

#include <algorithm>
#include <cmath>

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIMenuController.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

// Editing runs between becomeFirstResponder and finishEditing; editing_ says which side of
// it the field is on. Every way out (resign, another responder taking over, the kit
// dropping the first responder, leaving the window, destruction) goes through
// finishEditing, which is the only place that clears editing_ and puts the keyboard away.
// Callouts (delegate, targets, notifications) happen after the state they report on has
// changed, with the field held alive.

namespace {

constexpr CGFloat kClearButtonSize = 19;
constexpr CGFloat kClearButtonMargin = 6;
constexpr CGFloat kFieldCaretWidth = 2;

// A grey disc with a white cross, the clear button's picture.
std::shared_ptr<UIImage> clearImage() {
    // Drawn on the first call and then shared by all fields; it stays null if no context was
    // available at that time.
    static std::shared_ptr<UIImage> image = [] {
        const CGFloat s = kClearButtonSize;
        UIGraphics::beginImageContextWithOptions({s, s}, false, 0);
        std::shared_ptr<UIImage> made;
        if (auto c = UIGraphics::getCurrentContext()) {
            c->setGrayFillColor(0.7, 1);
            c->fillEllipseInRect(CGRect::make(0, 0, s, s));
            c->setGrayStrokeColor(1, 1);
            c->setLineWidth(1.5);
            // Each pair of points is one stroke: with s at 19, (6,6) to (13,13) and (13,6) to
            // (6,13).
            c->strokeLineSegments({{6, 6}, {s - 6, s - 6}, {s - 6, 6}, {6, s - 6}});
            made = UIGraphics::getImageFromCurrentImageContext();
        }
        UIGraphics::endImageContext();
        return made;
    }();
    return image;
}

}  // namespace

UITextField::UITextField(const CGRect& frame)
    : UIControl(frame), font_(UIFont::systemFontOfSize(17)), textColor_(UIColor::blackColor()) {
    setOpaque(false);
    // The text is placed from the bounds, so a resize has to redraw it rather than stretch the old
    // picture.
    setContentMode(UIViewContentModeRedraw);
    clearButton_ =
        std::make_shared<UIButton>(CGRect::make(0, 0, kClearButtonSize, kClearButtonSize));
    clearButton_->setImage(clearImage(), UIControlStateNormal);
    clearButton_->addTarget(this, &UITextField::clearButtonTapped, UIControlEventTouchUpInside);
    // The text starts out empty, so there is nothing to clear yet.
    clearButton_->setHidden(true);
    addSubview(clearButton_);
    longPress_ = std::make_shared<UILongPressGestureRecognizer>();
    longPress_->addTarget(this, &UITextField::longPressed);
    addGestureRecognizer(longPress_);
}

// Detaches the keyboard directly instead of calling finishEditing, which needs a shared pointer to
// the field; none can be had once the last owner is gone. The delegate, targets and observers
// therefore hear nothing from here.
UITextField::~UITextField() {
    if (editing_) {
        editing_ = false;
        UIKeyboard::detach(*this);
    }
}

// --- Content

void UITextField::setText(std::string_view text) {
    assertMainThread();
    // Setting the text from code asks no delegate and sends no change event or notification; those
    // belong to textDidChange. The overlays still need a refresh, because the clear button hides
    // when the text is empty.
    text_ = std::string(text);
    invalidateIntrinsicContentSize();
    refreshOverlays();
    setNeedsDisplay();
}

void UITextField::setPlaceholder(std::string_view placeholder) {
    // The string carries no attributes of its own; drawPlaceholderInRect supplies font, grey and
    // alignment at drawing time, so later changes of font or alignment reach it too.
    setAttributedPlaceholder(NSAttributedString(placeholder));
}

void UITextField::setAttributedPlaceholder(const NSAttributedString& placeholder) {
    placeholder_ = placeholder;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UITextField::setFont(std::shared_ptr<UIFont> font) {
    // Null brings back the constructor's font, so measuring and drawing can use font_ without a
    // check.
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(17);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UITextField::setTextColor(std::shared_ptr<UIColor> color) {
    // Null brings back black; drawTextInRect calls a method on textColor_ when the field is
    // disabled, so it must not be null.
    textColor_ = color ? std::move(color) : UIColor::blackColor();
    setNeedsDisplay();
}

void UITextField::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void UITextField::setSecureTextEntry(bool secure) {
    UITextInputTraits::setSecureTextEntry(secure);
    setNeedsDisplay();
}

void UITextField::setEnabled(bool enabled) {
    UIControl::setEnabled(enabled);
    setNeedsDisplay();
}

// --- Overlays

bool UITextField::shows(UITextFieldViewMode mode) const {
    // The answer changes with editing_, which is why becomeFirstResponder and finishEditing call
    // refreshOverlays right after changing it. A value outside the enum counts as not shown.
    switch (mode) {
        case UITextFieldViewModeNever:
            return false;
        case UITextFieldViewModeWhileEditing:
            return editing_;
        case UITextFieldViewModeUnlessEditing:
            return !editing_;
        case UITextFieldViewModeAlways:
            return true;
    }
    return false;
}

void UITextField::setClearButtonMode(UITextFieldViewMode mode) {
    clearButtonMode_ = mode;
    refreshOverlays();
}

void UITextField::setLeftView(std::shared_ptr<UIView> view) {
    // The old view is removed only while it is still a child here; if it has since been moved to
    // another parent, it stays there.
    if (leftView_ && leftView_->superviewPointer() == this) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    refreshOverlays();
}

void UITextField::setLeftViewMode(UITextFieldViewMode mode) {
    leftViewMode_ = mode;
    refreshOverlays();
}

void UITextField::setRightView(std::shared_ptr<UIView> view) {
    if (rightView_ && rightView_->superviewPointer() == this) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_) addSubview(rightView_);
    refreshOverlays();
}

void UITextField::setRightViewMode(UITextFieldViewMode mode) {
    rightViewMode_ = mode;
    refreshOverlays();
}

void UITextField::refreshOverlays() {
    // The clear button needs both a mode that shows it and some text. Layout and drawing are both
    // invalidated, since showing or hiding an overlay also moves the edges of the text.
    clearButton_->setHidden(text_.empty() || !shows(clearButtonMode_));
    if (leftView_) leftView_->setHidden(!shows(leftViewMode_));
    if (rightView_) rightView_->setHidden(!shows(rightViewMode_));
    setNeedsLayout();
    setNeedsDisplay();
}

CGRect UITextField::leftViewRectForBounds(const CGRect& bounds) const {
    if (!leftView_) return CGRectZero;
    // The view keeps its own size and is centred vertically: a 20-point-high view in a
    // 30-point-high field starts 5 points down.
    const CGSize size = leftView_->bounds().size;
    return CGRect::make(bounds.minX(), bounds.minY() + (bounds.height() - size.height) / 2,
                        size.width, size.height);
}

CGRect UITextField::rightViewRectForBounds(const CGRect& bounds) const {
    if (!rightView_) return CGRectZero;
    const CGSize size = rightView_->bounds().size;
    return CGRect::make(bounds.maxX() - size.width,
                        bounds.minY() + (bounds.height() - size.height) / 2, size.width,
                        size.height);
}

CGRect UITextField::clearButtonRectForBounds(const CGRect& bounds) const {
    // In a field 200 wide with a 30-wide right view showing, the right edge is 200 - 6 - 30 = 164,
    // so the button starts at 145; without that view it starts at 175.
    CGFloat right = bounds.maxX() - kClearButtonMargin;
    if (rightView_ && shows(rightViewMode_)) right -= rightViewRectForBounds(bounds).width();
    return CGRect::make(right - kClearButtonSize,
                        bounds.minY() + (bounds.height() - kClearButtonSize) / 2, kClearButtonSize,
                        kClearButtonSize);
}

// Only overlays that show take room. With a field 200 wide, a 20-wide left view, a 30-wide right
// view and the clear button, left is 20 and right is min(170, 145 - 6) = 139, which leaves 119
// points. The width is held at 0 or more when the overlays need more than the field has.
CGRect UITextField::textRectForBounds(const CGRect& bounds) const {
    CGFloat left = bounds.minX(), right = bounds.maxX();
    if (leftView_ && shows(leftViewMode_)) left += leftViewRectForBounds(bounds).width();
    if (rightView_ && shows(rightViewMode_)) right -= rightViewRectForBounds(bounds).width();
    if (!text_.empty() && shows(clearButtonMode_))
        right = std::min(right, clearButtonRectForBounds(bounds).minX() - kClearButtonMargin);
    return CGRect::make(left, bounds.minY(), std::max<CGFloat>(0, right - left), bounds.height());
}

// drawRect and caretRect both take this rectangle while editing, which keeps the caret in line
// with the text.
CGRect UITextField::editingRectForBounds(const CGRect& bounds) const {
    return textRectForBounds(bounds);
}

CGRect UITextField::placeholderRectForBounds(const CGRect& bounds) const {
    return textRectForBounds(bounds);
}

void UITextField::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    if (leftView_) leftView_->setFrame(leftViewRectForBounds(b));
    if (rightView_) rightView_->setFrame(rightViewRectForBounds(b));
    clearButton_->setFrame(clearButtonRectForBounds(b));
    // A side view added later would otherwise lie above the button where they overlap.
    bringSubviewToFront(clearButton_.get());
}

// --- Drawing

std::string UITextField::displayedText() const {
    if (!isSecureTextEntry()) return text_;
    std::string bullets;
    // One bullet per code point, not per byte: a precomposed "é" takes two bytes in UTF-8 but
    // gives one bullet.
    for (size_t n = NSString::toUTF32(text_).size(); n > 0; --n) bullets += "\u2022";
    return bullets;
}

// Alignments other than top and bottom are centred: a 20-point line in a 40-point rectangle starts
// 10 points down.
CGFloat UITextField::lineTop(const CGRect& rect, CGFloat height) const {
    if (contentVerticalAlignment() == UIControlContentVerticalAlignmentTop) return rect.minY();
    if (contentVerticalAlignment() == UIControlContentVerticalAlignmentBottom)
        return rect.maxY() - height;
    return rect.minY() + (rect.height() - height) / 2;
}

void UITextField::drawLine(const NSAttributedString& line, const CGRect& rect, bool showEnd) {
    auto context = UIGraphics::getCurrentContext();
    if (!context || line.length() == 0 || rect.width() <= 0) return;
    const CGSize size = ::size(line);
    const CGFloat y = lineTop(rect, size.height);
    if (showEnd && size.width > rect.width()) {
        // While editing, the end of a long text stays in sight, as where one types.
        context->saveGState();
        // The text starts left of the rectangle here: 150 points of text in a 100-point rectangle
        // at x 0 are drawn from -50, and the clip hides the first 50. Restoring the state keeps
        // the clip from affecting the caret, which is drawn afterwards.
        context->clipToRect(rect);
        drawAtPoint(line, {rect.maxX() - size.width, y});
        context->restoreGState();
        return;
    }
    drawInRect(line, CGRect::make(rect.minX(), y, rect.width(), size.height));
}

void UITextField::drawTextInRect(const CGRect& rect) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(alignment_);
    style->setLineBreakMode(NSLineBreakMode::ByTruncatingTail);
    auto color = isEnabled() ? textColor_ : textColor_->colorWithAlphaComponent(0.5);
    // Passing editing_ as showEnd switches an overlong text from tail truncation at rest to
    // showing its end while editing.
    drawLine(NSAttributedString(
                 displayedText(),
                 {{NSFontAttributeName, font_},
                  {NSForegroundColorAttributeName, color},
                  {NSParagraphStyleAttributeName, std::shared_ptr<const NSParagraphStyle>(style)}}),
             rect, editing_);
}

void UITextField::drawPlaceholderInRect(const CGRect& rect) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(alignment_);
    style->setLineBreakMode(NSLineBreakMode::ByTruncatingTail);
    TextAttributes base{
        {NSFontAttributeName, font_},
        {NSForegroundColorAttributeName, UIColor::colorWithWhite(0.7, 1)},
        {NSParagraphStyleAttributeName, std::shared_ptr<const NSParagraphStyle>(style)}};
    NSMutableAttributedString line;
    // Goes run by run so that each one is combined with the base attributes; a run without
    // attributes still gets the field's font, grey and alignment.
    placeholder_.enumerateAttributesInRange(
        NSMakeRange(0, placeholder_.length()), 0,
        [&](const TextAttributes& own, NSRange range, bool*) {
            TextAttributes merged = base;
            merged.merge(own);
            line.appendAttributedString(NSAttributedString::withCharacters(
                placeholder_.characters().substr(range.location, range.length), merged));
        });
    // A long placeholder keeps its beginning in sight even while editing.
    drawLine(line, rect, false);
}

void UITextField::drawRect(const CGRect&) {
    const CGRect b = bounds();
    if (!text_.empty()) {
        drawTextInRect(editing_ ? editingRectForBounds(b) : textRectForBounds(b));
    } else if (placeholder_.length() > 0) {
        drawPlaceholderInRect(placeholderRectForBounds(b));
    }
    // Drawn last, so the caret lies over the text; in an empty field being edited it appears
    // together with the placeholder.
    if (auto context = UIGraphics::getCurrentContext(); context && editing_) {
        context->setFillColorWithColor(tintColor()->CGColor());
        context->fillRect(caretRect());
    }
}

CGRect UITextField::caretRect() const {
    if (!editing_) return CGRectZero;
    const CGRect rect = editingRectForBounds(bounds());
    // Measures the displayed text, so a secure field places its caret after the bullets. In a
    // 100-wide rectangle at x 0, 40 points of text put x at 40 when left-aligned and at 50 + 20 =
    // 70 when centred.
    const CGFloat width =
        text_.empty() ? 0
                      : sizeWithAttributes(displayedText(), {{NSFontAttributeName, font_}}).width;
    CGFloat x = rect.minX() + width;
    if (width >= rect.width()) {
        x = rect.maxX();  // a long text shows its end while editing
    } else if (alignment_ == NSTextAlignment::Center) {
        x = rect.midX() + width / 2;
    } else if (alignment_ == NSTextAlignment::Right) {
        x = rect.maxX();
    }
    // Keeps the whole caret inside: right-aligned in a 100-wide rectangle, x goes from 100 to 98.
    // The outer max wins when the rectangle is narrower than the caret.
    x = std::max(rect.minX(), std::min(x, rect.maxX() - kFieldCaretWidth));
    // A font's descender is negative, so subtracting it adds the part below the baseline: 16 and
    // -4 give 20.
    const CGFloat height = font_->ascender() - font_->descender();
    return CGRect::make(x, lineTop(rect, font_->lineHeight()) + (font_->lineHeight() - height) / 2,
                        kFieldCaretWidth, height);
}

CGSize UITextField::intrinsicContentSize() const {
    const TextAttributes attributes{{NSFontAttributeName, font_}};
    // Takes the wider of text and placeholder, so typing a short text does not shrink the field.
    // Side views count even while their mode hides them, which keeps the width steady as editing
    // starts and ends.
    CGFloat width =
        std::max(sizeWithAttributes(displayedText(), attributes).width, ::size(placeholder_).width);
    if (leftView_) width += leftView_->bounds().size.width;
    if (rightView_) width += rightView_->bounds().size.width;
    return {std::ceil(width), std::ceil(font_->lineHeight())};
}

CGSize UITextField::sizeThatFits(CGSize) const { return intrinsicContentSize(); }

// --- Editing

bool UITextField::canBecomeFirstResponder() const { return isEnabled() && windowPointer(); }

bool UITextField::becomeFirstResponder() {
    assertMainThread();
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = sharedFromThis<UITextField>();
    // Asked before anything changes, so a refusal leaves the current first responder and its
    // keyboard as they were.
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    UIKeyboard::Handover handover;  // the input losing focus leaves the keyboard to us
    if (!UIResponder::becomeFirstResponder()) return false;
    // Set before the callouts, so that the delegate and targets already see a field that is being
    // edited.
    editing_ = true;
    refreshOverlays();
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    post(UITextFieldTextDidBeginEditingNotification);
    // A callout may have ended the editing already.
    if (editing_ && isFirstResponder()) UIKeyboard::attach(*this, accessory_);
    // Not simply true, since a callout may have resigned the field in the meantime.
    return editing_;
}

bool UITextField::resignFirstResponder() {
    assertMainThread();
    if (!isFirstResponder()) return true;
    auto keep = sharedFromThis<UITextField>();
    // A refusal keeps the field first responder and editing.
    if (auto d = delegate_.lock(); d && !d->textFieldShouldEndEditing(*this)) return false;
    if (!UIResponder::resignFirstResponder()) return false;
    finishEditing();
    return true;
}

// Focus is already gone at this point, so the delegate is told of the end but not asked for
// permission.
void UITextField::firstResponderWasDropped() { finishEditing(); }

void UITextField::willMoveToWindow(UIWindow* window) {
    UIControl::willMoveToWindow(window);
    if (window || !isFirstResponder()) return;
    // A delegate that refuses to end editing cannot keep the focus on a field that is leaving its
    // window.
    if (!resignFirstResponder()) UIResponder::clearFirstResponder();
}

void UITextField::finishEditing() {
    if (!editing_) return;
    auto keep = sharedFromThis<UITextField>();
    // Cleared before the callouts, so one that resigns the field again stops at the check above
    // and the end is reported once.
    editing_ = false;
    // The edit menu belongs to the editing that ends.
    UIMenuController& menu = UIMenuController::sharedMenuController();
    if (menu.isMenuVisible() && menu.targetView().get() == this) menu.setMenuVisible(false);
    refreshOverlays();
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    post(UITextFieldTextDidEndEditingNotification);
    // A callout may have started editing again, in which case the keyboard has to stay.
    if (!editing_) UIKeyboard::detach(*this);
}

bool UITextField::canPerformAction(std::string_view action, const void* sender) const {
    if (action == "select:" || action == "selectAll:") return !text_.empty();
    if (action == "paste:") {
        auto board = UIPasteboard::generalPasteboard();
        // Paste needs an editing field as well as a string on the pasteboard, because insertText
        // ignores text outside editing.
        return editing_ && board && board->string().has_value();
    }
    if (action == "cut:" || action == "copy:") return false;
    return UIControl::canPerformAction(action, sender);
}

void UITextField::longPressed(UIGestureRecognizer& recognizer) {
    // A long press goes on reporting states after it begins; acting on the first alone opens the
    // menu once.
    if (recognizer.state() != UIGestureRecognizerStateBegan) return;
    auto keep = sharedFromThis<UITextField>();
    // Editing has to be running before the menu shows, or paste would not be offered; if the field
    // cannot begin, no menu appears.
    if (!editing_ && !becomeFirstResponder()) return;
    UIMenuController& menu = UIMenuController::sharedMenuController();
    menu.setTargetRect(bounds(), keep);
    menu.setMenuVisible(true, true);
}

void UITextField::endTrackingWithTouch(const UITouch* touch, const UIEvent* event) {
    UIControl::endTrackingWithTouch(touch, event);
    // A touch lifted outside the bounds does not start editing, nor does a null touch.
    if (touch && !editing_ && bounds().contains(touch->locationInView(this)))
        becomeFirstResponder();
}

// --- Typing

void UITextField::insertText(std::string_view text) {
    assertMainThread();
    if (!editing_) return;
    auto keep = sharedFromThis<UITextField>();
    // A lone newline is the return key and is never added to the text; a newline within a longer
    // string is inserted like other text.
    if (text == "\n") {
        if (auto d = delegate_.lock(); d && !d->textFieldShouldReturn(*this)) return;
        // Read before the actions run, as they may change the registered targets. The
        // first-responder check comes after them, because an action may already have resigned the
        // field.
        const bool dismisses = allControlEvents() & UIControlEventEditingDidEndOnExit;
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
        if (dismisses && isFirstResponder()) resignFirstResponder();
        return;
    }
    // Copied before the delegate runs, so the text to insert does not depend on the caller's
    // storage during the callout.
    const std::string replacement(text);
    if (auto d = delegate_.lock();
        d && !d->textFieldShouldChangeCharactersInRange(
                 *this, NSMakeRange(NSString::length(text_), 0), replacement))
        return;
    text_ += replacement;
    textDidChange();
}

void UITextField::deleteBackward() {
    assertMainThread();
    if (!editing_ || text_.empty()) return;
    auto keep = sharedFromThis<UITextField>();
    // Removes a whole composed character: for "a", "e" and a combining accent the length is 3 and
    // the range is {1, 2}, so "a" remains. The empty check above keeps length - 1 from going below
    // zero.
    const NSRange last =
        NSString::rangeOfComposedCharacterAtIndex(text_, NSString::length(text_) - 1);
    if (auto d = delegate_.lock();
        d && !d->textFieldShouldChangeCharactersInRange(*this, last, std::string()))
        return;
    text_ = NSString::substringToIndex(text_, last.location);
    textDidChange();
}

// The callers hold the field alive, since a target or observer may release it during these
// callouts. refreshOverlays also requests the redraw.
void UITextField::textDidChange() {
    invalidateIntrinsicContentSize();
    refreshOverlays();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    post(UITextFieldTextDidChangeNotification);
}

void UITextField::clearButtonTapped() {
    auto keep = sharedFromThis<UITextField>();
    if (!editing_ && !becomeFirstResponder()) return;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(*this)) return;
    // Checked after the callouts, which may have emptied the text themselves; then there is no
    // change to report.
    if (text_.empty()) return;
    text_.clear();
    textDidChange();
}

// The field is the notification's object, so observers can listen to one field. It must be owned
// by a shared pointer for this to work.
void UITextField::post(const char* name) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, NotificationObject(sharedFromThis<UITextField>()));
}
