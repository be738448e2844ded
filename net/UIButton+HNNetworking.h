#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIButton.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"

class HNHTTPRequestOperation;
class HNHTTPResponseSerializer;
class HNImageCache;
class NSOperationQueue;

class UIImage;

// Buttons that load their image or background image for a control state from a URL,
// the same way as the image view extension (UIImageView+HNNetworking.h), on a queue of
// their own. Each state has its slot: highlighted, selected and disabled their own, every
// other state value (normal, and combinations such as highlighted | disabled) the normal
// one. A load cancels the one in its slot. A finished load stays in its slot until the
// next load or cancel, and, as it compares with its own request, a cancelled load still
// reports its cancellation error to the failure block. Buttons are held weakly.
//
// Thread: main thread only; the completion blocks run on the main queue.

using HNButtonSuccessBlock =
    std::function<void(const std::optional<NSURLRequest>& request,
                       const std::shared_ptr<const NSHTTPURLResponse>& response,
                       const std::shared_ptr<UIImage>& image)>;
using HNButtonFailureBlock = std::function<void(const NSError& error)>;

// The cache set for exactly this button class, else the image views' shared cache.
std::shared_ptr<HNImageCache> hn_sharedButtonImageCache(
    std::type_index buttonClass = typeid(UIButton));
void hn_setSharedButtonImageCache(std::shared_ptr<HNImageCache> cache,
                                  std::type_index buttonClass = typeid(UIButton));

std::shared_ptr<HNHTTPResponseSerializer> hn_imageResponseSerializer(const UIButton& button);
void hn_setImageResponseSerializer(const UIButton& button,
                                   std::shared_ptr<HNHTTPResponseSerializer> serializer);

void hn_setImageForState(const std::shared_ptr<UIButton>& button, unsigned state, const NSURL& url,
                         std::shared_ptr<UIImage> placeholderImage = nullptr);
void hn_setImageForState(const std::shared_ptr<UIButton>& button, unsigned state,
                         const NSURLRequest& request, std::shared_ptr<UIImage> placeholderImage,
                         HNButtonSuccessBlock success, HNButtonFailureBlock failure);
void hn_setBackgroundImageForState(const std::shared_ptr<UIButton>& button, unsigned state,
                                   const NSURL& url,
                                   std::shared_ptr<UIImage> placeholderImage = nullptr);
void hn_setBackgroundImageForState(const std::shared_ptr<UIButton>& button, unsigned state,
                                   const NSURLRequest& request,
                                   std::shared_ptr<UIImage> placeholderImage,
                                   HNButtonSuccessBlock success, HNButtonFailureBlock failure);
void hn_cancelImageRequestOperationForState(const UIButton& button, unsigned state);
void hn_cancelBackgroundImageRequestOperationForState(const UIButton& button, unsigned state);

std::shared_ptr<HNHTTPRequestOperation> hn_imageRequestOperationForState(const UIButton& button,
                                                                         unsigned state);
void hn_setImageRequestOperation(const UIButton& button,
                                 std::shared_ptr<HNHTTPRequestOperation> operation, unsigned state);
std::shared_ptr<HNHTTPRequestOperation> hn_backgroundImageRequestOperationForState(
    const UIButton& button, unsigned state);
void hn_setBackgroundImageRequestOperation(const UIButton& button,
                                           std::shared_ptr<HNHTTPRequestOperation> operation,
                                           unsigned state);
// The queue every button's loads run on.
std::shared_ptr<NSOperationQueue> hn_sharedButtonRequestOperationQueue();
