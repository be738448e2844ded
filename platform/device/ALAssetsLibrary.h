#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"

inline constexpr const char* ALAssetsLibraryErrorDomain = "ALAssetsLibraryErrorDomain";
// The platform's codes, for the errors this library gives.
enum ALAssetsLibraryError : int64_t {
    ALAssetsLibraryWriteFailedError = -3300,           // the file could not be written
    ALAssetsLibraryWriteInvalidDataError = -3302,      // the bytes are no PNG, JPEG or GIF image
    ALAssetsLibraryAccessUserDeniedError = -3311,      // the user refused the app the album
    ALAssetsLibraryAccessGloballyDeniedError = -3312,  // the album is restricted on the device
};

// The photo album of the simulated phone (the platform's ALAssetsLibrary), for encoded
// images: a drawing is encoded to PNG or JPEG by the graphics layer before it comes here.
//
// Saved photos are files under <device>/photos/DCIM/100APPLE/, named IMG_0001.JPG,
// IMG_0002.PNG... in the order saved (extension from the bytes' signature). Whether an
// app may save follows the device facts' photoLibraryAccess (authorized by default;
// NotDetermined counts as the user agreeing when asked).
//
// Thread: may be used from any thread; completions run on the main queue, after the
// call has returned.
class ALAssetsLibrary {
public:
    enum ALAuthorizationStatus {
        ALAuthorizationStatusNotDetermined = 0,
        ALAuthorizationStatusRestricted = 1,
        ALAuthorizationStatusDenied = 2,
        ALAuthorizationStatusAuthorized = 3,
    };
    // On success the asset's URL ("assets-library://asset/asset.JPG?id=<UUID>&ext=JPG")
    // and no error; on failure no URL and the error.
    using WriteCompletion = std::function<void(const std::optional<NSURL>& assetURL,
                                               const std::optional<NSError>& error)>;

    static ALAuthorizationStatus authorizationStatus();

    // Saves the image bytes as a new photo; the completion (optional) says how it went.
    void writeImageDataToSavedPhotosAlbum(const Data& imageData, WriteCompletion completion) const;

    // The saved photos' files, oldest first (for tests and the shell).
    static std::vector<std::string> savedPhotoPaths();
    // The folder where the system keeps small pictures made from the saved photos, so that
    // showing the album again does not read the photos again (the image picker's
    // thumbnails): <device>/photos/Thumbnails, outside the album's folder. Its files are
    // the system's own; nothing here makes or reads them.
    static std::string thumbnailFolder();
};
