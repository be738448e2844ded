#pragma once

#include <gtest/gtest.h>

#include "platform/foundation/VirtualClock.h"

// A test that runs on virtual time with fresh shared state. The fixture's clock_ is the
// kit's clock for the test (VirtualClock.h says how time moves); before and after each
// test the shared state of the foundation is reset (resetSharedState). Suites of other
// modules derive from it and reset their own shared objects in their SetUp/TearDown.
class VirtualTimeTest : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }
    void TearDown() override { resetSharedState(); }

    // Lets running background work finish (up to a few real seconds), then drops pending
    // dispatch_after requests, the main queue's blocks, the main run loop's timers, sources,
    // observers and blocks, the main NSOperationQueue's operations and every observer of
    // the default notification center. Call on the main thread.
    static void resetSharedState();

    VirtualClock clock_;
};
