/*
 * Makes folders, reads files with a size limit and turns identifiers into file names, reporting
 * failure through return values.
 */
#include "platform/device/detail/DeviceFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/foundation/NSFileContents.h"

bool DeviceFiles::makeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Looks at the result instead of what create_directories returned, which is false for a folder
    // that already existed.
    return std::filesystem::is_directory(path, ec);
}

std::optional<Data> DeviceFiles::read(const std::string& path, size_t maxBytes, bool* missing) {
    if (missing) *missing = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Other errors, such as a denied permission, leave missing false, so a caller can tell an
        // absent file from an unreadable one.
        if (missing) *missing = errno == ENOENT;
        return std::nullopt;
    }
    // Checked before reading, so a file already too large is not loaded.
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) return std::nullopt;
    auto bytes = dataWithContentsOfFile(path);
    // The file may have grown between the two looks.
    if (bytes && bytes->length() > maxBytes) return std::nullopt;
    return bytes;
}

std::string DeviceFiles::safeName(std::string_view bundleIdentifier) {
    if (bundleIdentifier.empty() || bundleIdentifier == "." || bundleIdentifier == ".." ||
        bundleIdentifier.find('/') != std::string_view::npos ||
        bundleIdentifier.find('\0') != std::string_view::npos)
        return "unknown";
    return std::string(bundleIdentifier);
}
