#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIImageView.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"

class HNHTTPRequestOperation;
class HNHTTPResponseSerializer;
class HNImageCache;
class NSOperationQueue;
class UIImage;

// Image views that load a picture from a URL through an HTTP request operation with an
// image response serializer, looking in a memory cache (keyed by the absolute URL) first.
// A newer load for a view cancels the older one; a finished load whose view has since
// asked for another URL (or was cancelled) changes nothing in the view, though its image
// is still cached. Views are held weakly: a view gone before its load ends gets nothing
// and nothing is cached.
//
// The names carry this layer's prefix so that they stand beside the web image loader's
// image-view operations of the same platform names (images/UIImageView+WebCache.h),
// which stay the ones in force for setImageWithURL.
//
// Thread: main thread only; the completion blocks run on the main queue.

using HNImageViewSuccessBlock =
    std::function<void(const std::optional<NSURLRequest>& request,
                       const std::shared_ptr<const NSHTTPURLResponse>& response,
                       const std::shared_ptr<UIImage>& image)>;
using HNImageViewFailureBlock = std::function<void(
    const std::optional<NSURLRequest>& request,
    const std::shared_ptr<const NSHTTPURLResponse>& response, const NSError& error)>;

// The cache set for exactly this view class (a subclass does not inherit it), else the
// default one, which empties itself on every memory warning.
std::shared_ptr<HNImageCache> hn_sharedImageCache(std::type_index viewClass = typeid(UIImageView));
void hn_setSharedImageCache(std::shared_ptr<HNImageCache> cache,
                            std::type_index viewClass = typeid(UIImageView));

// The view's own serializer, else the one shared by all image views.
std::shared_ptr<HNHTTPResponseSerializer> hn_imageResponseSerializer(const UIImageView& view);
void hn_setImageResponseSerializer(const UIImageView& view,
                                   std::shared_ptr<HNHTTPResponseSerializer> serializer);

// Loads the URL with "Accept: image/*", showing the placeholder (when given) meanwhile.
void hn_setImageWithURL(const std::shared_ptr<UIImageView>& view, const NSURL& url,
                        std::shared_ptr<UIImage> placeholderImage = nullptr);
// A cached image is set at once (or handed to success with no request and response);
// otherwise the placeholder shows (the previous image stays without one) and the request
// runs. Without a success block the view's image is set to what loaded (when any).
void hn_setImageWithURLRequest(const std::shared_ptr<UIImageView>& view,
                               const NSURLRequest& request,
                               std::shared_ptr<UIImage> placeholderImage,
                               HNImageViewSuccessBlock success, HNImageViewFailureBlock failure);
// Cancels the view's current load and forgets it.
void hn_cancelImageRequestOperation(const UIImageView& view);

// The view's current load, or nullptr.
std::shared_ptr<HNHTTPRequestOperation> hn_imageRequestOperation(const UIImageView& view);
void hn_setImageRequestOperation(const UIImageView& view,
                                 std::shared_ptr<HNHTTPRequestOperation> operation);
// The queue every image view's loads run on.
std::shared_ptr<NSOperationQueue> hn_sharedImageViewRequestOperationQueue();
