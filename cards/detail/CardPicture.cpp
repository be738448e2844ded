/*
 * Loads a web picture into an image view, or empties the view when the text gives no address.
 */
#include "cards/detail/CardPicture.h"

#include "app/WebAddress.h"
#include "images/UIImageView+WebCache.h"
#include "platform/uikit/UIImageView.h"

namespace detail {

void CardPicture::load(const std::shared_ptr<UIImageView>& view, std::string_view picPath) {
    if (!view) return;
    if (auto url = webAddressFromText(picPath))
        wi_setImageWithURL(view, url);
    else
        clear(*view);
}

void CardPicture::clear(UIImageView& view) {
    // Cancelled first, so that a running load cannot put its picture into the emptied view.
    wi_cancelCurrentImageLoad(view);
    view.setImage(nullptr);
}

}  // namespace detail
