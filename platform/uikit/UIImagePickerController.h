#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UINavigationController.h"

class UIImage;
class UIImagePickerController;

enum UIImagePickerControllerSourceType {
    UIImagePickerControllerSourceTypePhotoLibrary = 0,
    UIImagePickerControllerSourceTypeCamera = 1,
    UIImagePickerControllerSourceTypeSavedPhotosAlbum = 2,
};

// Keys of the info of a picked photo, and the one media type offered.
inline constexpr std::string_view UIImagePickerControllerMediaType =
    "UIImagePickerControllerMediaType";  // std::string
inline constexpr std::string_view UIImagePickerControllerOriginalImage =
    "UIImagePickerControllerOriginalImage";  // std::shared_ptr<UIImage>
inline constexpr std::string_view UIImagePickerControllerEditedImage =
    "UIImagePickerControllerEditedImage";  // std::shared_ptr<UIImage>
inline constexpr std::string_view UIImagePickerControllerCropRect =
    "UIImagePickerControllerCropRect";  // CGRect, in pixels of the original
inline constexpr std::string_view kUTTypeImage = "public.image";

// The info dictionary handed to the delegate: values of the types noted by the keys above.
class UIImagePickerMediaInfo {
public:
    void set(std::string_view key, std::any value) { values_[std::string(key)] = std::move(value); }
    bool contains(std::string_view key) const { return values_.count(std::string(key)) > 0; }
    // The value under key when it is a T, else nullptr.
    template <class T>
    const T* get(std::string_view key) const {
        auto it = values_.find(std::string(key));
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The image under key, or nullptr.
    std::shared_ptr<UIImage> image(std::string_view key) const {
        const auto* image = get<std::shared_ptr<UIImage>>(key);
        return image ? *image : nullptr;
    }

private:
    std::map<std::string, std::any> values_;
};

// What an image picker tells its delegate. Optional: the defaults dismiss the picker, as
// the platform does for a delegate that does not answer.
class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(
        UIImagePickerController& picker, const UIImagePickerMediaInfo& info);
    virtual void imagePickerControllerDidCancel(UIImagePickerController& picker);
};

// The screens that let the user choose a photo from the simulated phone's photo album
// (the platform's UIImagePickerController), to be presented modally.
//
// Sources: the photo library and the saved-photos album are both the device's album
// (ALAssetsLibrary: its saved photos, oldest first); the phone has no camera, so
// isSourceTypeAvailable(Camera) is false and setSourceType refuses it (logged). When the
// device denies the app the album (or restricts it), no photos are offered.
// Screens: a grid of the album's photos under a bar with a "Cancel" button, scrolling; tapping
// a photo picks it; an album without photos (or one the app may not read) says so on the page.
// The grid shows thumbnails made only for the rows in sight and just ahead, off the main
// thread and at the cells' size (detail/PhotoThumbnails.h), kept in a cache bounded by bytes
// and, small, in the album's thumbnail folder for the next time;
// a cell is grey until its thumbnail comes, and stays grey for a file that cannot be read
// (picking that one is ignored, logged). A photo is decoded whole only when picked. With
// allowsEditing, a move-and-scale screen follows that shows the square the photo will be cut
// to (centred, as wide as the photo's shorter side), with "Cancel" (back to the grid) and
// "Choose". Their texts are in the device's language (detail/SystemTexts.h): "取消", "选取"
// on a Chinese phone.
// Picking tells the delegate, with the media type, the original image and, with editing,
// the edited image and the crop rectangle; cancelling tells it too. The picker stays on
// screen until the delegate dismisses it (the delegate's defaults do).
// Scripting: tests (and the window shell) act as the user with selectPhotoAtIndex,
// choosePhoto and cancel, or by tapping the screens.
// Delegate: held weakly (or a responder by pointer); when it is also a
// UINavigationControllerDelegate it is the navigation delegate too, as on the platform.
// Thread: main thread only.
class UIImagePickerController : public UINavigationController {
public:
    UIImagePickerController();
    ~UIImagePickerController() override;

    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);
    // kUTTypeImage for the available sources, nothing for the others.
    static std::vector<std::string> availableMediaTypesForSourceType(
        UIImagePickerControllerSourceType type);

    // Readies the album's first screen ahead of a picker: keeps in the album's thumbnail
    // folder, off the main thread, the thumbnails of the photos a full-screen grid shows
    // first, where they are not kept yet, so that the grid reads them at the tap rather
    // than decode 12-megapixel photos then (detail::PhotoThumbnails::keepFirstPhotosAhead).
    // For screens that offer a picker, once they are on screen; cheap when the thumbnails
    // are kept already.
    static void prepareFirstScreenAhead();

    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(UIImagePickerControllerSourceType type);
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }

    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate);
    template <class T>
    requires std::is_base_of_v<UIImagePickerControllerDelegate, T>
    void setDelegate(T* delegate) {
        pickerDelegate_.set(delegate);
        if constexpr (std::is_base_of_v<UINavigationControllerDelegate, T>)
            UINavigationController::setDelegate(delegate);
    }
    UIImagePickerControllerDelegate* imagePickerDelegate() const { return pickerDelegate_.get(); }

    // --- What the user does
    // The photos offered (the album when the picker's first screen loaded).
    size_t photoCount();
    // Taps the photo at index (ignored, logged, when there is none).
    void selectPhotoAtIndex(size_t index);
    // "Choose" on the move-and-scale screen (ignored elsewhere).
    void choosePhoto();
    // "Cancel".
    void cancel();

    // --- For tests and benchmarks: the grid's thumbnails, as they stand.
    struct ThumbnailFigures {
        size_t made = 0;          // thumbnails made (or tried) for the grid at its cell size
        size_t readStored = 0;    // of those, the ones read back from the album's thumbnails
        size_t cachedBytes = 0;   // the pixel bytes the thumbnail cache holds
        size_t cacheLimit = 0;    // the cache's bound, in bytes
        size_t outstanding = 0;   // thumbnails queued or being made
        size_t cellsShown = 0;    // cells of the grid in sight
        size_t cellsWaiting = 0;  // of those, the ones still grey
        size_t cellsPreview = 0;  // of those, the ones showing a preview still to be refined
    };
    ThumbnailFigures thumbnailFigures();
    // The bound of the thumbnail cache (PhotoThumbnails::kDefaultCacheLimit to begin with).
    void setThumbnailCacheLimit(size_t bytes);

    // For the picker's screens.
    void finishPicking(const std::shared_ptr<UIImage>& original, bool edited);

private:
    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceTypePhotoLibrary;
    std::vector<std::string> mediaTypes_{std::string(kUTTypeImage)};
    bool allowsEditing_ = false;
    DelegateRef<UIImagePickerControllerDelegate> pickerDelegate_;
};
