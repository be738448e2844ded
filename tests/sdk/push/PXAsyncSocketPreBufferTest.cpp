// Groups: positions (bytes in and out, both back to the start once drained); growth (by
// exactly the shortfall, keeping unread bytes).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sdk/push/PXAsyncSocketPreBuffer.h"

namespace {

void put(PXAsyncSocketPreBuffer& buffer, const std::string& bytes) {
    buffer.ensureCapacityForWrite(bytes.size());
    std::memcpy(buffer.writeBuffer(), bytes.data(), bytes.size());
    buffer.didWrite(bytes.size());
}

std::string take(PXAsyncSocketPreBuffer& buffer, size_t count) {
    std::string bytes(reinterpret_cast<const char*>(buffer.readBuffer()), count);
    buffer.didRead(count);
    return bytes;
}

}  // namespace

TEST(PXAsyncSocketPreBufferTest, DrainingReturnsBothPositionsToTheStart) {
    PXAsyncSocketPreBuffer buffer(8);
    put(buffer, "abcdef");
    EXPECT_EQ(take(buffer, 4), "abcd");
    EXPECT_EQ(buffer.availableBytes(), 2u);
    EXPECT_EQ(buffer.availableSpace(), 2u);  // the read position does not free space yet
    EXPECT_EQ(take(buffer, 2), "ef");
    EXPECT_EQ(buffer.availableBytes(), 0u);
    EXPECT_EQ(buffer.availableSpace(), 8u);
}

TEST(PXAsyncSocketPreBufferTest, GrowsByExactlyTheShortfallAndKeepsUnreadBytes) {
    PXAsyncSocketPreBuffer buffer(8);
    put(buffer, "0123456");
    EXPECT_EQ(take(buffer, 3), "012");
    put(buffer, "789ABC");  // 1 byte free, 6 asked: grows by 5
    EXPECT_EQ(buffer.size(), 13u);
    EXPECT_EQ(take(buffer, buffer.availableBytes()), "3456789ABC");
    buffer.ensureCapacityForWrite(4);  // room enough: no growth, never shrinks
    EXPECT_EQ(buffer.size(), 13u);
}
