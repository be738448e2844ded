// Groups: random numbers stay in range, cover it, and survive the whole 32-bit span.
#include <gtest/gtest.h>

#include <set>

#include "app/QVNumberKit.h"

TEST(QVNumberKitTest, StaysWithinTheRangeAndCoversIt) {
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        int32_t n = QVNumberKit::getRandomNumber(-3, 3);
        ASSERT_GE(n, -3);
        ASSERT_LE(n, 3);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(QVNumberKit::getRandomNumber(5, 5), 5);
    // Ranges at the edges of 32 bits, and the whole span (to - from + 1 wraps to 0).
    for (int i = 0; i < 100; ++i) {
        EXPECT_GE(QVNumberKit::getRandomNumber(INT32_MAX - 1, INT32_MAX), INT32_MAX - 1);
        EXPECT_LE(QVNumberKit::getRandomNumber(INT32_MIN, INT32_MIN + 1), INT32_MIN + 1);
        QVNumberKit::getRandomNumber(INT32_MIN, INT32_MAX);
    }
}
