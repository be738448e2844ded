/*
 * Measures the text itself, not the label, so the label's frame and line limit play no part.
 */
#include "platform/graphics/NSStringDrawing.h"
#include "platform/uikit/UILabel.h"
#include "ui/UILabel+GetSize.h"
#include "ui/detail/SystemVersion.h"

CGFloat getSigleLineWidth(const UILabel& label) {
    if (detail::SystemVersion::decimal() < 7.0) return 0;
    return sizeWithAttributes(label.text(), {{NSFontAttributeName, label.font()}}).width;
}
