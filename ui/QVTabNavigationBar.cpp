/*
 * Lays out a row of text tabs with an indicator under the selected one and reports taps to a
 * weakly held delegate. A tab's tag is its index, and the parts meet through it: a new tab finds
 * its left neighbour by tag, selection finds the tab to underline, and a tap reads the index back
 * from the button. Tabs are therefore added from left to right, and centring comes after the last
 * one, since it shifts the frames that exist at that moment.
 */
#include "ui/QVTabNavigationBar.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "ui/UILabel+GetSize.h"

QVTabNavigationBar::QVTabNavigationBar(const CGRect& frame) : UIView(frame) {
    // Negative tags keep the bar and the indicator out of the tab lookup, where 0 is the first
    // tab.
    setTag(kBarTag);
    setBackgroundColor(UIColor::clearColor());
    bottomRectColor_ = UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1);
    bottomRect_ = std::make_shared<UIView>(CGRect::make(0, frame.size.height - 2, 10, 2));
    bottomRect_->setBackgroundColor(bottomRectColor_);
    bottomRect_->setTag(kIndicatorTag);
    addSubview(bottomRect_);
}

void QVTabNavigationBar::addTitle(const std::string& title, double leftMargin) {
    addTitle(title, leftMargin, 4.0, UIFont::fontWithName("FZQKBYSJW--GB1-0", 17));
}

void QVTabNavigationBar::addTitle(const std::string& title, double leftMargin, double topMargin,
                                  const std::shared_ptr<UIFont>& font) {
    itemsCount_ += 1;
    auto item = std::make_shared<UIButton>();
    item->addTarget(this, &QVTabNavigationBar::onTapItem, UIControlEventTouchUpInside);
    const CGFloat grey = 74.0 / 255.0;
    item->setTitleColor(UIColor::colorWithRed(grey, grey, grey, 1), UIControlStateNormal);
    if (font) item->titleLabel()->setFont(font);
    item->setTitle(title, UIControlStateNormal);
    item->setTag(itemsCount_ - 1);
    // Measured once font and title are set, because the width comes from the label as it stands; a
    // null font leaves the label's own font in use.
    const CGFloat width = getSigleLineWidth(*item->titleLabel());
    CGFloat x = leftMargin;
    // With the previous tab at x 10 and 40 wide, a leftMargin of 20 puts this one at 70.
    if (itemsCount_ > 1) {
        if (auto previous = viewWithTag(itemsCount_ - 2))
            x = previous->frame().origin.x + previous->frame().size.width + leftMargin;
    }
    item->setFrame(CGRect::make(x, topMargin, width, frame().size.height));
    addSubview(item);
    tabItems_.push_back(item);
    // Selecting looks the tab up among the subviews, so this has to follow addSubview. The
    // delegate is not told.
    if (itemsCount_ == 1) setSelectedIndex(0, false);
}

void QVTabNavigationBar::centeredTitles() {
    if (tabItems_.empty()) return;
    const CGFloat left = tabItems_.front()->frame().origin.x;
    const CGRect last = tabItems_.back()->frame();
    const CGFloat right = last.origin.x + last.size.width;
    // On a 320-point screen a row from 20 to 180 shifts by (320 - 160) / 2 - 20 = 60, to 80 to
    // 240; calling again shifts by 0.
    const CGFloat shift = (UIScreen::mainScreen()->bounds().size.width - (right - left)) / 2 - left;
    for (const auto& item : tabItems_) item->setFrame(item->frame().offset(shift, 0));
    bottomRect_->setFrame(bottomRect_->frame().offset(shift, 0));
}

void QVTabNavigationBar::showInNavigationController(UINavigationController& controller) {
    if (const auto& bar = controller.navigationBar())
        bar->insertSubviewAtIndex(sharedFromThis<QVTabNavigationBar>(), 1);
}

void QVTabNavigationBar::setSelectedIndex(int64_t index, bool animated) {
    // Stored before the lookup, so an index without a tab is remembered while the indicator stays
    // put.
    selectedIndex_ = index;
    if (index < 0) return;
    auto item = viewWithTag(index);
    if (!item || item.get() == this) return;
    // Starting from the current frame keeps y and height as setBottomRectHeight left them.
    CGRect target = bottomRect_->frame();
    target.origin.x = item->frame().origin.x;
    target.size.width = item->frame().size.width;
    const auto indicator = bottomRect_;
    if (animated)
        UIView::animateWithDuration(0.4, 0, UIViewAnimationOptionCurveEaseOut,
                                    [indicator, target] { indicator->setFrame(target); }, {});
    else
        indicator->setFrame(target);
}

void QVTabNavigationBar::onTapItem(UIButton& item) {
    const int64_t index = item.tag();
    auto delegate = delegate_.lock();
    // The selected index changes after the delegate has been called, so inside its callbacks
    // selectedIndex() still gives the old tab. A retap the delegate takes ends here.
    if (index == selectedIndex_ && delegate && delegate->didRetapOnItemAtIndex(index)) return;
    if (delegate) delegate->didTapOnItemAtIndex(index);
    setSelectedIndex(index, true);
}

void QVTabNavigationBar::addCloseButton() {
    auto close = std::make_shared<UIButton>();
    close->setImage(UIImage::imageNamed("cross-60-gray"), UIControlStateNormal);
    close->setFrame(CGRect::make(2.5, (frame().size.height - 44) / 2, 44, 44));
    // The insets leave 44 - 2 * 13.5 = 17 points a side for the cross, while the whole 44-point
    // square takes taps.
    close->setImageEdgeInsets(UIEdgeInsets{13.5, 13.5, 13.5, 13.5});
    close->setTag(kCloseButtonTag);
    close->addTarget(this, &QVTabNavigationBar::onTapClose, UIControlEventTouchUpInside);
    addSubview(close);
}

void QVTabNavigationBar::onTapClose() {
    if (auto delegate = delegate_.lock()) delegate->QVTAB_onTapClose();
}

void QVTabNavigationBar::setBottomRectColor(std::shared_ptr<UIColor> color) {
    bottomRectColor_ = std::move(color);
    bottomRect_->setBackgroundColor(bottomRectColor_);
}

void QVTabNavigationBar::setBottomRectHeight(double height) {
    CGRect f = bottomRect_->frame();
    // Uses the old height, so it comes before the height is replaced: y 42 and height 2 become y
    // 41 for height 3, with the bottom still at 44.
    f.origin.y += f.size.height - height;
    f.size.height = height;
    bottomRectHeight_ = height;
    bottomRect_->setFrame(f);
}
