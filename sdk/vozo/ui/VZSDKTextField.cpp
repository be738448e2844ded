/*
 * Draws the placeholder in a chosen colour and can shut off the edit menu. Both settings are read
 * at the moment the platform asks, to draw or to judge an action, and without them the calls go on
 * to UITextField.
 */
#include "sdk/vozo/ui/VZSDKTextField.h"

#include <cmath>

#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIMenuController.h"
#include "sdk/vozo/ui/detail/VZSDKSystemVersion.h"

void VZSDKTextField::setPlaceholderColor(std::shared_ptr<UIColor> color) {
    placeholderColor_ = std::move(color);
    // The colour is read only while drawing, so a change needs a redraw to show.
    setNeedsDisplay();
}

void VZSDKTextField::drawPlaceholderInRect(const CGRect& rect) {
    if (!placeholderColor_) {
        UITextField::drawPlaceholderInRect(rect);
        return;
    }
    const TextAttributes attributes{{NSFontAttributeName, font()},
                                    {NSForegroundColorAttributeName, placeholderColor_}};
    const std::string text = placeholder();
    CGFloat y = rect.origin.y;
    if (vzsdk_systemMajorVersion() >= 7) {
        const CGFloat height =
            boundingRectWithSize(text, rect.size, NSStringDrawingUsesLineFragmentOrigin, attributes)
                .size.height;
        // Rounded up in single precision, and not added to the rectangle's y.
        y = std::ceil(static_cast<float>((rect.size.height - height) / 2));
    }
    drawInRect(text, CGRect::make(rect.origin.x, y, rect.size.width, rect.size.height), attributes);
}

bool VZSDKTextField::canPerformAction(std::string_view action, const void* sender) const {
    // The answer is false whatever the action, and the base class is not asked.
    if (forbiddenCopy_) {
        UIMenuController::sharedMenuController().setMenuVisible(false, false);
        return false;
    }
    return UITextField::canPerformAction(action, sender);
}
