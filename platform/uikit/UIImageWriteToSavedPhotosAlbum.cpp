#include "platform/uikit/UIImageWriteToSavedPhotosAlbum.h"

#include <utility>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/foundation/Data.h"
#include "platform/graphics/UIImage.h"

void UIImageWriteToSavedPhotosAlbum(const std::shared_ptr<UIImage>& image,
                                    UIImageSavedToPhotosAlbumCompletion completion) {
    // Empty bytes are refused by the album with its invalid-data error, so a missing image
    // reports the same failure as an unreadable one.
    std::optional<Data> png = image ? image->PNGRepresentation() : std::nullopt;
    ALAssetsLibrary().writeImageDataToSavedPhotosAlbum(
        png.value_or(Data()),
        [image, completion = std::move(completion)](const std::optional<NSURL>&,
                                                    const std::optional<NSError>& error) {
            if (completion) completion(image, error);
        });
}
