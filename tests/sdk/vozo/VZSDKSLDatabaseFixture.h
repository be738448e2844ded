#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/VZSDKSLResultSet.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"

// A wrapper connection open on a fresh database file in a temporary folder, on
// virtual time (busy waits move the clock instead of sleeping).
class VZSDKSLDatabaseTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        db_ = VZSDKSLDatabase::databaseWithPath(path());
        ASSERT_TRUE(db_->open());
    }

    std::string path() const { return dir_.file("vozo.db"); }
    // A second wrapper on the same file, open.
    std::shared_ptr<VZSDKSLDatabase> secondConnection() const {
        auto other = VZSDKSLDatabase::databaseWithPath(path());
        EXPECT_TRUE(other->open());
        return other;
    }
    // The 20 µs busy waits made while running body: each moves the virtual clock.
    template <class Body>
    long busyWaitsDuring(Body body) {
        const double start = clock_.now();
        body();
        return std::lround((clock_.now() - start) / 0.00002);
    }

    TemporaryDirectory dir_;
    std::shared_ptr<VZSDKSLDatabase> db_;
};
