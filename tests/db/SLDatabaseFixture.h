#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "db/SLDatabase.h"
#include "db/SLResultSet.h"
#include "platform/foundation/Clock.h"
#include "tests/support/TemporaryDirectory.h"

// A connection open on a fresh database file in a temporary folder.
class SLDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = SLDatabase::databaseWithPath(path());
        ASSERT_TRUE(db_->open());
    }

    std::string path() const { return dir_.file("test.db"); }
    // A second connection to the same file, open.
    std::shared_ptr<SLDatabase> secondConnection() const {
        auto other = SLDatabase::databaseWithPath(path());
        EXPECT_TRUE(other->open());
        return other;
    }
    // Every row of column 0 of a query, as Values.
    std::vector<Value> column(const std::string& sql) {
        std::vector<Value> values;
        auto rs = db_->executeQuery(sql);
        EXPECT_TRUE(rs) << sql;
        while (rs && rs->next()) values.push_back(rs->objectForColumnIndex(0));
        return values;
    }

    TemporaryDirectory dir_;
    std::shared_ptr<SLDatabase> db_;
};

// The kit's clock for a test, moving forward by a fixed step at every reading of now()
// (the busy handler reads it once per call), from a large base so that zero is never
// special. onRead, when set, runs at each reading with its 0-based number.
class SteppingClock : public ClockSource {
public:
    explicit SteppingClock(NSTimeInterval step) : step_(step) { Clock::setSource(this); }
    ~SteppingClock() override { Clock::setSource(nullptr); }
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;

    NSTimeInterval now() override {
        const int n = reads_++;
        if (onRead) onRead(n);
        return 1.0e6 + step_ * n;
    }
    NSTimeInterval wallTime() override { return 1.4e9; }
    int reads() const { return reads_; }

    std::function<void(int read)> onRead;

private:
    NSTimeInterval step_;
    std::atomic<int> reads_{0};
};
