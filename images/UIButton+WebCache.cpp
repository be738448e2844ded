/*
 * Loads images from URLs into a button, separately for each control state and for foreground and
 * background. The image setters differ mainly in which arguments they fill in, and they all end in
 * load, which shows the placeholder, cancels the earlier load under the same key, asks the shared
 * manager for the image and stores the returned operation. Two records hang on the button: the
 * running operations, kept under string keys by the view-level functions, and a map from state to
 * foreground URL. The cancel has to come before the new operation is stored, because both use the
 * same key.
 */
#include <string>

#include "images/UIButton+WebCache.h"
#include "images/UIView+WebCacheOperation.h"
#include "images/detail/LegacyCompletion.h"
#include "images/detail/MainThread.h"
#include "platform/uikit/UIButton.h"

namespace {
const char kImageURLStorageKey = 0;  // its address keys the URLs in the button's side table

// State 4 gives "UIButtonImageOperation4". Storing and cancelling both build their key here, so a
// change of format cannot make them disagree.
std::string imageOperationKey(unsigned state) {
    return "UIButtonImageOperation" + std::to_string(state);
}
// The separate prefix keeps a state's background operation apart from its foreground one, so
// cancelling either leaves the other running.
std::string backgroundImageOperationKey(unsigned state) {
    return "UIButtonBackgroundImageOperation" + std::to_string(state);
}

// Decides three things in load: which setter is called, which operation key is used and whether
// the URL is recorded.
enum class Kind { Image, Background };

// Shared by the foreground and background setters. The placeholder and the recorded URL are in
// place before the manager is asked; the downloaded image comes in through the callback. The state
// is used as an exact value throughout, so loads for states 1 and 5 are independent of each other.
void load(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url, unsigned state,
          std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
          WIWebImageCompletionBlock completed, Kind kind) {
    // Without a button nothing happens at all: no download starts and the completion is not
    // called.
    if (!button) return;
    if (kind == Kind::Image) {
        // A null placeholder is passed on too, unlike a null image in the callback below, which is
        // ignored.
        button->setImage(placeholder, state);
        wi_cancelImageLoadForState(*button, state);
    } else {
        // Cancelling comes ahead of the URL check, so a call without a URL still ends the earlier
        // load. Otherwise that load could finish later and replace the placeholder just set.
        wi_cancelBackgroundImageLoadForState(*button, state);
        button->setBackgroundImage(placeholder, state);
    }
    if (!url) {
        // Forgets the old URL so that wi_imageURLForState does not report an image that is no
        // longer wanted. A background call leaves the map alone, since it holds foreground URLs
        // only.
        if (kind == Kind::Image) imageURLStorage(*button).erase(state);
        // The block is captured by copy because it may have to outlive this call. It gets no
        // image, no URL and the cache source "none" along with the error.
        if (completed)
            wi_detail::runOnMainThread([completed] {
                completed(nullptr, wi_detail::nilURLError(), WIImageCacheSourceNone, std::nullopt);
            });
        return;
    }
    // Replaces the URL of an earlier load for this state. It is recorded at the start of the load,
    // not on success, so it stays even if the download fails.
    if (kind == Kind::Image) imageURLStorage(*button).insert_or_assign(state, *url);
    // The callback holds only this weak reference, so a pending download does not keep the button
    // alive.
    std::weak_ptr<UIButton> weakButton = button;
    // The manager reports on the main thread.
    auto operation = WIWebImageManager::sharedManager()->downloadImageWithURL(
        url, options, nullptr,
        [weakButton, state, kind, completed](
            std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
            WIImageCacheSource cacheType, bool finished, const std::optional<NSURL>& imageURL) {
            auto strongButton = weakButton.lock();
            // Once the button is gone the completion is dropped as well, not just the image.
            if (!strongButton) return;
            // A failed load brings no image and leaves the placeholder showing.
            if (image) {
                if (kind == Kind::Image)
                    strongButton->setImage(image, state);
                else
                    strongButton->setBackgroundImage(image, state);
            }
            // A delivery with finished false can set an image but does not run the completion. One
            // with finished true runs it even when the image is null, passing the error along.
            if (completed && finished) completed(image, error, cacheType, imageURL);
        });
    // Stored under the key that the cancel calls above use, so the next load for this state and
    // kind can find and stop this one.
    if (kind == Kind::Image)
        wi_setImageLoadOperation(*button, operation, state);
    else
        wi_setBackgroundImageLoadOperation(*button, operation, state);
}
}  // namespace

