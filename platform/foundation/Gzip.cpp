/*
 * Converts whole in-memory buffers to and from compressed streams in single calls. Both directions
 * loop over zlib with a growing vector, using the stream's total_out as the write position, and
 * trim the vector to the bytes produced. Success means zlib reported the end of the stream;
 * inflation also has to stay within the caller's cap.
 */
#include "platform/foundation/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr size_t kDeflateStep = 8192;
constexpr size_t kMinInflateStep = 4096;

}  // namespace

std::optional<Data> Gzip::compress(const Data& data) {
    // avail_in is a uInt, so a longer input would be cut short by the cast below.
    if (data.empty() || data.length() > UINT_MAX) return std::nullopt;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::vector<uint8_t> buffer(kDeflateStep);
    stream.next_in = const_cast<Bytef*>(data.bytes());
    stream.avail_in = static_cast<uInt>(data.length());
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out >= buffer.size()) buffer.resize(buffer.size() + kDeflateStep);
        // Set again on each pass, since resize() may have moved the storage.
        stream.next_out = buffer.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(buffer.size() - stream.total_out);
        // With Z_FINISH, Z_OK means the output space ran out, so the loop goes on with a larger
        // buffer until Z_STREAM_END.
        status = deflate(&stream, Z_FINISH);
    }
    const size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    buffer.resize(produced);
    return Data(std::move(buffer));
}

// The buffer never grows past one byte more than the cap: a stream that fills that byte
// is longer than allowed.
std::optional<Data> Gzip::inflate(const Data& data, size_t maxBytes, Failure* failure,
                                  int* lastStatus) {
    auto fail = [&](Failure why, int status) -> std::optional<Data> {
        if (failure) *failure = why;
        if (lastStatus) *lastStatus = status;
        return std::nullopt;
    };
    if (failure) *failure = Failure::None;
    if (data.empty() || data.length() > UINT_MAX) return fail(Failure::Status, Z_BUF_ERROR);
    const size_t limit = maxBytes + 1;
    const size_t step = std::max(data.length() / 2, kMinInflateStep);
    // For 1,000 input bytes and a cap of 2,000, the buffer starts at 1,500 and grows by min(1,500
    // + 4,096, 2,001) to 2,001.
    std::vector<uint8_t> buffer(std::min(data.length() + data.length() / 2, limit));
    z_stream stream{};
    if (inflateInit2(&stream, 47) != Z_OK) return fail(Failure::Init, Z_OK);
    stream.next_in = const_cast<Bytef*>(data.bytes());
    stream.avail_in = static_cast<uInt>(data.length());
    int status = Z_OK;
    bool tooLong = false;
    while (status == Z_OK) {
        if (stream.total_out >= buffer.size()) {
            if (buffer.size() >= limit) {
                tooLong = true;
                break;
            }
            buffer.resize(std::min(buffer.size() + step, limit));
        }
        stream.next_out = buffer.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(buffer.size() - stream.total_out);
        // A truncated stream ends the loop too: once no input is left and nothing more comes out,
        // zlib answers Z_BUF_ERROR.
        status = ::inflate(&stream, Z_SYNC_FLUSH);
    }
    const size_t produced = stream.total_out;
    // Runs before the result is judged, so the failures below have already released zlib's state.
    if (inflateEnd(&stream) != Z_OK) return fail(Failure::End, status);
    // The second test catches a stream that ends exactly on the extra byte, where the loop stops
    // with Z_STREAM_END and tooLong still false.
    if (tooLong || produced > maxBytes) return fail(Failure::TooLong, status);
    if (status != Z_STREAM_END) return fail(Failure::Status, status);
    buffer.resize(produced);
    return Data(std::move(buffer));
}

std::string Gzip::describe(Failure failure, int lastStatus, size_t maxBytes) {
    switch (failure) {
        case Failure::Init:
            return "Failed to init gunzip.";
        case Failure::End:
            return "Gunzip inflateEnd failed.";
        case Failure::TooLong:
            return "Gunzip failed: more than " + std::to_string(maxBytes) + " bytes of output.";
        case Failure::Status:
        case Failure::None:
            break;
    }
    return "Gunzip failed with status == " + std::to_string(lastStatus);
}
