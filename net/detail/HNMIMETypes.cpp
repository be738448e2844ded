/*
 * Maps a file-name extension to a MIME type by binary search in a constant table kept in sorted
 * order. The key is lowered first to match the table's lower-case entries, and a miss gives a
 * general binary type.
 */
#include "net/detail/HNMIMETypes.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/foundation/NSString.h"

namespace hn::detail {

namespace {

// Sorted by extension, for a binary search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 58> kTypes = {{
    {"3gp", "video/3gpp"},
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/aac"},
    {"aif", "audio/aiff"},
    {"aiff", "audio/aiff"},
    {"amr", "audio/amr"},
    {"avi", "video/avi"},
    {"bmp", "image/bmp"},
    {"caf", "audio/x-caf"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"epub", "application/epub+zip"},
    {"flac", "audio/flac"},
    {"gif", "image/gif"},
    {"gz", "application/x-gzip"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"key", "application/x-iwork-keynote-sffkey"},
    {"m4a", "audio/mp4"},
    {"m4v", "video/x-m4v"},
    {"md", "text/markdown"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"ogg", "audio/ogg"},
    {"pdf", "application/pdf"},
    {"plist", "application/x-plist"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rtf", "text/rtf"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"vcf", "text/vcard"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"zip", "application/zip"},
}};

// Stops the build when an entry is out of order, since the search could then miss entries that are
// present. Digits come before letters and a prefix before the longer word, as in "doc" before
// "docx". Too large an array size fails here too, because the empty trailing pairs would sort
// before "zip".
static_assert(std::is_sorted(kTypes.begin(), kTypes.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

}  // namespace

std::string contentTypeForPathExtension(std::string_view extension) {
    const std::string key = NSString::lowercaseString(extension);
    // Finds the first entry not less than the key, in about six comparisons for 58 entries.
    auto it =
        std::lower_bound(kTypes.begin(), kTypes.end(), key,
                         [](const auto& entry, const std::string& k) { return entry.first < k; });
    // That entry may be only the key's successor, or the end, so equality must be checked. "JPG"
    // is lowered and gives "image/jpeg"; "jpx" lands on "js" and "zzz" on the end, and both fall
    // through.
    if (it != kTypes.end() && it->first == key) return std::string(it->second);
    return "application/octet-stream";
}

}  // namespace hn::detail
