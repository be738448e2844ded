/*
 * Compresses and expands byte buffers with zlib, each call working on its own z_stream, so calls
 * share no state. Both directions feed the whole input at once and loop over an output vector that
 * grows whenever total_out reaches its end, then cut it to the bytes written. A result is given
 * just when zlib reports the end of the stream; otherwise the caller gets nullopt.
 */
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sdk/vozo/stats/NSData+VZSDKGZIP.h"

namespace {

constexpr size_t kVZSDKGzipChunk = 16384;

}  // namespace

std::optional<Data> vzsdk_gzippedData(const Data& data) {
    return vzsdk_gzippedDataWithCompressionLevel(data, -1.0f);
}

std::optional<Data> vzsdk_gzippedDataWithCompressionLevel(const Data& data, float level) {
    if (data.empty()) return std::nullopt;
    // lround rounds halves away from zero: 0.5 gives 4.5 and so level 5. A fraction such as 1.2
    // gives 11, which deflateInit2 refuses.
    const int zlibLevel =
        level < 0 ? Z_DEFAULT_COMPRESSION : static_cast<int>(std::lround(level * 9.0f));
    z_stream stream{};
    // Window bits 31: a 32 KB window behind a gzip header and trailer.
    if (deflateInit2(&stream, zlibLevel, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // zlib declares next_in without const but does not write through it.
    stream.next_in = const_cast<Bytef*>(data.bytes());
    stream.avail_in = static_cast<uInt>(data.length());

    std::vector<uint8_t> out(kVZSDKGzipChunk);
    int rc = Z_OK;
    do {
        // Growth keeps the bytes already written: 16384 becomes 32768, then 49152, then 73728, as
        // half the size overtakes the chunk. The pointers are set again below because resize may
        // move the buffer.
        if (stream.total_out >= out.size())
            out.resize(out.size() + std::max(kVZSDKGzipChunk, out.size() / 2));
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        // All input is present, so each call asks to finish. A full output buffer means there may
        // be more to write, hence another pass; if the stream ended exactly at the buffer's end,
        // that pass adds nothing and reports the end again.
        rc = deflate(&stream, Z_FINISH);
    } while (stream.avail_out == 0 && rc != Z_STREAM_ERROR);
    const size_t written = stream.total_out;
    deflateEnd(&stream);
    // Only a finished stream is a whole gzip member.
    if (rc != Z_STREAM_END) return std::nullopt;
    out.resize(written);
    return Data(std::move(out));
}

std::optional<Data> vzsdk_gunzippedData(const Data& data) {
    if (data.empty()) return std::nullopt;
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(data.bytes());
    stream.avail_in = static_cast<uInt>(data.length());
    // Window bits 47: 15, and the header says gzip or zlib.
    if (inflateInit2(&stream, 47) != Z_OK) return std::nullopt;

    // At least 16 KB more each time: half of a 1-byte input is nothing.
    const size_t step = std::max(kVZSDKGzipChunk, data.length() / 2);
    // The first guess is one and a half times the input, under the cap: 40000 bytes start with
    // 60000 and then grow by 20000.
    std::vector<uint8_t> out(std::min(kVZSDKGunzipMaxBytes, data.length() + data.length() / 2));
    int rc = Z_OK;
    bool tooLong = false;
    do {
        if (stream.total_out >= out.size()) {
            // Still unfinished with the buffer at the cap: give up, but leave through inflateEnd
            // so that zlib's memory is released.
            if (out.size() >= kVZSDKGunzipMaxBytes) {
                tooLong = true;
                break;
            }
            out.resize(std::min(kVZSDKGunzipMaxBytes, out.size() + step));
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        // Z_OK means progress without the end. A truncated stream runs out of input and then
        // yields Z_BUF_ERROR, which ends the loop and fails the check below.
        rc = inflate(&stream, Z_SYNC_FLUSH);
    } while (rc == Z_OK);
    const size_t written = stream.total_out;
    const int endRc = inflateEnd(&stream);
    if (tooLong || rc != Z_STREAM_END || endRc != Z_OK) return std::nullopt;
    out.resize(written);
    return Data(std::move(out));
}
