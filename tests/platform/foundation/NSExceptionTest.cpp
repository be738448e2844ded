/*
 * Checks that NSException::raise throws instead of returning, that the caught exception gives back
 * its name, reason, joined text and a call stack, and that a handler for std::exception catches it
 * too.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NSException.h"

TEST(NSException, RaiseCarriesNameReasonAndCallStack) {
    try {
        NSException::raise("Invalid value", "1 should be of type CGPoint");
        FAIL() << "raise returned";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Invalid value");
        EXPECT_EQ(e.reason(), "1 should be of type CGPoint");
        EXPECT_STREQ(e.what(), "Invalid value: 1 should be of type CGPoint");
        EXPECT_FALSE(e.callStackSymbols().empty());
    }
}

TEST(NSException, CaughtAsStandardException) {
    EXPECT_THROW(NSException::raise(NSRangeException, "index (3) beyond bounds (2)"),
                 std::exception);
}
