#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

// The folder of pictures that the server serves at "/vesk/pic/<name>": uploaded
// card pictures, book covers and avatars, and the seeded pictures.
//
// Names are made here, never taken from a client: an upload is stored under a
// fresh random name, and only plain names (letters, digits, "-", "_" and one ".")
// are ever looked up, so no request reaches a file outside the folder.
// Thread: any; files are written whole under a temporary name and then renamed.
class DevPictures {
public:
    // The largest picture accepted from a client.
    static constexpr size_t kMaxUploadBytes = size_t(4) << 20;

    explicit DevPictures(std::string folder) : folder_(std::move(folder)) {}
    // Creates the folder when missing; false with the reason in error.
    bool prepare(std::string* error) const;
    const std::string& folder() const { return folder_; }

    // Stores the bytes of an uploaded picture when they are a JPEG or PNG picture
    // that decodes; its new name, or nullopt for anything else.
    std::optional<std::string> storeUpload(std::string_view bytes) const;
    // Stores a copy of a stored picture scaled down so that its longer side is at most
    // maxSide pixels (as JPEG); its name, or nullopt when the source does not decode.
    std::optional<std::string> storeScaledCopy(const std::string& name, int maxSide) const;
    // Writes a picture under the given plain name (seeding); false when it fails.
    bool write(const std::string& name, const Data& bytes) const;
    bool exists(const std::string& name) const;
    void remove(const std::string& name) const;

    // The file behind a plain name, or nullopt when the name is not plain or the file
    // is missing.
    std::optional<std::string> pathForName(std::string_view name) const;
    // "image/jpeg" or "image/png" by the name's extension.
    static const char* contentType(std::string_view name);
    static bool isPlainName(std::string_view name);

private:
    std::string folder_;
};
