#pragma once

#include <string>
#include <string_view>

namespace hn::detail {

// The MIME type for a file-name extension (compared without case, no dot), from a
// table of the common document, image, audio, video and archive types;
// "application/octet-stream" for any other extension and for none.
std::string contentTypeForPathExtension(std::string_view extension);

}  // namespace hn::detail
