/*
 * Shows wrapped, styled text in a view and lets the user type at its end. Drawing, caret placement
 * and measuring share one attribute set and the same inset and line padding, so they must change
 * together. A tap leads to becomeFirstResponder, which asks the delegate before it takes focus and
 * attaches the keyboard. Typed keys then reach replace, where the delegate may refuse a change
 * before the text is rebuilt and observers are told. Callouts can run arbitrary code, so editing_
 * is checked again after them.
 */
#include "platform/uikit/UITextView.h"

#include <cmath>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

// Editing runs between becomeFirstResponder and finishEditing, as in UITextField.cpp: every
// way out goes through finishEditing, the only place that clears editing_ and puts the
// keyboard away; callouts come after the state they report on has changed.

namespace {

constexpr CGFloat kTextViewCaretWidth = 2;

bool isTextViewLineBreak(char c) { return c == '\n' || c == '\r'; }

}  // namespace

UITextView::UITextView(const CGRect& frame)
    : UIView(frame), font_(UIFont::systemFontOfSize(12)), textColor_(UIColor::blackColor()) {
    // Line wrapping depends on the width, so a new size needs a fresh drawing rather than a
    // stretched one.
    setContentMode(UIViewContentModeRedraw);
    setBackgroundColor(UIColor::whiteColor());
    // drawRect sets no height limit on the text, so a long text runs past the bottom edge.
    setClipsToBounds(true);
}

// finishEditing needs a shared reference to the view, which can't be taken during destruction. The
// keyboard is therefore detached directly, and neither the delegate nor observers hear of an end.
UITextView::~UITextView() {
    if (editing_) {
        editing_ = false;
        UIKeyboard::detach(*this);
    }
}

// --- Content

void UITextView::setText(std::string_view text) {
    assertMainThread();
    text_ = std::string(text);
    setNeedsDisplay();
}

void UITextView::setFont(std::shared_ptr<UIFont> font) {
    // Null restores the default, so font_ stays non-null; caretRect and sizeThatFits dereference
    // it unchecked.
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(12);
    setNeedsDisplay();
}

