/*
 * Serves pictures by absolute URL string; a reload request skips the lookup but still stores, so
 * its fresh picture replaces the old one for later requests.
 */
#include "net/HNImageCache.h"

#include "platform/graphics/UIImage.h"

std::shared_ptr<UIImage> HNImageCache::cachedImageForRequest(const NSURLRequest& request) const {
    switch (request.cachePolicy()) {
        case NSURLRequestReloadIgnoringLocalCacheData:
        case NSURLRequestReloadIgnoringLocalAndRemoteCacheData:
            return nullptr;
        default:
            break;
    }
    // Without a URL there is no key, so this is a miss.
    if (!request.URL()) return nullptr;
    return cache_.objectForKey(request.URL()->absoluteString());
}

void HNImageCache::cacheImage(const std::shared_ptr<UIImage>& image, const NSURLRequest& request) {
    if (!image || !request.URL()) return;
    cache_.setObject(image, request.URL()->absoluteString());
}
