#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/NSError.h"

class UIImage;

// Saves an image to the simulated phone's photo album (the platform's
// UIImageWriteToSavedPhotosAlbum): the image is encoded as PNG and handed to the device's
// album (ALAssetsLibrary), which may refuse it (access denied or restricted, unreadable
// bytes, a failed write).
//
// The completion (the platform's image:didFinishSavingWithError:contextInfo:; optional)
// receives the image and no error once the photo is saved, or the album's error; it runs on
// the main queue after the call has returned. A null image, or one that cannot be encoded,
// fails with the album's invalid-data error.
// Thread: any.
using UIImageSavedToPhotosAlbumCompletion =
    std::function<void(const std::shared_ptr<UIImage>& image, const std::optional<NSError>& error)>;

void UIImageWriteToSavedPhotosAlbum(const std::shared_ptr<UIImage>& image,
                                    UIImageSavedToPhotosAlbumCompletion completion = {});
