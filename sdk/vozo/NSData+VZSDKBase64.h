#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

// Base64 as the Vozo library writes and reads it (RFC 4648, standard alphabet).

// The padded text, with a CR LF after every 64 characters (48 bytes) but never after
// the last line.
std::string vzsdk_base64EncodedString(const Data& data);
// The bytes of a text read leniently: groups of four alphabet characters, every other
// character (padding, line breaks, anything else) skipped; a last group of three
// characters gives two bytes, of two one byte, of one nothing.
Data vzsdk_dataFromBase64String(std::string_view text);
