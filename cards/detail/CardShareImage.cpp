/*
 * Pairs the view with a styled watermark and leaves the cropping and drawing to QVScreenShootKit.
 */
#include "cards/detail/CardShareImage.h"

#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "ui/QVScreenShootKit.h"

namespace detail {

std::shared_ptr<UIImage> CardShareImage::render(UIView& view, int64_t position) {
    const NSAttributedString mark(
        "「Vesk」APP", {{NSFontAttributeName, UIFont::fontWithName("FZQKBYSJW--GB1-0", 12)},
                        {NSForegroundColorAttributeName, UIColor::grayColor()}});
    // position is passed on unchanged, so no range check happens here.
    return QVScreenShootKit::cropImageFrom(view, mark, position);
}

}  // namespace detail