// Returns the button's own map, creating an empty one on first use. The side table holds it
// through a shared pointer, so callers get a reference to the stored map and their changes
// persist. The reference must not be used after the button has gone.
std::map<unsigned, NSURL>& imageURLStorage(UIButton& button) {
    using Storage = std::shared_ptr<std::map<unsigned, NSURL>>;
    if (Storage* storage = button.associatedObjectAs<Storage>(&kImageURLStorageKey))
        return **storage;
    button.setAssociatedObject(&kImageURLStorageKey, std::make_shared<std::map<unsigned, NSURL>>());
    // The first dereference reaches the stored shared pointer, the second the map it owns.
    return **button.associatedObjectAs<Storage>(&kImageURLStorageKey);
}

// With a URL recorded only for the normal state, a button that is currently highlighted gets that
// one. A combined state is looked up as its exact value, so highlighted plus selected (1 + 4 = 5)
// falls back to normal even if 1 or 4 has a URL.
std::optional<NSURL> wi_currentImageURL(UIButton& button) {
    if (auto url = wi_imageURLForState(button, button.state())) return url;
    return wi_imageURLForState(button, UIControlStateNormal);
}

// Returns a copy of the URL, or nullopt if the state has none, with no fallback to another state.
// Even this lookup creates the map if the button has none yet, which is why the button is not
// const.
std::optional<NSURL> wi_imageURLForState(UIButton& button, unsigned state) {
    const auto& storage = imageURLStorage(button);
    auto it = storage.find(state);
    return it == storage.end() ? std::nullopt : std::optional<NSURL>(it->second);
}

// ---- foreground ----

void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, std::shared_ptr<UIImage> placeholder,
                        WIWebImageLoadOptions options, WIWebImageCompletionBlock completed) {
    load(button, url, state, std::move(placeholder), options, std::move(completed), Kind::Image);
}

// The short forms spell out all six arguments. A bare nullptr in fourth and last place would fit
// both the placeholder and the completion overload.
void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state) {
    wi_setImageWithURL(button, url, state, nullptr, 0, nullptr);
}

void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, std::shared_ptr<UIImage> placeholder) {
    wi_setImageWithURL(button, url, state, std::move(placeholder), 0, nullptr);
}

// Differs from the other five-argument form only in the type of the last argument, options here
// and a completion there.
void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, std::shared_ptr<UIImage> placeholder,
                        WIWebImageLoadOptions options) {
    wi_setImageWithURL(button, url, state, std::move(placeholder), options, nullptr);
}

void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, WIWebImageCompletionBlock completed) {
    wi_setImageWithURL(button, url, state, nullptr, 0, std::move(completed));
}

void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, std::shared_ptr<UIImage> placeholder,
                        WIWebImageCompletionBlock completed) {
    wi_setImageWithURL(button, url, state, std::move(placeholder), 0, std::move(completed));
}

// ---- background ----

void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  std::shared_ptr<UIImage> placeholder,
                                  WIWebImageLoadOptions options,
                                  WIWebImageCompletionBlock completed) {
    // With Kind::Background the URL map is neither written nor erased, so wi_currentImageURL keeps
    // describing the foreground.
    load(button, url, state, std::move(placeholder), options, std::move(completed),
         Kind::Background);
}

void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state) {
    wi_setBackgroundImageWithURL(button, url, state, nullptr, 0, nullptr);
}

void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  std::shared_ptr<UIImage> placeholder) {
    wi_setBackgroundImageWithURL(button, url, state, std::move(placeholder), 0, nullptr);
}

void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  std::shared_ptr<UIImage> placeholder,
                                  WIWebImageLoadOptions options) {
    wi_setBackgroundImageWithURL(button, url, state, std::move(placeholder), options, nullptr);
}

void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  WIWebImageCompletionBlock completed) {
    wi_setBackgroundImageWithURL(button, url, state, nullptr, 0, std::move(completed));
}

void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  std::shared_ptr<UIImage> placeholder,
                                  WIWebImageCompletionBlock completed) {
    wi_setBackgroundImageWithURL(button, url, state, std::move(placeholder), 0,
                                 std::move(completed));
}

// ---- the operation table ----

