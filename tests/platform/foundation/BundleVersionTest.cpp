/*
 * Checks that version strings are ordered by the numeric value of their digit runs, using a table
 * of pairs compared in both directions.
 */
#include <gtest/gtest.h>

#include "platform/foundation/BundleVersion.h"

TEST(BundleVersionTest, ComparesDigitRunsByValue) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // A missing component is not zero: "1.4" sorts before "1.4.0".
    const Case cases[] = {
        {"6.0", "6.0", 0},    {"5.1.1", "6.0", -1},   {"10.0", "6.0", 1},
        {"1.4.1", "1.5", -1}, {"1.4.0", "1.4.1", -1}, {"1.4", "1.4.0", -1},
        {"007", "7", 0},      {"a10", "a9", 1},       {"", "1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(BundleVersion::compareNumeric(c.a, c.b), c.order);
        EXPECT_EQ(BundleVersion::compareNumeric(c.b, c.a), -c.order);
    }
}
