#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"

class UIImage;

// Domain of the errors the image loader makes itself (the network's own errors keep
// their domains).
inline constexpr const char* WIWebImageErrorDomain = "WIWebImageErrorDomain";
enum : int64_t {
    // A load without a URL ("Trying to load a nil url").
    WIWebImageErrorNilURL = -1,
    // Downloaded data that decodes to no image or to an empty one
    // ("Downloaded image has 0 pixels").
    WIWebImageErrorZeroPixels = 0,
    // A reply whose body is larger than WIWebImageMaxDataLength, refused before it is
    // kept ("Downloaded image data is too large").
    WIWebImageErrorDataTooLarge = 1,
    // A downloaded image that would take more than WIWebImageMaxDecodedLength once decoded,
    // refused as soon as its header shows its size ("Downloaded image is too large").
    WIWebImageErrorImageTooLarge = 2,
};

// The most bytes of encoded image data the loader keeps in memory for one image, from
// the network or from the disk cache. Larger replies fail their download; larger cache
// files read as absent. Pixel limits apply on top (CGImageSource, UIImage).
inline constexpr size_t WIWebImageMaxDataLength = 64u << 20;

// The most memory a downloaded image may take once decoded, at 4 bytes a pixel (all the
// frames of an animated GIF together): 64 MB, a picture of 4096 x 4096, far above what any
// screen of the app shows. A few hundred bytes of header can announce gigapixels, so the
// size is read from the first bytes that arrive and a larger image stops its download.
inline constexpr size_t WIWebImageMaxDecodedLength = 64u << 20;

// Anything that loads an image and can be stopped: download operations, the web image
// manager's handles, the download tokens of callers.
class WIWebImageOperation {
public:
    virtual ~WIWebImageOperation() = default;
    // Stops the load; the caller hears nothing more of it. Safe to call twice and after
    // the load has ended.
    virtual void cancel() = 0;
};

// Download options: bits of WIWebImageDownloadOptions.
using WIWebImageDownloadOptions = uint32_t;
enum : WIWebImageDownloadOptions {
    // Queue priority low, unless WIWebImageDownloadHighPriority is also set.
    WIWebImageDownloadLowPriority = 1u << 0,
    // Partial images are delivered while bytes arrive.
    WIWebImageDownloadProgressive = 1u << 1,
    // The request's cache policy is the protocol default, else it reloads ignoring
    // local cache data. (The kit keeps no reply cache; the policy travels with the
    // request.)
    WIWebImageDownloadUseURLCache = 1u << 2,
    // A reply served from a URL cache completes without an image.
    WIWebImageDownloadIgnoreCachedResponse = 1u << 3,
    // The download asks for background execution time.
    WIWebImageDownloadContinueInBackground = 1u << 4,
    // The request sends and stores cookies.
    WIWebImageDownloadHandleCookies = 1u << 5,
    // A server whose certificate chain cannot be verified is trusted all the same. The
    // only way a download accepts such a server.
    WIWebImageDownloadAllowInvalidCertificates = 1u << 6,
    // Queue priority high.
    WIWebImageDownloadHighPriority = 1u << 7,
};

// Order in which queued downloads start.
enum WIWebImageDownloadOrder : int64_t {
    WIWebImageDownloadOrderFIFO = 0,  // as queued
    WIWebImageDownloadOrderLIFO = 1,  // newest first
};

// Bytes received so far and bytes expected (-1 before the reply, 0 when the reply does
// not say).
using WIWebImageDownloaderProgressBlock =
    std::function<void(int64_t receivedSize, int64_t expectedSize)>;
// The image (or nullptr), its encoded bytes (or nullptr), the error (or none) and
// whether the download has ended (false for a partial image of a progressive download).
using WIWebImageDownloaderCompletedBlock =
    std::function<void(std::shared_ptr<UIImage> image, std::shared_ptr<const Data> data,
                       const std::optional<NSError>& error, bool finished)>;
using WIWebImageNoParamsBlock = std::function<void()>;
