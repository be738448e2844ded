/*
 * Draws as an ordinary label or lays the attributed text out in the bounds itself, with a second
 * layout when the first one shows that the end is cut off.
 */
#include "cards/QVHorizontalTextLabel.h"

#include "cards/detail/TextEndFade.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFrame.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/UIGraphics.h"

void QVHorizontalTextLabel::drawRect(const CGRect& rect) {
    if (!shouldTrunctEnd_) {
        UILabel::drawRect(rect);
        return;
    }
    const NSAttributedString& text = attributedText();
    if (text.length() == 0) return;
    auto context = UIGraphics::getCurrentContext();
    if (!context) return;

    const CGRect b = bounds();
    context->saveGState();
    // The text engine measures y upwards, so the flip puts the first line at the top.
    context->translateCTM(0, b.size.height);
    context->scaleCTM(1, -1);
    context->setTextMatrix(CGAffineTransform());
    auto path = CGPath::createWithRect(b);
    auto frame =
        CTFramesetter::createWithAttributedString(text)->createFrame(NSMakeRange(0, 0), path);
    const NSUInteger visible = frame->getVisibleStringRange().length;
    if (visible >= text.length() || visible < kMinimumVisibleForFade) {
        frame->draw(*context);
    } else {
        // The fade goes into a copy, leaving the label's text as it was, and needs a new frame
        // because the first was made from the unfaded text.
        NSMutableAttributedString faded(text);
        detail::TextEndFade::apply(faded, visible);
        CTFramesetter::createWithAttributedString(faded)
            ->createFrame(NSMakeRange(0, 0), path)
            ->draw(*context);
    }
    context->restoreGState();
}
