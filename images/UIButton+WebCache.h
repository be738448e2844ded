#pragma once

#include <map>
#include <memory>
#include <optional>

#include "images/UIImageView+WebCache.h"
#include "images/WIWebImageManager.h"

class UIButton;

// Buttons loading their per-state images from URLs (category UIButton(WebCache)),
// through WIWebImageManager::sharedManager(). Foreground and background images load
// separately per state: a new load for a state cancels only the earlier load of the same
// state and kind (their keys in the button's operation table are
// "UIButtonImageOperation<state>" and "UIButtonBackgroundImageOperation<state>").
//
// Unlike image views, a button shows the placeholder at once whatever the options and
// asks for no layout. The button is held weakly; images are set on the main thread; the
// completion runs when the load has ended (never for a cancelled load). Without a URL the
// completion gets WIWebImageErrorDomain -1 "Trying to load a nil url".
// Thread: main thread.

// The URL of the last foreground load of each state (background loads are not
// recorded).
std::map<unsigned, NSURL>& imageURLStorage(UIButton& button);
// The URL recorded for the button's current state, else the normal state's.
std::optional<NSURL> wi_currentImageURL(UIButton& button);
std::optional<NSURL> wi_imageURLForState(UIButton& button, unsigned state);

// Sets the placeholder as the state's image, cancels the state's earlier load, records
// (or, without a URL, forgets) the state's URL and loads.
void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, std::shared_ptr<UIImage> placeholder,
                        WIWebImageLoadOptions options, WIWebImageCompletionBlock completed);
void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state);
void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, std::shared_ptr<UIImage> placeholder);
void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, std::shared_ptr<UIImage> placeholder,
                        WIWebImageLoadOptions options);
void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, WIWebImageCompletionBlock completed);
void wi_setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                        unsigned state, std::shared_ptr<UIImage> placeholder,
                        WIWebImageCompletionBlock completed);

// The same for the state's background image; no URL is recorded.
void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  std::shared_ptr<UIImage> placeholder,
                                  WIWebImageLoadOptions options,
                                  WIWebImageCompletionBlock completed);
void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state);
void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  std::shared_ptr<UIImage> placeholder);
void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  std::shared_ptr<UIImage> placeholder,
                                  WIWebImageLoadOptions options);
void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  WIWebImageCompletionBlock completed);
void wi_setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                                  const std::optional<NSURL>& url, unsigned state,
                                  std::shared_ptr<UIImage> placeholder,
                                  WIWebImageCompletionBlock completed);

void wi_setImageLoadOperation(UIButton& button, std::shared_ptr<WIWebImageOperation> operation,
                              unsigned state);
void wi_setBackgroundImageLoadOperation(UIButton& button,
                                        std::shared_ptr<WIWebImageOperation> operation,
                                        unsigned state);
void wi_cancelImageLoadForState(UIButton& button, unsigned state);
void wi_cancelBackgroundImageLoadForState(UIButton& button, unsigned state);

// ---- older names (category UIButton(WebCacheDeprecated)) ----
std::optional<NSURL> currentImageURL(UIButton& button);
std::optional<NSURL> imageURLForState(UIButton& button, unsigned state);
void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state);
void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, std::shared_ptr<UIImage> placeholder);
void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, std::shared_ptr<UIImage> placeholder,
                     WIWebImageLoadOptions options);
void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, WIWebImageCompletedBlock completed);
void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, std::shared_ptr<UIImage> placeholder,
                     WIWebImageCompletedBlock completed);
void setImageWithURL(const std::shared_ptr<UIButton>& button, const std::optional<NSURL>& url,
                     unsigned state, std::shared_ptr<UIImage> placeholder,
                     WIWebImageLoadOptions options, WIWebImageCompletedBlock completed);
void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state);
void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               std::shared_ptr<UIImage> placeholder);
void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options);
void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               WIWebImageCompletedBlock completed);
void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               std::shared_ptr<UIImage> placeholder,
                               WIWebImageCompletedBlock completed);
void setBackgroundImageWithURL(const std::shared_ptr<UIButton>& button,
                               const std::optional<NSURL>& url, unsigned state,
                               std::shared_ptr<UIImage> placeholder, WIWebImageLoadOptions options,
                               WIWebImageCompletedBlock completed);
// Cancels the foreground load of the button's current state.
void cancelCurrentImageLoad(UIButton& button);
void cancelBackgroundImageLoadForState(UIButton& button, unsigned state);
