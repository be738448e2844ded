#include "ui/BarItem.h"

#include <cstdint>

#include "platform/foundation/SystemRandom.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/CALayer.h"

BarItem::BarItem(const CGRect& frame, CGPoint startPoint, CGPoint endPoint,
                 std::shared_ptr<UIColor> color, CGFloat lineWidth)
    : UIView(frame),
      startPoint_(startPoint),
      endPoint_(endPoint),
      middlePoint_{(startPoint.x + endPoint.x) * 0.5, (startPoint.y + endPoint.y) * 0.5},
      lineWidth_(lineWidth),
      color_(std::move(color)) {
    setBackgroundColor(UIColor::clearColor());
}

// The anchor moves to the middle point and the position with it, by as much as keeps the
// untransformed bar where it was: whatever transform the bar has (the first scatter
// comes before this), its drawing area stays in place.
void BarItem::setupWithFrame(const CGRect& /*rect*/) {
    CALayer& l = *layer();
    const CGSize size = l.bounds().size;
    const CGPoint oldAnchor = l.anchorPoint();
    const CGPoint anchor{size.width > 0 ? middlePoint_.x / size.width : 0.5,
                         size.height > 0 ? middlePoint_.y / size.height : 0.5};
    const CGPoint position = l.position();
    l.setAnchorPoint(anchor);
    l.setPosition({position.x + (anchor.x - oldAnchor.x) * size.width,
                   position.y + (anchor.y - oldAnchor.y) * size.height});
}

void BarItem::setHorizontalRandomness(int randomness, CGFloat dropHeight) {
    if (randomness < 1) {
        translationX_ = 0;
    } else {
        const uint32_t r = SystemRandom::arc4random() % static_cast<uint32_t>(randomness);
        translationX_ = static_cast<int32_t>(2 * r) - randomness;
    }
    setTransform(CGAffineTransform::makeTranslation(translationX_, -dropHeight));
}

void BarItem::drawRect(const CGRect& /*rect*/) {
    auto path = UIBezierPath::bezierPath();
    path->moveToPoint(startPoint_);
    path->addLineToPoint(endPoint_);
    if (auto context = UIGraphics::getCurrentContext())
        context->setStrokeColorWithColor(color_ ? color_->CGColor() : nullptr);
    path->lineWidth = lineWidth_;
    path->stroke();
}
