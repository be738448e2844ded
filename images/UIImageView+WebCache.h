#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "images/WIWebImageManager.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIImage.h"

class UIImageView;

// The image (or nullptr), the error (or none), where it came from, and the URL asked for.
using WIWebImageCompletionBlock =
    std::function<void(std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
                       WIImageCacheSource cacheType, const std::optional<NSURL>& imageURL)>;
// The older shape, without the URL.
using WIWebImageCompletedBlock =
    std::function<void(std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
                       WIImageCacheSource cacheType)>;

// Image views showing the image at a URL (category UIImageView(WebCache)), through
// WIWebImageManager::sharedManager().
//
// A new load into a view first cancels the view's load before it, so the earlier image
// never replaces the new one (the reused-cell case). The view is held weakly: a view
// that goes away is skipped. Results are applied on the main thread; a memory-cache hit
// is shown before the call returns.
// Thread: main thread.

// Loads url into view->image(). Steps: cancel the view's running load; remember url;
// show the placeholder at once (nullptr clears the image) unless options hold
// WIWebImageLoadDelayPlaceholder; load. Each image reported is shown (partial images of
// progressive loads too) and the view is marked for layout; a load that ends without an
// image shows the placeholder when it was delayed. The completion runs once the load has
// ended (not for partial images, never for a cancelled load). Without a URL the
// completion gets WIWebImageErrorDomain -1 "Trying to load a nil url".
void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                        WIWebImageDownloaderProgressBlock progress,
                        WIWebImageCompletionBlock completed);
// Shorter forms: what they lack is nullptr or 0.
void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url);
void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder);
void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options);
void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        WIWebImageCompletionBlock completed);
void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder, WIWebImageCompletionBlock completed);
void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                        WIWebImageCompletionBlock completed);

// wi_setImageWithURL with the image already cached for url (memory, else disk, read on
// the calling thread) as placeholder, or the given placeholder when there is none.
void wi_setImageWithPreviousCachedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                               const std::optional<NSURL>& url,
                                               std::shared_ptr<UIImage> placeholder,
                                               WIWebImageLoadOptions options,
                                               WIWebImageDownloaderProgressBlock progress,
                                               WIWebImageCompletionBlock completed);

// The URL of the view's last load, or nullopt when it had none.
std::optional<NSURL> wi_imageURL(const UIImageView& view);

// Loads each URL (options 0) and adds each image to view->animationImages() as its load
// ends, restarting the animation: frames appear in the order the loads end, and a load
// that fails adds nothing. Cancels the view's earlier frame loads first.
void wi_setAnimationImagesWithURLs(const std::shared_ptr<UIImageView>& view,
                                   const std::vector<NSURL>& urls);

void wi_cancelCurrentImageLoad(UIImageView& view);
void wi_cancelCurrentAnimationImagesLoad(UIImageView& view);

// ---- older names (category UIImageView(WebCacheDeprecated)) ----
std::optional<NSURL> imageURL(const UIImageView& view);
void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url);
void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder);
void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options);
void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     WIWebImageCompletedBlock completed);
void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder, WIWebImageCompletedBlock completed);
void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                     WIWebImageCompletedBlock completed);
void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                     WIWebImageDownloaderProgressBlock progress,
                     WIWebImageCompletedBlock completed);
void cancelCurrentArrayLoad(UIImageView& view);
void cancelCurrentImageLoad(UIImageView& view);
void setAnimationImagesWithURLs(const std::shared_ptr<UIImageView>& view,
                                const std::vector<NSURL>& urls);
