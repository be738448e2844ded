/*
 * Builds a sheet button whose picture and caption are subviews, leaving the button's own title
 * empty. The factory registers the action, then setUpPicture creates the parts, and placeParts
 * computes their frames from the current bounds whenever the frame is set or a layout pass runs.
 */
#include "ui/QVActioinSheetImageItem.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "ui/UILabel+GetSize.h"
#include "ui/detail/WidgetActions.h"

QVActioinSheetImageItem::QVActioinSheetImageItem(const CGRect& frame) : QVActioinSheetItem(frame) {}

std::shared_ptr<QVActioinSheetImageItem> QVActioinSheetImageItem::initWithImage(
    std::shared_ptr<UIImage> image, const std::string& title, std::function<void()> action) {
    auto item = std::make_shared<QVActioinSheetImageItem>();
    detail::addTouchUpInsideBlock(*item, std::move(action));
    item->setUpPicture(std::move(image), title);
    return item;
}

void QVActioinSheetImageItem::setUpPicture(std::shared_ptr<UIImage> image,
                                           const std::string& title) {
    setUpRow(std::string(), false);
    mainImageView = std::make_shared<UIImageView>(std::move(image));
    mainImageView->setClipsToBounds(true);
    // Half the side, 25 points, turns the square picture into a circle; clipping to bounds is what
    // cuts its corners off.
    mainImageView->layer()->setCornerRadius(kImageSide / 2);
    mainLabel = std::make_shared<UILabel>();
    mainLabel->setText(title);
    mainLabel->setTextColor(UIColor::blackColor());
    mainLabel->setFont(UIFont::fontWithName("HelveticaNeue-Light", 12));
    addSubview(mainImageView);
    addSubview(mainLabel);
    placeParts();
}

void QVActioinSheetImageItem::setFrame(const CGRect& frame) {
    // The base frame must be applied first, because placeParts reads the size back from bounds().
    UIView::setFrame(frame);
    placeParts();
}

void QVActioinSheetImageItem::layoutSubviews() {
    QVActioinSheetItem::layoutSubviews();
    placeParts();
}

void QVActioinSheetImageItem::placeParts() {
    // A frame or layout pass can arrive before setUpPicture has made the parts.
    if (!mainImageView || !mainLabel) return;
    const CGSize size = bounds().size;
    mainImageView->setFrame(
        CGRect::make((size.width - kImageSide) * 0.5, kImageTop, kImageSide, kImageSide));
    // In a button 80 wide and 100 high, the picture starts at x 15, and a caption 40 wide starts
    // at x 20, y 75.
    const CGFloat captionWidth = getSigleLineWidth(*mainLabel);
    mainLabel->setFrame(CGRect::make((size.width - captionWidth) * 0.5,
                                     size.height - kCaptionBottomMargin - kCaptionHeight,
                                     captionWidth, kCaptionHeight));
}
