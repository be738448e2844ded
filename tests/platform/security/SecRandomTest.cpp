// Groups: the generator fills exactly what is asked and does not repeat itself.
#include <gtest/gtest.h>

#include "platform/security/SecRandom.h"

TEST(SecRandomTest, FillsTheWholeBufferWithFreshBytes) {
    uint8_t buffer[40] = {};
    ASSERT_EQ(SecRandom::copyBytes(32, buffer), errSecSuccess);
    EXPECT_EQ(buffer[32], 0);  // nothing past the count
    const Data a = SecRandom::bytes(32);
    const Data b = SecRandom::bytes(32);
    EXPECT_EQ(a.length(), 32u);
    EXPECT_NE(a, b);
    EXPECT_NE(a, Data(buffer, 32));
    EXPECT_TRUE(SecRandom::bytes(0).empty());
}