void wi_setImageLoadOperation(UIButton& button, std::shared_ptr<WIWebImageOperation> operation,
                              unsigned state) {
    // Goes to the view-level function of the same name, which takes a wrapped operation and a
    // string key in place of a state number.
    wi_setImageLoadOperation(static_cast<UIView&>(button),
                             WIWebImageOperationEntry(std::move(operation)),
                             imageOperationKey(state));
}

void wi_setBackgroundImageLoadOperation(UIButton& button,
                                        std::shared_ptr<WIWebImageOperation> operation,
                                        unsigned state) {
    wi_setImageLoadOperation(static_cast<UIView&>(button),
                             WIWebImageOperationEntry(std::move(operation)),
                             backgroundImageOperationKey(state));
}

// Stops the load but keeps the recorded URL, so wi_imageURLForState still returns it after a
// cancel.
void wi_cancelImageLoadForState(UIButton& button, unsigned state) {
    wi_cancelImageLoadOperationWithKey(button, imageOperationKey(state));
}

// Leaves a foreground load for the same state running.
void wi_cancelBackgroundImageLoadForState(UIButton& button, unsigned state) {
    wi_cancelImageLoadOperationWithKey(button, backgroundImageOperationKey(state));
}

// ---- older names ----

std::optional<NSURL> currentImageURL(UIButton& button) { return wi_currentImageURL(button); }

std::optional<NSURL> imageURLForState(UIButton& button, unsigned state) {
    return wi_imageURLForState(button, state);
}

// The older setters call the full wi_ form directly and so behave exactly like the newer ones.
void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state) {
    wi_setImageWithURL(button, url, state, nullptr, 0, nullptr);
}

void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, std::shared_ptr<UIImage> placeholder) {
    wi_setImageWithURL(button, url, state, std::move(placeholder), 0, nullptr);
}

void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, std::shared_ptr<UIImage> placeholder,
                     WIWebImageLoadOptions options) {
    wi_setImageWithURL(button, url, state, std::move(placeholder), options, nullptr);
}

// Takes the older block type; withoutURL turns it into the completion type that the wi_ functions
// expect.
void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, WIWebImageCompletedBlock completed) {
    wi_setImageWithURL(button, url, state, nullptr, 0, wi_detail::withoutURL(std::move(completed)));
}

void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, std::shared_ptr<UIImage> placeholder,
                     WIWebImageCompletedBlock completed) {
    wi_setImageWithURL(button, url, state, std::move(placeholder), 0,
                       wi_detail::withoutURL(std::move(completed)));
}

void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, std::shared_ptr<UIImage> placeholder,
                     WIWebImageLoadOptions options, WIWebImageCompletedBlock completed) {
    wi_setImageWithURL(button, url, state, std::move(placeholder), options,
                       wi_detail::withoutURL(std::move(completed)));
}

void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state) {
    wi_setBackgroundImageWithURL(button, url, state, nullptr, 0, nullptr);
}

void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               std::shared_ptr<UIImage> placeholder) {
    wi_setBackgroundImageWithURL(button, url, state, std::move(placeholder), 0, nullptr);
}

void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               std::shared_ptr<UIImage> placeholder,
                               WIWebImageLoadOptions options) {
    wi_setBackgroundImageWithURL(button, url, state, std::move(placeholder), options, nullptr);
}

// The adapted block also receives the missing-URL error, since it travels through load like any
// other completion.
void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               WIWebImageCompletedBlock completed) {
    wi_setBackgroundImageWithURL(button, url, state, nullptr, 0,
                                 wi_detail::withoutURL(std::move(completed)));
}

void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               std::shared_ptr<UIImage> placeholder,
                               WIWebImageCompletedBlock completed) {
    wi_setBackgroundImageWithURL(button, url, state, std::move(placeholder), 0,
                                 wi_detail::withoutURL(std::move(completed)));
}

void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                               WIWebImageCompletedBlock completed) {
    wi_setBackgroundImageWithURL(button, url, state, std::move(placeholder), options,
                                 wi_detail::withoutURL(std::move(completed)));
}

// Uses exactly the state the button is in now, without the fallback to normal that
// wi_currentImageURL has. If the button is highlighted, a load started for the normal state goes
// on.
void cancelCurrentImageLoad(UIButton& button) {
    wi_cancelImageLoadForState(button, button.state());
}

// Takes the state from the caller, whereas cancelCurrentImageLoad reads it from the button.
void cancelBackgroundImageLoadForState(UIButton& button, unsigned state) {
    wi_cancelBackgroundImageLoadForState(button, state);
}
