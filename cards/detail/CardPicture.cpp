#include "cards/detail/CardPicture.h"

#include <optional>

#include "images/UIImageView+WebCache.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIImageView.h"

namespace {

std::optional<NSURL> webPictureURL(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto url = NSURL::URLWithString(text);
    if (!url) return std::nullopt;
    const std::string scheme = NSString::lowercaseString(url->scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return url;
}

}  // namespace

namespace detail {

void CardPicture::load(const std::shared_ptr<UIImageView>& view, std::string_view picPath) {
    if (!view) return;
    if (auto url = webPictureURL(picPath))
        wi_setImageWithURL(view, url);
    else
        clear(*view);
}

void CardPicture::clear(UIImageView& view) {
    wi_cancelCurrentImageLoad(view);
    view.setImage(nullptr);
}

}  // namespace detail
