#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

// gzip streams with zlib, as the platform's libraries carry the routine: deflate with the
// default level behind a gzip wrapper (window bits 31, memory level 8), and inflate of a
// gzip or zlib stream (window bits 47) with synchronous flushing.
//
// Output grows in steps (8,192 bytes when compressing; half the input, at least 4,096
// bytes, when inflating, from a first buffer of 1.5 times the input), and inflation stops
// at a cap given by the caller, so a small stream cannot claim the memory of a large one.
// Thread: any; nothing is kept between calls.
class Gzip {
public:
    // Why an inflation failed.
    enum class Failure {
        None,
        Init,     // inflateInit2 refused
        End,      // inflateEnd refused
        Status,   // the stream ended with a result other than the end of the stream
        TooLong,  // more output than the cap
    };

    // The gzip stream of the data; nullopt for empty data or a refusal of zlib.
    static std::optional<Data> compress(const Data& data);
    // The inflated data; nullopt for empty data or a failure, with its kind in *failure
    // and, for Failure::Status, zlib's last result in *lastStatus.
    static std::optional<Data> inflate(const Data& data, size_t maxBytes,
                                       Failure* failure = nullptr, int* lastStatus = nullptr);
    // The log line the platform's libraries print for a failed inflation.
    static std::string describe(Failure failure, int lastStatus, size_t maxBytes);
};
