/*
 * Builds a button from a picture and a caption held as separate views, not as the button's own
 * image and title. The factory makes the parts without placing them; setFrame places and adds
 * them, and later layout passes only place them again. Items made by the bare constructor have no
 * parts, so the placing code accepts null ones.
 */
#include "ui/QVGridPanelItem.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "ui/detail/WidgetActions.h"

QVGridPanelItem::QVGridPanelItem(const CGRect& frame) : UIButton(frame) { commonInit(); }

void QVGridPanelItem::commonInit() {
    setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    addTarget(this, &QVGridPanelItem::onTouchDown, UIControlEventTouchDown);
    // Both kinds of release are registered, so a finger lifted outside the item also restores the
    // alpha.
    addTarget(this, &QVGridPanelItem::onTouchUp,
              UIControlEventTouchUpInside | UIControlEventTouchUpOutside);
}

std::shared_ptr<QVGridPanelItem> QVGridPanelItem::initWithImage(std::shared_ptr<UIImage> image,
                                                                const std::string& title,
                                                                std::function<void()> action) {
    auto item = std::make_shared<QVGridPanelItem>();
    item->makeParts(std::move(image), title);
    // Joins the handlers from commonInit, so a release inside both restores the alpha and runs the
    // action.
    detail::addTouchUpInsideBlock(*item, std::move(action));
    return item;
}

void QVGridPanelItem::makeParts(std::shared_ptr<UIImage> image, const std::string& title) {
    mainImageView = std::make_shared<UIImageView>(std::move(image));
    mainLabel = std::make_shared<UILabel>();
    mainLabel->setText(title);
    mainLabel->setFont(UIFont::fontWithName("HelveticaNeue-Light", 12));
    mainLabel->setTextAlignment(NSTextAlignment::Center);
}

void QVGridPanelItem::setFrame(const CGRect& frame) {
    UIView::setFrame(frame);
    placeParts();
    // The picture's superview stands for both parts, as they are added together; without this test
    // each frame change would add them again.
    if (mainImageView && !mainImageView->superviewPointer()) {
        addSubview(mainImageView);
        addSubview(mainLabel);
    }
}

void QVGridPanelItem::layoutSubviews() {
    UIButton::layoutSubviews();
    placeParts();
}

void QVGridPanelItem::placeParts() {
    if (!mainImageView || !mainLabel) return;
    const CGSize size = bounds().size;
    // Centres the 70-point block of picture, gap and caption. In a 100 x 110 item y is 20, the
    // picture is at (28, 20) and the caption at y 74. Below 70 points of height y turns negative
    // and the block overhangs equally at top and bottom.
    const CGFloat y = (size.height - kImageSide - kCaptionHeight - kGap) / 2;
    mainImageView->setFrame(CGRect::make((size.width - kImageSide) / 2, y, kImageSide, kImageSide));
    mainLabel->setFrame(CGRect::make(0, y + kImageSide + kGap, size.width, kCaptionHeight));
}

void QVGridPanelItem::setItemTitleColor(std::shared_ptr<UIColor> color) {
    // Colours the separate caption; the black title colour from commonInit belongs to the button's
    // own title.
    if (mainLabel) mainLabel->setTextColor(std::move(color));
}

void QVGridPanelItem::onTouchDown() { setAlpha(0.7); }

void QVGridPanelItem::onTouchUp() { setAlpha(1.0); }
