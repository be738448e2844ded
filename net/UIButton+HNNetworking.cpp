/*
 * Loads images and background images for buttons, separately for each slot of control states. Both
 * forms share one path: a Kind supplies the slot and the setter, and load cancels the slot's
 * former operation, tries the cache, shows the placeholder and queues a new operation. The
 * completion blocks reach the button through a weak reference, call the caller's block or set the
 * image, and cache what was loaded. Operations and custom serializers sit in a side table looked
 * up by button, while the queue and default serializer are shared by all buttons.
 */
#include <array>
#include <map>
#include <mutex>

#include "net/HNHTTPRequestOperation.h"
#include "net/HNImageCache.h"
#include "net/UIButton+HNNetworking.h"
#include "net/UIImageView+HNNetworking.h"
#include "net/detail/HNViewSlots.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"

namespace {

// Slot 0 normal (and every other state value), 1 highlighted, 2 disabled, 3 selected.
size_t slotFor(unsigned state) {
    // Whole values are compared, not bits: highlighted | disabled equals none of the cases and
    // lands in slot 0, so a load for it and one for normal cancel each other.
    switch (state) {
        case UIControlStateHighlighted:
            return 1;
        case UIControlStateDisabled:
            return 2;
        case UIControlStateSelected:
            return 3;
        default:
            return 0;
    }
}

// One button's entry in the side table. The arrays are indexed by slotFor; a null operation means
// nothing is tracked there, and a null serializer means the shared default applies.
struct ButtonSlots {
    std::array<std::shared_ptr<HNHTTPRequestOperation>, 4> image;
    std::array<std::shared_ptr<HNHTTPRequestOperation>, 4> background;
    std::shared_ptr<HNHTTPResponseSerializer> serializer;
};

hn::detail::ViewSlots<ButtonSlots>& buttonSlots() {
    // Made on first use and not destroyed, so the table stays usable while other statics are torn
    // down at exit.
    static auto* table = new hn::detail::ViewSlots<ButtonSlots>();
    return *table;
}

hn::detail::ClassImageCaches& buttonClassCaches() {
    static auto* caches = new hn::detail::ClassImageCaches();
    return *caches;
}

std::shared_ptr<HNHTTPResponseSerializer> buttonDefaultSerializer() {
    static auto* serializer =
        new std::shared_ptr<HNHTTPResponseSerializer>(HNImageResponseSerializer::serializer());
    return *serializer;
}

// The foreground and background forms differ only in their slots and setter.
struct Kind {
    // Returns a reference into the ButtonSlots it is given, so the same function serves for
    // reading from a copy and for writing to the stored entry.
    std::shared_ptr<HNHTTPRequestOperation>& (*slot)(ButtonSlots&, unsigned state);
    void (UIButton::*set)(std::shared_ptr<UIImage>, unsigned);
};

std::shared_ptr<HNHTTPRequestOperation>& imageSlot(ButtonSlots& s, unsigned state) {
    return s.image[slotFor(state)];
}
std::shared_ptr<HNHTTPRequestOperation>& backgroundSlot(ButtonSlots& s, unsigned state) {
    return s.background[slotFor(state)];
}

const Kind kImage{imageSlot, &UIButton::setImage};
const Kind kBackground{backgroundSlot, &UIButton::setBackgroundImage};

std::shared_ptr<HNHTTPRequestOperation> operationIn(const UIButton& button, const Kind& kind,
                                                    unsigned state) {
    // A local copy: the operation returned is shared with the table, but the table itself is not
    // changed.
    ButtonSlots s = buttonSlots().get(button);
    return kind.slot(s, state);
}

void setOperationIn(const UIButton& button, const Kind& kind, unsigned state,
                    std::shared_ptr<HNHTTPRequestOperation> operation) {
    // Changing the copy that operationIn works on would leave the table as it was, so writes go
    // through update.
    buttonSlots().update(button,
                         [&](ButtonSlots& s) { kind.slot(s, state) = std::move(operation); });
}

void cancelIn(const UIButton& button, const Kind& kind, unsigned state) {
    // Cancelling comes first, because once the slot is emptied the operation can no longer be
    // found through it.
    if (auto operation = operationIn(button, kind, state)) operation->cancel();
    setOperationIn(button, kind, state, nullptr);
}

// The slot folds combined states into normal, but the setter receives the caller's state
// unchanged. Loading for highlighted | disabled therefore uses slot 0 yet sets the image for that
// combination.
void load(const Kind& kind, const std::shared_ptr<UIButton>& button, unsigned state,
          const NSURLRequest& request, std::shared_ptr<UIImage> placeholderImage,
          HNButtonSuccessBlock success, HNButtonFailureBlock failure) {
    if (!button) return;
    // Done before the cache lookup, so a cached image also supersedes a running load, which could
    // otherwise finish later and replace it.
    cancelIn(*button, kind, state);
    const UIButton& object = *button;  // the dynamic class keys the cache
    // Kept by value so the completion block can find the cache of the same class.
    const std::type_index buttonClass = typeid(object);
    // On a hit the success block runs before this call returns, with no request and a null
    // response, which tells it that nothing was fetched.
    if (auto cached = hn_sharedButtonImageCache(buttonClass)->cachedImageForRequest(request)) {
        if (success)
            success(std::nullopt, nullptr, cached);
        else
            ((*button).*kind.set)(cached, state);
        setOperationIn(*button, kind, state, nullptr);
        return;
    }
    // Without a placeholder the button keeps its present image until the load ends.
    if (placeholderImage) ((*button).*kind.set)(std::move(placeholderImage), state);

    auto operation = HNHTTPRequestOperation::initWithRequest(request);
    operation->setResponseSerializer(hn_imageResponseSerializer(*button));
    std::weak_ptr<UIButton> weak = button;
    // Copying the setter spares the block a reference to kind.
    const auto set = kind.set;
    operation->setCompletionBlockWithSuccess(
        [weak, request, buttonClass, state, set, success](
            const std::shared_ptr<HNHTTPRequestOperation>& op,
            const HNResponseObject& responseObject) {
            auto b = weak.lock();
            // If the button is gone, the image is not cached either.
            if (!b) return;
            std::shared_ptr<UIImage> image = responseObject.object<UIImage>();
            if (request.URL() == op->request().URL()) {
                // A success block replaces the setter: the button is left to the caller, and the
                // image is passed without the null check made on the other branch.
                if (success)
                    success(op->request(), op->HTTPResponse(), image);
                else if (image)
                    ((*b).*set)(image, state);
            }
            // The cache is looked up again, so one set for the class during the load is the one
            // used.
            hn_sharedButtonImageCache(buttonClass)->cacheImage(image, request);
        },
        [weak, request, failure](const std::shared_ptr<HNHTTPRequestOperation>& op,
                                 const NSError& error) {
            // A failure sets no image, so a placeholder stays; without a failure block the error
            // is dropped.
            if (!weak.lock()) return;
            if (request.URL() == op->request().URL() && failure) failure(error);
        });
    // Stored before queueing, so a cancel can find the operation as soon as it may run.
    setOperationIn(*button, kind, state, operation);
    hn_sharedButtonRequestOperationQueue()->addOperation(operation);
}

NSMutableURLRequest imageRequest(const NSURL& url) {
    NSMutableURLRequest request(url);
    // Only the URL forms add this header; the request forms send what the caller built.
    request.addValue("image/*", "Accept");
    return request;
}

}  // namespace

