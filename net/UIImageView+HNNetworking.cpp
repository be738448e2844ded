/*
 * Loads an image view's image from a URL, tracking one operation per view. A new load cancels the
 * tracked one, tries the cache for the view's class, shows the placeholder, then tracks and queues
 * a fresh operation. On completion the slot is consulted again: a result reaches the view or the
 * caller's blocks only if the tracked operation asks for the same URL. Classes without a cache of
 * their own share a default one that is emptied on memory warnings.
 */
#include <map>
#include <mutex>

#include "net/HNHTTPRequestOperation.h"
#include "net/HNImageCache.h"
#include "net/UIImageView+HNNetworking.h"
#include "net/detail/HNViewSlots.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"

namespace {

// A null operation means no load is tracked; a null serializer means the shared default applies.
struct ImageViewSlots {
    std::shared_ptr<HNHTTPRequestOperation> operation;
    std::shared_ptr<HNHTTPResponseSerializer> serializer;
};

hn::detail::ViewSlots<ImageViewSlots>& imageViewSlots() {
    // Not destroyed, so it remains usable while other statics are torn down at exit.
    static auto* table = new hn::detail::ViewSlots<ImageViewSlots>();
    return *table;
}

hn::detail::ClassImageCaches& imageViewClassCaches() {
    static auto* caches = new hn::detail::ClassImageCaches();
    return *caches;
}

// The default cache empties itself on every memory warning, handled on the main
// operation queue. The observation is made again on each use of the cache (dropping the
// previous one), so it survives a reset of the notification center's observers.
std::shared_ptr<HNImageCache> defaultImageCache() {
    static auto* cache = new std::shared_ptr<HNImageCache>(std::make_shared<HNImageCache>());
    static auto* mutex = new std::mutex();
    static auto* token = new std::shared_ptr<NSNotificationObserver>();
    // Held across both the removal and the new registration. Otherwise two callers could each add
    // an observer, and the token overwritten first would leave its observer registered with
    // nothing left to remove it by.
    std::lock_guard lock(*mutex);
    auto center = NSNotificationCenter::defaultCenter();
    if (*token) center->removeObserver(token->get());
    std::weak_ptr<HNImageCache> weak = *cache;
    *token =
        center->addObserverForName(UIApplicationDidReceiveMemoryWarningNotification, {},
                                   NSOperationQueue::mainQueue(), [weak](const NSNotification&) {
                                       if (auto c = weak.lock()) c->removeAllObjects();
                                   });
    return *cache;
}

std::shared_ptr<HNHTTPResponseSerializer> imageViewDefaultSerializer() {
    static auto* serializer =
        new std::shared_ptr<HNHTTPResponseSerializer>(HNImageResponseSerializer::serializer());
    return *serializer;
}

}  // namespace

std::shared_ptr<HNImageCache> hn_sharedImageCache(std::type_index viewClass) {
    // The memory warning observation is set up only on the default path below; a class cache
    // returned here does not get it from this function.
    if (auto cache = imageViewClassCaches().find(viewClass)) return cache;
    return defaultImageCache();
}

void hn_setSharedImageCache(std::shared_ptr<HNImageCache> cache, std::type_index viewClass) {
    imageViewClassCaches().set(viewClass, std::move(cache));
}

std::shared_ptr<NSOperationQueue> hn_sharedImageViewRequestOperationQueue() {
    static auto* queue = new std::shared_ptr<NSOperationQueue>(NSOperationQueue::create());
    return *queue;
}

std::shared_ptr<HNHTTPResponseSerializer> hn_imageResponseSerializer(const UIImageView& view) {
    // The serializer is read when a load is set up, so changing it does not affect a load already
    // queued.
    auto own = imageViewSlots().get(view).serializer;
    return own ? own : imageViewDefaultSerializer();
}

void hn_setImageResponseSerializer(const UIImageView& view,
                                   std::shared_ptr<HNHTTPResponseSerializer> serializer) {
    // Setting null returns the view to the shared default.
    imageViewSlots().update(view, [&](ImageViewSlots& s) { s.serializer = std::move(serializer); });
}

std::shared_ptr<HNHTTPRequestOperation> hn_imageRequestOperation(const UIImageView& view) {
    return imageViewSlots().get(view).operation;
}

