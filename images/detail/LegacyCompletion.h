#pragma once

#include "images/UIImageView+WebCache.h"

namespace wi_detail {
// A completion of the current shape that calls the older one (without the URL); nullptr
// for none.
inline WIWebImageCompletionBlock withoutURL(WIWebImageCompletedBlock completed) {
    if (!completed) return nullptr;
    return [completed = std::move(completed)](
               std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
               WIImageCacheSource cacheType,
               const std::optional<NSURL>&) { completed(std::move(image), error, cacheType); };
}
}  // namespace wi_detail
