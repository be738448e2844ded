#pragma once

#include <memory>
#include <optional>

#include "images/UIImageView+WebCache.h"

// Image views loading their highlighted image from a URL (category
// UIImageView(HighlightedWebCache)). No placeholder and no remembered URL; otherwise as
// wi_setImageWithURL: the view's earlier highlighted load is cancelled first, the image
// is set as highlightedImage() on the main thread, the completion runs when the load has
// ended, and no URL gives WIWebImageErrorDomain -1 "Trying to load a nil url".
// Thread: main thread.
void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url, WIWebImageLoadOptions options,
                                   WIWebImageDownloaderProgressBlock progress,
                                   WIWebImageCompletionBlock completed);
void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url);
void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url, WIWebImageLoadOptions options);
void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url,
                                   WIWebImageCompletionBlock completed);
void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url, WIWebImageLoadOptions options,
                                   WIWebImageCompletionBlock completed);
void wi_cancelCurrentHighlightedImageLoad(UIImageView& view);

// ---- older names (category UIImageView(HighlightedWebCacheDeprecated)) ----
void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url);
void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url, WIWebImageLoadOptions options);
void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url,
                                WIWebImageCompletedBlock completed);
void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url, WIWebImageLoadOptions options,
                                WIWebImageCompletedBlock completed);
void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url, WIWebImageLoadOptions options,
                                WIWebImageDownloaderProgressBlock progress,
                                WIWebImageCompletedBlock completed);
void cancelCurrentHighlightedImageLoad(UIImageView& view);
