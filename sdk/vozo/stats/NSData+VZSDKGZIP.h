#pragma once

#include <cstddef>
#include <optional>

#include "platform/foundation/Data.h"

// gzip compression of upload bodies, and expansion of gzip or zlib streams, with zlib.

// Compresses data into one gzip member. level is a fraction from 0.0 to 1.0 (zlib's
// level is level * 9, rounded); a negative level is zlib's default. nullopt for empty
// data, a level zlib refuses, or a stream that did not finish.
std::optional<Data> vzsdk_gzippedDataWithCompressionLevel(const Data& data, float level);
// The same at zlib's default level.
std::optional<Data> vzsdk_gzippedData(const Data& data);

// The most bytes an expansion gives: a small stream cannot claim more memory than this.
inline constexpr size_t kVZSDKGunzipMaxBytes = 64u * 1024 * 1024;

// The expanded bytes of a gzip or zlib stream (the header tells which); nullopt for
// empty data, a damaged or truncated stream, or more than kVZSDKGunzipMaxBytes.
std::optional<Data> vzsdk_gunzippedData(const Data& data);
