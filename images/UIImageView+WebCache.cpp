/*
 * Loads an image view's picture, or a set of animation frames, from URLs through the shared image
 * manager. The overloads and older names for a single picture lead to one full form, which cancels
 * the earlier load, records the URL on the view, shows the placeholder and starts the download.
 * Operations are kept with the view under a key for each kind of load, so a new picture does not
 * disturb the animation frames. Manager callbacks hold the view weakly and do nothing once it is
 * gone.
 */
#include "images/UIImageView+WebCache.h"
#include "images/UIView+WebCacheOperation.h"
#include "images/detail/LegacyCompletion.h"
#include "images/detail/MainThread.h"
#include "platform/uikit/UIImageView.h"

namespace {
// Each key must be the same where a load is stored and where it is cancelled. Two separate keys
// let a view load its picture and its animation frames independently.
constexpr const char* kImageLoadKey = "UIImageViewImageLoad";
constexpr const char* kAnimationImagesKey = "UIImageViewAnimationImages";
const char kImageURLKey = 0;  // its address keys the URL in the view's side table

}  // namespace

void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                        WIWebImageDownloaderProgressBlock progress,
                        WIWebImageCompletionBlock completed) {
    if (!view) return;
    // The old load goes first, before the URL and placeholder change, so that its late result does
    // not replace what this call sets up.
    wi_cancelCurrentImageLoad(*view);
    // Written even without a URL: the empty value replaces the earlier one, and wi_imageURL then
    // returns nothing rather than the address of the previous picture.
    view->setAssociatedObject(&kImageURLKey, url ? std::any(*url) : std::any());
    std::weak_ptr<UIImageView> weakView = view;
    // The placeholder is set before the download is requested, so that it does not follow a loaded
    // image. A null placeholder is passed on as well, which clears the picture of the previous
    // load.
    if (!(options & WIWebImageLoadDelayPlaceholder)) {
        wi_detail::runOnMainThread([weakView, placeholder] {
            if (auto strongView = weakView.lock()) strongView->setImage(placeholder);
        });
    }
    // The placeholder has been dealt with by now, so a call without a URL still replaces the
    // picture unless the delay option is set.
    if (!url) {
        if (completed)
            wi_detail::runOnMainThread([completed] {
                completed(nullptr, wi_detail::nilURLError(), WIImageCacheSourceNone, std::nullopt);
            });
        return;
    }
    // The manager reports on the main thread.
    auto operation = WIWebImageManager::sharedManager()->downloadImageWithURL(
        url, options, std::move(progress),
        [weakView, placeholder, options, completed](
            std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
            WIImageCacheSource cacheType, bool finished, const std::optional<NSURL>& imageURL) {
            auto strongView = weakView.lock();
            // Returning here also skips the caller's completion, which therefore cannot count on
            // running if the view is destroyed during the load.
            if (!strongView) return;
            if (image) {
                strongView->setImage(image);
                strongView->setNeedsLayout();
            } else if (options & WIWebImageLoadDelayPlaceholder) {
                // With the delay option the placeholder was held back above, and it appears only
                // now that the load has brought no image. Without that option it is on the view
                // already, so nothing needs to change.
                strongView->setImage(placeholder);
                strongView->setNeedsLayout();
            }
            // The view is updated first, so the completion finds the new image in place. Results
            // that are not finished update the view but do not reach the completion.
            if (completed && finished) completed(image, error, cacheType, imageURL);
        });
    // Keeps the operation where wi_cancelCurrentImageLoad looks for it. The next call for this
    // view relies on that to stop this load.
    wi_setImageLoadOperation(*view, std::shared_ptr<WIWebImageOperation>(operation), kImageLoadKey);
}

// The shorter forms fill what they lack with a null placeholder, options 0 and null callbacks. The
// full form tests the completion before each use, so null is a valid value for it.
void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url) {
    wi_setImageWithURL(view, url, nullptr, 0, nullptr, nullptr);
}

void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder) {
    wi_setImageWithURL(view, url, std::move(placeholder), 0, nullptr, nullptr);
}

void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options) {
    wi_setImageWithURL(view, url, std::move(placeholder), options, nullptr, nullptr);
}

void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        WIWebImageCompletionBlock completed) {
    wi_setImageWithURL(view, url, nullptr, 0, nullptr, std::move(completed));
}

void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder, WIWebImageCompletionBlock completed) {
    wi_setImageWithURL(view, url, std::move(placeholder), 0, nullptr, std::move(completed));
}

void wi_setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                        std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                        WIWebImageCompletionBlock completed) {
    wi_setImageWithURL(view, url, std::move(placeholder), options, nullptr, std::move(completed));
}

