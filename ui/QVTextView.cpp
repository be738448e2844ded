/*
 * Keeps a hint label and the view's own height in step with the text. Typing arrives through the
 * change notification and setText calls the same handler directly, so both paths end in
 * textViewTextDidChanged, which toggles the hint, measures the content and resizes the frame
 * before the height delegate hears of it.
 */
#include "ui/QVTextView.h"

#include <limits>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UILabel.h"
#include "ui/NSString+SizeWithFont.h"
#include "ui/UITextView+Size.h"

QVTextView::QVTextView(const CGRect& frame) : UITextView(frame) {
    hintLabel_ = std::make_shared<UILabel>(CGRect::make(4, 8, 80, 20));
    addSubview(hintLabel_);
    ResponderRef<QVTextView> self(this);
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [self](const NSNotification& notification) {
            if (QVTextView* view = self.get()) view->textViewTextDidChanged(&notification);
        },
        UITextViewTextDidChangeNotification);
}

QVTextView::~QVTextView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void QVTextView::setText(std::string_view text) {
    UITextView::setText(text);
    textViewTextDidChanged(nullptr);
}

void QVTextView::setHintText(const std::string& hint) {
    hintLabel_->setText(hint);
    const CGRect frame = hintLabel_->frame();
    // The width is left unbounded so that the hint is measured without wrapping; the label's
    // height stays fixed.
    const CGSize size = qvSizeWithFont(
        hint, hintLabel_->font(), CGSize{std::numeric_limits<CGFloat>::max(), frame.size.height});
    hintLabel_->setFrame(
        CGRect::make(frame.origin.x, frame.origin.y, size.width, frame.size.height));
}

void QVTextView::textViewTextDidChanged(const NSNotification*) {
    hintLabel_->setHidden(!text().empty());
    const CGRect frame = this->frame();
    const CGFloat needed = getContentHeight(*this);
    if (needed == frame.size.height) return;
    const CGFloat change = needed - frame.size.height;
    // The limit holds back growth only, so shrinking skips the count. With maxLines_ 3, the text
    // "a\nb\nc\nd" starts at 1, meets three breaks and gives 4, and the frame stays as it is.
    if (change > 0 && maxLines_ >= 1) {
        int64_t lines = 1;
        for (char c : text())
            if (c == '\n') ++lines;
        if (lines > maxLines_) return;
    }
    setFrame(CGRect::make(frame.origin.x, frame.origin.y, frame.size.width, needed));
    if (auto delegate = heightDelegate_.lock()) delegate->onHeightChanged(change);
}
