#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NSCache.h"
#include "platform/urlloading/NSURLRequest.h"

class UIImage;

// The in-memory picture cache of the image view and button extensions, keyed by the
// absolute string of a request's URL (headers play no part, the query does). No count
// or cost limit. A stand-in subclasses it and overrides the two lookups.
// Thread: any.
class HNImageCache {
public:
    virtual ~HNImageCache() = default;
    // nullptr without looking when the request asks to ignore local data
    // (NSURLRequestReloadIgnoringLocalCacheData, ...LocalAndRemoteCacheData).
    virtual std::shared_ptr<UIImage> cachedImageForRequest(const NSURLRequest& request) const;
    // Stores only when both are given, whatever the request's cache policy.
    virtual void cacheImage(const std::shared_ptr<UIImage>& image, const NSURLRequest& request);
    void removeAllObjects() { cache_.removeAllObjects(); }

private:
    mutable NSCache<std::string, UIImage> cache_;
};
