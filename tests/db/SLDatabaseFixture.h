#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/SLDatabase.h"
#include "db/SLResultSet.h"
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
