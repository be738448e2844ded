/*
 * Stores encoded images as numbered files in the album folder and reports the outcome on the main
 * queue. A write checks access first, then the image signature, then saves, and the first step
 * that fails decides the error. No counter is stored: the next number comes from the files already
 * in the folder, which is why finding it and writing the file happen under one lock.
 */
#include "platform/device/ALAssetsLibrary.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <mutex>

#include "platform/device/DeviceFacts.h"
#include "platform/device/detail/DeviceFiles.h"
#include "platform/device/detail/FileLock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUUID.h"

namespace {

std::mutex& albumLock() {
    static std::mutex m;
    return m;
}

std::string albumFolder() { return DeviceFolder::path() + "/photos/DCIM/100APPLE"; }

// "JPG", "PNG" or "GIF" from the bytes' signature, or empty.
std::string extensionFor(const Data& bytes) {
    // Data shorter than a signature, including empty data, matches none of them and is later
    // reported as invalid.
    const std::string_view b = bytes.view();
    if (b.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "PNG";
    if (b.starts_with("\xff\xd8\xff")) return "JPG";
    if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "GIF";
    return {};
}

// The number of a saved photo's file name ("IMG_0042.JPG" is 42), or 0.
int photoNumber(const std::string& file) {
    // The shortest name that can count has nine characters, such as "IMG_1.JPG".
    if (!file.starts_with("IMG_") || file.size() < 9) return 0;
    int n = 0;
    const char* first = file.data() + 4;
    const char* last = file.data() + file.find('.', 4);
    if (last < first) return 0;
    const auto [end, ec] = std::from_chars(first, last, n);
    // The whole part before the dot must be digits: "IMG_12a4.JPG" gives 0, and so does a number
    // too large for int.
    return ec == std::errc() && end == last ? n : 0;
}

// Sorts by number, not by name, since as text "IMG_10000" would come before "IMG_9999". The last
// element is therefore the photo with the highest number, which savePhoto relies on.
std::vector<std::string> photoFiles() {
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    // With the error code passed in, a folder that does not exist yet gives an empty list instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(albumFolder(), ec)) {
        const std::string file = entry.path().filename().string();
        if (const int n = photoNumber(file); n > 0) found.emplace_back(n, entry.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

// Writes the photo under the next free number; the file's path, or nullopt.
std::optional<std::string> savePhoto(const Data& bytes, const std::string& extension) {
    std::lock_guard guard(albumLock());
    // The folder has to exist before the lock file inside it can be opened. That file has no photo
    // number, so photoFiles skips it.
    if (!DeviceFiles::makeFolder(albumFolder())) return std::nullopt;
    FileLock lock(albumFolder() + "/.lock");
    if (!lock.held()) return std::nullopt;
    int next = 1;
    // One more than the highest number, whatever the extension; gaps are not filled, so photos 1
    // and 3 are followed by 4.
    if (const auto files = photoFiles(); !files.empty())
        next = photoNumber(std::filesystem::path(files.back()).filename().string()) + 1;
    // Padded to at least four digits: 42 gives "IMG_0042.JPG", while 10000 simply takes five.
    const std::string path = albumFolder() + NSString::format("/IMG_%04d.", next) + extension;
    if (!writeToFile(bytes, path, true)) return std::nullopt;
    return path;
}

}  // namespace

ALAssetsLibrary::ALAuthorizationStatus ALAssetsLibrary::authorizationStatus() {
    // The cast relies on the device fact using the same numbers as the enum, 0 to 3.
    return static_cast<ALAuthorizationStatus>(DeviceFacts::current().photoLibraryAccess);
}

void ALAssetsLibrary::writeImageDataToSavedPhotosAlbum(const Data& imageData,
                                                       WriteCompletion completion) const {
    std::optional<NSURL> assetURL;
    std::optional<NSError> error;
    const ALAuthorizationStatus status = authorizationStatus();
    const std::string extension = extensionFor(imageData);
    if (status == ALAuthorizationStatusDenied) {
        error = NSError::withDescription(
            ALAssetsLibraryErrorDomain, ALAssetsLibraryAccessUserDeniedError, "User denied access");
    } else if (status == ALAuthorizationStatusRestricted) {
        error = NSError::withDescription(ALAssetsLibraryErrorDomain,
                                         ALAssetsLibraryAccessGloballyDeniedError,
                                         "Global denied access");
    } else if (extension.empty()) {
        error = NSError::withDescription(ALAssetsLibraryErrorDomain,
                                         ALAssetsLibraryWriteInvalidDataError, "Invalid data");
    } else if (!savePhoto(imageData, extension)) {
        error = NSError::withDescription(ALAssetsLibraryErrorDomain,
                                         ALAssetsLibraryWriteFailedError, "Write failed");
    } else {
        // The id is a fresh UUID that is recorded nowhere else, so the URL does not lead back to
        // the saved file.
        assetURL = NSURL::URLWithString("assets-library://asset/asset." + extension +
                                        "?id=" + NSUUID().UUIDString() + "&ext=" + extension);
    }
    // Without a completion the photo is still saved, but a failure goes unreported.
    if (!completion) return;
    DispatchQueue::main()->async(
        [completion = std::move(completion), assetURL, error] { completion(assetURL, error); });
}

std::vector<std::string> ALAssetsLibrary::savedPhotoPaths() { return photoFiles(); }

std::string ALAssetsLibrary::thumbnailFolder() {
    return DeviceFolder::path() + "/photos/Thumbnails";
}