void hn_setImageRequestOperation(const UIImageView& view,
                                 std::shared_ptr<HNHTTPRequestOperation> operation) {
    // Neither cancels the former operation nor queues the new one; hn_cancelImageRequestOperation
    // does the cancelling.
    imageViewSlots().update(view, [&](ImageViewSlots& s) { s.operation = std::move(operation); });
}

void hn_cancelImageRequestOperation(const UIImageView& view) {
    if (auto operation = hn_imageRequestOperation(view)) operation->cancel();
    // Emptying the slot also silences the old load: while nothing is tracked, stillWanted is false
    // and its blocks report nothing.
    hn_setImageRequestOperation(view, nullptr);
}

void hn_setImageWithURL(const std::shared_ptr<UIImageView>& view, const NSURL& url,
                        std::shared_ptr<UIImage> placeholderImage) {
    NSMutableURLRequest request(url);
    // Only this URL form adds the header; a caller's own request is sent as built.
    request.addValue("image/*", "Accept");
    hn_setImageWithURLRequest(view, request, std::move(placeholderImage), nullptr, nullptr);
}

void hn_setImageWithURLRequest(const std::shared_ptr<UIImageView>& view,
                               const NSURLRequest& request,
                               std::shared_ptr<UIImage> placeholderImage,
                               HNImageViewSuccessBlock success, HNImageViewFailureBlock failure) {
    if (!view) return;
    // Runs ahead of the cache lookup, so an older load cannot replace an image taken from the
    // cache.
    hn_cancelImageRequestOperation(*view);
    const UIImageView& object = *view;  // the dynamic class keys the cache
    const std::type_index viewClass = typeid(object);
    // On a hit the success block runs before this call returns, with no request and a null
    // response; without one the image is set directly.
    if (auto cached = hn_sharedImageCache(viewClass)->cachedImageForRequest(request)) {
        if (success)
            success(std::nullopt, nullptr, cached);
        else
            view->setImage(cached);
        hn_setImageRequestOperation(*view, nullptr);
        return;
    }
    // Without a placeholder the former image stays until the load ends.
    if (placeholderImage) view->setImage(std::move(placeholderImage));

    auto operation = HNHTTPRequestOperation::initWithRequest(request);
    // Must precede queueing: the completion blocks look the operation up in the slot, and a result
    // that finds it empty is not shown.
    hn_setImageRequestOperation(*view, operation);
    operation->setResponseSerializer(hn_imageResponseSerializer(*view));

    std::weak_ptr<UIImageView> weak = view;
    // Whether the view still waits for this URL: its current load asks for the same URL.
    auto stillWanted = [request](const UIImageView& v) {
        // If the view asks for A and then B, A's late result finds B in the slot; the URLs differ,
        // so A is not shown.
        auto current = hn_imageRequestOperation(v);
        return current && current->request().URL() == request.URL();
    };
    operation->setCompletionBlockWithSuccess(
        [weak, request, viewClass, stillWanted, success](
            const std::shared_ptr<HNHTTPRequestOperation>& op,
            const HNResponseObject& responseObject) {
            auto v = weak.lock();
            // A view that is gone also means the image is not cached.
            if (!v) return;
            std::shared_ptr<UIImage> image = responseObject.object<UIImage>();
            if (stillWanted(*v)) {
                if (success)
                    success(request, op->HTTPResponse(), image);
                else if (image)
                    v->setImage(image);
                // The success block may have started another load, or the same URL may have been
                // asked for twice. Comparing the operation itself, not its URL, keeps this one
                // from clearing a newer one's slot.
                if (hn_imageRequestOperation(*v) == op) hn_setImageRequestOperation(*v, nullptr);
            }
            // Outside the stillWanted test, so an image that came too late for the view is still
            // kept for later requests.
            hn_sharedImageCache(viewClass)->cacheImage(image, request);
        },
        [weak, request, stillWanted, failure](const std::shared_ptr<HNHTTPRequestOperation>& op,
                                              const NSError& error) {
            auto v = weak.lock();
            // A view that has moved on to another URL, or has no tracked load, hears nothing of
            // this failure.
            if (!v || !stillWanted(*v)) return;
            if (failure) failure(request, op->HTTPResponse(), error);
            // The same identity test keeps a retry begun inside the failure block tracked.
            if (hn_imageRequestOperation(*v) == op) hn_setImageRequestOperation(*v, nullptr);
        });
    hn_sharedImageViewRequestOperationQueue()->addOperation(operation);
}
