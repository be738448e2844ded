/*
 * Loads an image view's highlighted image from a URL through the shared image manager. The
 * overloads and older names all end in one full form, which cancels the view's earlier load,
 * starts a new one and stores the operation with the view so that it can be cancelled later. The
 * result comes back through a callback that sets the image first and then runs the caller's
 * completion.
 */
#include "images/UIImageView+HighlightedWebCache.h"
#include "images/UIView+WebCacheOperation.h"
#include "images/detail/LegacyCompletion.h"
#include "images/detail/MainThread.h"
#include "platform/uikit/UIImageView.h"

namespace {
// Starting and cancelling must use this same key. It differs from the key for the view's normal
// image, so the two kinds of load can run side by side without cancelling each other.
constexpr const char* kHighlightedImageLoadKey = "highlightedImage";

}  // namespace

void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url, WIWebImageLoadOptions options,
                                   WIWebImageDownloaderProgressBlock progress,
                                   WIWebImageCompletionBlock completed) {
    if (!view) return;
    // Runs before the URL is checked, so a call without a URL still stops the earlier load.
    wi_cancelCurrentHighlightedImageLoad(*view);
    // Without a URL the highlighted image already on the view is left as it is, and only the
    // completion learns of the error.
    if (!url) {
        if (completed)
            wi_detail::runOnMainThread([completed] {
                completed(nullptr, wi_detail::nilURLError(), WIImageCacheSourceNone, std::nullopt);
            });
        return;
    }
    // The callback holds the view weakly, so a pending load does not keep it alive.
    std::weak_ptr<UIImageView> weakView = view;
    auto operation = WIWebImageManager::sharedManager()->downloadImageWithURL(
        url, options, std::move(progress),
        [weakView, completed](std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
                              WIImageCacheSource cacheType, bool finished,
                              const std::optional<NSURL>& imageURL) {
            auto strongView = weakView.lock();
            // Once the view is gone, the caller's completion is skipped too.
            if (!strongView) return;
            // A result without an image leaves the present highlighted image in place.
            if (image) {
                strongView->setHighlightedImage(image);
                strongView->setNeedsLayout();
            }
            // A result that is not yet finished may already put its image on the view, but the
            // completion waits for the finished one.
            if (completed && finished) completed(image, error, cacheType, imageURL);
        });
    // Stored under the key so that the next load or a cancel call can find this operation.
    wi_setImageLoadOperation(*view, std::shared_ptr<WIWebImageOperation>(operation),
                             kHighlightedImageLoadKey);
}

void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url) {
    wi_setHighlightedImageWithURL(view, url, 0, nullptr, nullptr);
}

void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url, WIWebImageLoadOptions options) {
    wi_setHighlightedImageWithURL(view, url, options, nullptr, nullptr);
}

void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url,
                                   WIWebImageCompletionBlock completed) {
    wi_setHighlightedImageWithURL(view, url, 0, nullptr, std::move(completed));
}

void wi_setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                   const std::optional<NSURL>& url, WIWebImageLoadOptions options,
                                   WIWebImageCompletionBlock completed) {
    wi_setHighlightedImageWithURL(view, url, options, nullptr, std::move(completed));
}

void wi_cancelCurrentHighlightedImageLoad(UIImageView& view) {
    wi_cancelImageLoadOperationWithKey(view, kHighlightedImageLoadKey);
}

// ---- older names ----

void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url) {
    wi_setHighlightedImageWithURL(view, url, 0, nullptr, nullptr);
}

void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url, WIWebImageLoadOptions options) {
    wi_setHighlightedImageWithURL(view, url, options, nullptr, nullptr);
}

// The older completion type does not fit the full form, so withoutURL adapts it here and in the
// overloads below.
void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url,
                                WIWebImageCompletedBlock completed) {
    wi_setHighlightedImageWithURL(view, url, 0, nullptr,
                                  wi_detail::withoutURL(std::move(completed)));
}

void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url, WIWebImageLoadOptions options,
                                WIWebImageCompletedBlock completed) {
    wi_setHighlightedImageWithURL(view, url, options, nullptr,
                                  wi_detail::withoutURL(std::move(completed)));
}

void setHighlightedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                const std::optional<NSURL>& url, WIWebImageLoadOptions options,
                                WIWebImageDownloaderProgressBlock progress,
                                WIWebImageCompletedBlock completed) {
    wi_setHighlightedImageWithURL(view, url, options, std::move(progress),
                                  wi_detail::withoutURL(std::move(completed)));
}

void cancelCurrentHighlightedImageLoad(UIImageView& view) {
    wi_cancelCurrentHighlightedImageLoad(view);
}
