// Groups: content type by first bytes (every kind, the WebP length rule, empty data).
#include <gtest/gtest.h>

#include "images/NSData+ImageContentType.h"
#include "tests/images/WebImageTestSupport.h"

namespace {
// The bytes of a literal, zero bytes included, without the terminating zero.
template <size_t N>
Data literal(const char (&text)[N]) {
    // N counts the terminating zero: the WebP literal below has N = 13 and gives 12 bytes.
    // Measuring it with strlen would stop after 5, at the first zero byte.
    return Data(text, N - 1);
}
}  // namespace

namespace {
// An empty type means that the bytes match no known image kind.
struct SniffCase {
    const char* name;
    Data data;
    std::optional<std::string> type;
};
}  // namespace

TEST(NSDataImageContentType, SniffsTheTypeFromTheFirstBytes) {
    // A first byte of 0x52 does not settle the type. The tag in bytes 8 to 11 must read WEBP, so
    // 11 bytes are too few, and 12 bytes with WAVE there are refused as well.
    const SniffCase cases[] = {
        {.name = "real JPEG", .data = images_test::jpeg(4, 4, 0xFF0000), .type = "image/jpeg"},
        {.name = "real PNG", .data = images_test::png(4, 4, 0x00FF00), .type = "image/png"},
        {.name = "real GIF", .data = images_test::gif(4, 4, {10, 10}), .type = "image/gif"},
        {.name = "TIFF little-endian", .data = Data{0x49, 0x49, 0x2A, 0x00}, .type = "image/tiff"},
        {.name = "TIFF big-endian", .data = Data{0x4D, 0x4D, 0x00, 0x2A}, .type = "image/tiff"},
        {.name = "only the first byte counts", .data = Data{0xFF}, .type = "image/jpeg"},
        {.name = "WebP, 12 bytes", .data = literal("RIFF\x10\0\0\0WEBP"), .type = "image/webp"},
        {.name = "0x52 but 11 bytes", .data = literal("RIFF\x10\0\0\0WEB"), .type = std::nullopt},
        {.name = "RIFF that is no WebP",
         .data = literal("RIFF\x10\0\0\0WAVE"),
         .type = std::nullopt},
        {.name = "text", .data = Data::fromString("<html>"), .type = std::nullopt},
        {.name = "empty", .data = Data(), .type = std::nullopt},
    };
    for (const SniffCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two empty optionals compare equal, so the refused rows are checked by the same line.
        EXPECT_EQ(wi_contentTypeForImageData(c.data), c.type);
        EXPECT_EQ(contentTypeForImageData(c.data), c.type) << "the older name answers the same";
    }
}
