#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Data.h"

// What kind of image bytes are, judged by their first bytes alone (category
// NSData(ImageContentType)).

// "image/jpeg" (first byte 0xFF), "image/png" (0x89), "image/gif" (0x47), "image/tiff"
// (0x49 or 0x4D), "image/webp" (12 or more bytes that begin "RIFF" and whose twelfth
// byte ends "WEBP"), else nullopt; empty data gives nullopt. Only the first byte is
// looked at for the first four, so the answer is a guess that the decoder confirms.
std::optional<std::string> wi_contentTypeForImageData(const Data& data);

// The older name of wi_contentTypeForImageData (category NSData(ImageContentTypeDeprecated)).
std::optional<std::string> contentTypeForImageData(const Data& data);
