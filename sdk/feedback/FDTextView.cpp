#include "sdk/feedback/FDTextView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UILabel.h"

namespace {

// The composer's height on a one-line tool bar (44 less 8 above and below).
constexpr CGFloat kOneLineComposerHeight = 28;

// The space above and below the text: 4 points, or less when one line of the font would
// not fit the one-line composer with 4 points around it (the kit's system font has a
// taller line than the 17-point font the composer was drawn for). Rounded down to half a
// point, so that one line's content height is the one-line composer's height: a line of
// text then shows whole, and every further line grows the composer by exactly one line.
CGFloat fdVerticalTextInset(const UIFont& font) {
    const CGFloat room = (kOneLineComposerHeight - font.lineHeight()) / 2;
    return std::clamp<CGFloat>(std::floor(room * 2) / 2, 0, 4);
}

}  // namespace

FDTextView::FDTextView(const CGRect& frame) : UITextView(frame) {
    layer()->setBorderWidth(0.5);
    layer()->setBorderColor(UIColor::lightGrayColor()->CGColor());
    layer()->setCornerRadius(5);
    setFont(UIFont::systemFontOfSize(17));
    const CGFloat inset = fdVerticalTextInset(*font());
    setTextContainerInset({inset, 1, inset, -1});
    setEditable(true);
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification& n) { didChangeTextView(n); },
        UITextViewTextDidChangeNotification);
    contentSize_ = sizeThatFits({frame.size.width, 0});
}

FDTextView::~FDTextView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void FDTextView::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    placeholderLabel()->setText(placeholder);
    placeholderLabel()->setHidden(!text().empty());
}

const std::shared_ptr<UILabel>& FDTextView::placeholderLabel() {
    if (!placeholderLabel_) {
        placeholderLabel_ = std::make_shared<UILabel>(CGRect{{8, 4}, {250, 28}});
        placeholderLabel_->setClipsToBounds(false);
        placeholderLabel_->setNumberOfLines(1);
        placeholderLabel_->setFont(font());
        placeholderLabel_->setBackgroundColor(UIColor::clearColor());
        placeholderLabel_->setTextColor(UIColor::lightGrayColor());
        insertSubviewAtIndex(placeholderLabel_, 0);  // behind the text
    }
    return placeholderLabel_;
}

std::shared_ptr<UIColor> FDTextView::placeholderColor() { return placeholderLabel()->textColor(); }

void FDTextView::setPlaceholderColor(std::shared_ptr<UIColor> color) {
    placeholderLabel()->setTextColor(std::move(color));
}

void FDTextView::setText(std::string_view text) {
    UITextView::setText(text);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UITextViewTextDidChangeNotification, NotificationObject(sharedFromThis<UITextView>()));
}

void FDTextView::didChangeTextView(const NSNotification& notification) {
    if (notification.object.identity() !=
        static_cast<const void*>(static_cast<const UITextView*>(this)))
        return;
    if (!placeholder_.empty()) placeholderLabel()->setHidden(!text().empty());
    updateContentSize();
}

uint64_t FDTextView::addContentSizeObserver(ContentSizeObserver observer) {
    observers_[nextToken_] = std::move(observer);
    return nextToken_++;
}

bool FDTextView::removeContentSizeObserver(uint64_t token) { return observers_.erase(token) > 0; }

void FDTextView::layoutSubviews() {
    UITextView::layoutSubviews();
    // The placeholder's box stays inside the view, so its line is centred in what shows
    // instead of running past the bottom edge of a one-line composer.
    if (placeholderLabel_) {
        CGRect frame = placeholderLabel_->frame();
        frame.size.height =
            std::max<CGFloat>(0, std::min<CGFloat>(28, bounds().size.height - 2 * frame.origin.y));
        placeholderLabel_->setFrame(frame);
    }
    updateContentSize();
}

void FDTextView::updateContentSize() {
    const CGSize size = sizeThatFits({bounds().size.width, 0});
    if (size == contentSize_) return;
    const CGSize old = contentSize_;
    contentSize_ = size;
    auto observers = observers_;  // an observer may remove itself
    for (auto& [token, observer] : observers) observer(old, size);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        FDTextViewDidChangeContentSizeNotification,
        NotificationObject(sharedFromThis<FDTextView>()));
}
