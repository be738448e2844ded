#include "platform/device/detail/DeviceFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSString.h"
#include "platform/security/SecRandom.h"

bool DeviceFiles::makeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

std::optional<Data> DeviceFiles::read(const std::string& path, size_t maxBytes, bool* missing) {
    if (missing) *missing = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (missing) *missing = errno == ENOENT;
        return std::nullopt;
    }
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

std::string DeviceFiles::makeUUIDString() {
    Data bytes = SecRandom::bytes(16);
    uint8_t* b = bytes.mutableBytes();
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);  // version 4: random
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return NSString::format("%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                            b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10],
                            b[11], b[12], b[13], b[14], b[15]);
}