void wi_setImageWithPreviousCachedImageWithURL(const std::shared_ptr<UIImageView>& view,
                                               const std::optional<NSURL>& url,
                                               std::shared_ptr<UIImage> placeholder,
                                               WIWebImageLoadOptions options,
                                               WIWebImageDownloaderProgressBlock progress,
                                               WIWebImageCompletionBlock completed) {
    // The disk cache is asked directly on the calling thread, before the load starts, so the
    // lookup delays the caller by the time it takes.
    auto manager = WIWebImageManager::sharedManager();
    std::shared_ptr<UIImage> cached;
    if (url)
        cached = manager->imageCache()->imageFromDiskCacheForKey(manager->cacheKeyForURL(*url));
    // A cached image takes the place of the caller's placeholder, and the normal load still
    // follows and may replace it. With the delay option it is shown only if that load brings no
    // image.
    wi_setImageWithURL(view, url, cached ? cached : std::move(placeholder), options,
                       std::move(progress), std::move(completed));
}

std::optional<NSURL> wi_imageURL(const UIImageView& view) {
    const std::any* value = view.associatedObject(&kImageURLKey);
    // The pointer form of any_cast gives null instead of throwing when the stored value is empty,
    // which is the state left by a load without a URL. Both that case and a view that was never
    // given a URL end as nullopt.
    const NSURL* url = value ? std::any_cast<NSURL>(value) : nullptr;
    return url ? std::optional<NSURL>(*url) : std::nullopt;
}

void wi_setAnimationImagesWithURLs(const std::shared_ptr<UIImageView>& view,
                                   const std::vector<NSURL>& urls) {
    if (!view) return;
    // Stops the earlier set of frame loads but does not touch frames already on the view. New
    // frames are added to those.
    wi_cancelCurrentAnimationImagesLoad(*view);
    std::weak_ptr<UIImageView> weakView = view;
    std::vector<std::shared_ptr<WIWebImageOperation>> operations;
    operations.reserve(urls.size());
    auto manager = WIWebImageManager::sharedManager();
    for (const NSURL& url : urls) {
        operations.push_back(manager->downloadImageWithURL(
            url, 0, nullptr,
            [weakView](std::shared_ptr<UIImage> image, const std::optional<NSError>&,
                       WIImageCacheSource, bool, const std::optional<NSURL>&) {
                // Each URL reports separately through this callback, so the animation grows one
                // frame at a time and starts with the first result instead of waiting for the
                // whole set.
                auto strongView = weakView.lock();
                if (!strongView) return;
                // The animation is halted while its frame list is exchanged.
                strongView->stopAnimating();
                if (image) {
                    // The list is read afresh for each result and the new frame goes on its end,
                    // so frames stand in the order in which their loads report.
                    std::vector<std::shared_ptr<UIImage>> frames = strongView->animationImages();
                    frames.push_back(std::move(image));
                    strongView->setAnimationImages(std::move(frames));
                    strongView->setNeedsLayout();
                }
                // Outside the image check because the stop above is too: a failed frame must not
                // leave the others standing still.
                strongView->startAnimating();
            }));
    }
    // The whole set is stored under one key, so a single cancel covers all of its loads.
    wi_setImageLoadOperation(*view, std::move(operations), kAnimationImagesKey);
}

void wi_cancelCurrentImageLoad(UIImageView& view) {
    wi_cancelImageLoadOperationWithKey(view, kImageLoadKey);
}

void wi_cancelCurrentAnimationImagesLoad(UIImageView& view) {
    wi_cancelImageLoadOperationWithKey(view, kAnimationImagesKey);
}

// ---- older names ----

std::optional<NSURL> imageURL(const UIImageView& view) { return wi_imageURL(view); }

void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url) {
    wi_setImageWithURL(view, url, nullptr, 0, nullptr, nullptr);
}

void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder) {
    wi_setImageWithURL(view, url, std::move(placeholder), 0, nullptr, nullptr);
}

void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options) {
    wi_setImageWithURL(view, url, std::move(placeholder), options, nullptr, nullptr);
}

// Older completions go through withoutURL, which turns them into the type the full form expects.
// The other arguments are passed on as they are.
void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     WIWebImageCompletedBlock completed) {
    wi_setImageWithURL(view, url, nullptr, 0, nullptr, wi_detail::withoutURL(std::move(completed)));
}

void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder, WIWebImageCompletedBlock completed) {
    wi_setImageWithURL(view, url, std::move(placeholder), 0, nullptr,
                       wi_detail::withoutURL(std::move(completed)));
}

void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                     WIWebImageCompletedBlock completed) {
    wi_setImageWithURL(view, url, std::move(placeholder), options, nullptr,
                       wi_detail::withoutURL(std::move(completed)));
}

void setImageWithURL(const std::shared_ptr<UIImageView>& view, const std::optional<NSURL>& url,
                     std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                     WIWebImageDownloaderProgressBlock progress,
                     WIWebImageCompletedBlock completed) {
    wi_setImageWithURL(view, url, std::move(placeholder), options, std::move(progress),
                       wi_detail::withoutURL(std::move(completed)));
}

// Here the array means the animation frames; the load of the single picture is cancelled
// separately below.
void cancelCurrentArrayLoad(UIImageView& view) { wi_cancelCurrentAnimationImagesLoad(view); }

void cancelCurrentImageLoad(UIImageView& view) { wi_cancelCurrentImageLoad(view); }

void setAnimationImagesWithURLs(const std::shared_ptr<UIImageView>& view,
                                const std::vector<NSURL>& urls) {
    wi_setAnimationImagesWithURLs(view, urls);
}