void UITextView::setTextColor(std::shared_ptr<UIColor> color) {
    textColor_ = color ? std::move(color) : UIColor::blackColor();
    setNeedsDisplay();
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void UITextView::setTextContainerInset(const UIEdgeInsets& inset) {
    inset_ = inset;
    setNeedsDisplay();
}

void UITextView::setEditable(bool editable) {
    editable_ = editable;
    // The delegate may refuse to resign; focus is then cleared anyway. editable_ is already false
    // here, so a callout can't start editing again.
    if (!editable && isFirstResponder() && !resignFirstResponder())
        UIResponder::clearFirstResponder();
}

TextAttributes UITextView::attributes() const {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(alignment_);
    return {{NSFontAttributeName, font_},
            {NSForegroundColorAttributeName, textColor_},
            {NSParagraphStyleAttributeName, std::shared_ptr<const NSParagraphStyle>(style)}};
}

// --- Drawing and size

void UITextView::drawRect(const CGRect&) {
    const CGRect area = inset_.insetRect(bounds());
    const CGRect lines = CGRect::make(area.minX() + kLinePadding, area.minY(),
                                      area.width() - 2 * kLinePadding, 0);  // height: any
    if (!text_.empty() && lines.size.width > 0) drawInRect(text_, lines, attributes());
    if (auto context = UIGraphics::getCurrentContext(); context && editing_) {
        context->setFillColorWithColor(tintColor()->CGColor());
        context->fillRect(caretRect());
    }
}

CGRect UITextView::caretRect() const {
    if (!editing_) return CGRectZero;
    const CGRect area = inset_.insetRect(bounds());
    const CGFloat left = area.minX() + kLinePadding;
    const CGFloat width = std::max<CGFloat>(0, area.width() - 2 * kLinePadding);
    // Where a line without text starts, by the alignment.
    CGFloat x = left;
    // Other alignments keep the left edge.
    if (alignment_ == NSTextAlignment::Center) x = left + width / 2;
    if (alignment_ == NSTextAlignment::Right) x = left + width;
    CGFloat top = area.minY();
    if (!text_.empty() && width > 0) {
        // The text laid out as drawn, in a frame tall enough for all of it (y up from its
        // bottom): the caret follows the last line, or starts the next after a line break.
        constexpr CGFloat kTall = 1e6;
        // A range of length 0 at position 0 means the whole text, as in Core Text.
        auto frame =
            CTFramesetter::createWithAttributedString(NSAttributedString(text_, attributes()))
                ->createFrame(NSMakeRange(0, 0),
                              CGPath::createWithRect(CGRect::make(0, 0, width, kTall)));
        if (!frame->getLines().empty()) {
            const CTLine& last = *frame->getLines().back();
            const CGPoint origin = frame->lineOrigins().back();
            CGFloat ascent = 0, descent = 0, leading = 0;
            const double lineWidth = last.getTypographicBounds(&ascent, &descent, &leading);
            // Turns the frame's upward y into the view's downward y. With area.minY() 8 and
            // origin.y 999988, the baseline is 8 + 12 = 20.
            const CGFloat baseline = area.minY() + (kTall - origin.y);
            if (isTextViewLineBreak(text_.back())) {
                // The last laid-out line is the one the break ends, so the caret goes one line
                // below it and keeps the x chosen by alignment.
                top = baseline + descent + leading;
            } else {
                // origin.x already holds the alignment's shift, so it is added to left, not to the
                // aligned x.
                x = left + origin.x + lineWidth;
                top = baseline - ascent;
            }
        }
    }
    // Keeps the whole bar inside the text column: with left 5 and width 100, x is at most 103. If
    // the column is narrower than the caret, left wins.
    x = std::max(left, std::min(x, left + width - kTextViewCaretWidth));
    // UIKit descenders are negative, so subtracting adds: 11 - (-3) gives 14.
    return CGRect::make(x, top, kTextViewCaretWidth, font_->ascender() - font_->descender());
}

// Returns the offered width unchanged and fits only the height. Empty text, or a width used up by
// insets and padding, still gets one line.
CGSize UITextView::sizeThatFits(CGSize size) const {
    const CGFloat width = size.width - inset_.left - inset_.right - 2 * kLinePadding;
    CGFloat height = font_->lineHeight();
    if (!text_.empty() && width > 0) {
        height = boundingRectWithSize(text_, {width, 0}, NSStringDrawingUsesLineFragmentOrigin,
                                      attributes())
                     .size.height;
        // A final line break starts a line of its own, where the caret then stands.
        if (text_.back() == '\n') height += font_->lineHeight();
    }
    // The tiny subtraction absorbs rounding error, so 30.0000000001 gives 30, not 31.
    return {size.width, std::ceil(height + inset_.top + inset_.bottom - 1e-9)};
}

// --- Editing

bool UITextView::canBecomeFirstResponder() const { return editable_ && windowPointer(); }

bool UITextView::becomeFirstResponder() {
    assertMainThread();
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds the view alive in case a callout drops its last other owner.
    auto keep = sharedFromThis<UITextView>();
    if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
    UIKeyboard::Handover handover;  // the input losing focus leaves the keyboard to us
    if (!UIResponder::becomeFirstResponder()) return false;
    editing_ = true;
    setNeedsDisplay();  // the caret
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
    post(UITextViewTextDidBeginEditingNotification);
    // The delegate or an observer may have ended editing just now; attaching then would raise a
    // keyboard for a view that no longer edits. The result is false in that case.
    if (editing_ && isFirstResponder()) UIKeyboard::attach(*this, accessory_);
    return editing_;
}

bool UITextView::resignFirstResponder() {
    assertMainThread();
    if (!isFirstResponder()) return true;
    auto keep = sharedFromThis<UITextView>();
    if (auto d = delegate_.lock(); d && !d->textViewShouldEndEditing(*this)) return false;
    if (!UIResponder::resignFirstResponder()) return false;
    finishEditing();
    return true;
}

void UITextView::firstResponderWasDropped() { finishEditing(); }

void UITextView::willMoveToWindow(UIWindow* window) {
    UIView::willMoveToWindow(window);
    // Only leaving for no window ends editing here.
    if (window || !isFirstResponder()) return;
    if (!resignFirstResponder()) UIResponder::clearFirstResponder();
}

void UITextView::finishEditing() {
    // Lets several paths call this while each editing session reports its end once.
    if (!editing_) return;
    auto keep = sharedFromThis<UITextView>();
    editing_ = false;
    setNeedsDisplay();  // the caret goes
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
    post(UITextViewTextDidEndEditingNotification);
    // A callout may have started editing again, and the keyboard then belongs to that new session.
    if (!editing_) UIKeyboard::detach(*this);
}

void UITextView::touchesBegan(const UITouchSet&, const UIEvent*) { touchStarted_ = true; }

void UITextView::touchesEnded(const UITouchSet& touches, const UIEvent*) {
    if (!touchStarted_) return;
    touchStarted_ = false;
    // Only a touch lifted inside the bounds counts as a tap.
    if (!touches.empty() && !editing_ && bounds().contains(touches.front()->locationInView(this)))
        becomeFirstResponder();
}

// --- Typing

void UITextView::insertText(std::string_view text) {
    if (!editing_) return;
    replace(NSMakeRange(NSString::length(text_), 0), std::string(text));
}

void UITextView::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    // Removes a whole composed character, not one UTF-16 unit: for "a😀", length 3, index 2 gives
    // the range {1, 2} and leaves "a".
    replace(NSString::rangeOfComposedCharacterAtIndex(text_, NSString::length(text_) - 1), {});
}

void UITextView::replace(NSRange range, const std::string& text) {
    assertMainThread();
    auto keep = sharedFromThis<UITextView>();
    if (auto d = delegate_.lock(); d && !d->textViewShouldChangeTextInRange(*this, range, text))
        return;
    // Joins what lies before and after the range around the new text: "abc" with {2, 1} and ""
    // becomes "ab".
    text_ = NSString::substringToIndex(text_, range.location) + text +
            NSString::substringFromIndex(text_, range.location + range.length);
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidChange(*this);
    post(UITextViewTextDidChangeNotification);
}

// The view must be owned by a shared pointer, since the notification carries one as its object.
void UITextView::post(const char* name) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, NotificationObject(sharedFromThis<UITextView>()));
}