std::shared_ptr<HNImageCache> hn_sharedButtonImageCache(std::type_index buttonClass) {
    // A subclass without a cache of its own skips the one set for UIButton and goes on to the
    // UIImageView lookup.
    if (auto cache = buttonClassCaches().find(buttonClass)) return cache;
    return hn_sharedImageCache(typeid(UIImageView));
}

void hn_setSharedButtonImageCache(std::shared_ptr<HNImageCache> cache,
                                  std::type_index buttonClass) {
    buttonClassCaches().set(buttonClass, std::move(cache));
}

std::shared_ptr<NSOperationQueue> hn_sharedButtonRequestOperationQueue() {
    static auto* queue = new std::shared_ptr<NSOperationQueue>(NSOperationQueue::create());
    return *queue;
}

std::shared_ptr<HNHTTPResponseSerializer> hn_imageResponseSerializer(const UIButton& button) {
    auto own = buttonSlots().get(button).serializer;
    return own ? own : buttonDefaultSerializer();
}

void hn_setImageResponseSerializer(const UIButton& button,
                                   std::shared_ptr<HNHTTPResponseSerializer> serializer) {
    // Setting null brings the shared default serializer back.
    buttonSlots().update(button, [&](ButtonSlots& s) { s.serializer = std::move(serializer); });
}

void hn_setImageForState(const std::shared_ptr<UIButton>& button, unsigned state, const NSURL& url,
                         std::shared_ptr<UIImage> placeholderImage) {
    // With both blocks null, load sets the image itself and failures go unreported.
    load(kImage, button, state, imageRequest(url), std::move(placeholderImage), nullptr, nullptr);
}

void hn_setImageForState(const std::shared_ptr<UIButton>& button, unsigned state,
                         const NSURLRequest& request, std::shared_ptr<UIImage> placeholderImage,
                         HNButtonSuccessBlock success, HNButtonFailureBlock failure) {
    load(kImage, button, state, request, std::move(placeholderImage), std::move(success),
         std::move(failure));
}

void hn_setBackgroundImageForState(const std::shared_ptr<UIButton>& button, unsigned state,
                                   const NSURL& url, std::shared_ptr<UIImage> placeholderImage) {
    load(kBackground, button, state, imageRequest(url), std::move(placeholderImage), nullptr,
         nullptr);
}

void hn_setBackgroundImageForState(const std::shared_ptr<UIButton>& button, unsigned state,
                                   const NSURLRequest& request,
                                   std::shared_ptr<UIImage> placeholderImage,
                                   HNButtonSuccessBlock success, HNButtonFailureBlock failure) {
    load(kBackground, button, state, request, std::move(placeholderImage), std::move(success),
         std::move(failure));
}

void hn_cancelImageRequestOperationForState(const UIButton& button, unsigned state) {
    // For a combined state this cancels the load in the normal slot.
    cancelIn(button, kImage, state);
}

void hn_cancelBackgroundImageRequestOperationForState(const UIButton& button, unsigned state) {
    cancelIn(button, kBackground, state);
}

std::shared_ptr<HNHTTPRequestOperation> hn_imageRequestOperationForState(const UIButton& button,
                                                                         unsigned state) {
    return operationIn(button, kImage, state);
}

void hn_setImageRequestOperation(const UIButton& button,
                                 std::shared_ptr<HNHTTPRequestOperation> operation,
                                 unsigned state) {
    // Only swaps the tracked operation: the former one is not cancelled and the new one is not
    // queued.
    setOperationIn(button, kImage, state, std::move(operation));
}

std::shared_ptr<HNHTTPRequestOperation> hn_backgroundImageRequestOperationForState(
    const UIButton& button, unsigned state) {
    return operationIn(button, kBackground, state);
}

void hn_setBackgroundImageRequestOperation(const UIButton& button,
                                           std::shared_ptr<HNHTTPRequestOperation> operation,
                                           unsigned state) {
    setOperationIn(button, kBackground, state, std::move(operation));
}
