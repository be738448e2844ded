#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

struct sqlite3;

// The devserver's data: one SQLite connection (a file, or ":memory:") with the
// server's schema, and a few small calls that run SQL with bound arguments.
//
// Rows come back as dictionaries of Value keyed by column name (integers, reals,
// texts or null), so callers read them as row["username"].asString().
// Arguments bind in order to the statement's ?1, ?2 ... parameters; a numbered
// parameter may appear more than once in the SQL.
//
// A statement that fails (a busy database after the busy time-out, a full disk, a
// broken constraint) marks the store failed until clearFailure(); callers run a
// whole call and then check failed(), so no failure goes unnoticed.
//
// Thread: one thread at a time; the server serialises every request on its store.
class DevStore {
public:
    // Opens (creating when missing) the database and its schema; nullptr with the
    // reason in error when the file cannot be opened or the schema not made. A
    // database locked by another connection is waited for up to busyTimeoutMs.
    static std::unique_ptr<DevStore> open(const std::string& path, std::string* error,
                                          int busyTimeoutMs = 5000);
    ~DevStore();
    DevStore(const DevStore&) = delete;
    DevStore& operator=(const DevStore&) = delete;

    using Args = std::initializer_list<Value>;

    // Every row of a query.
    std::vector<Value> rows(std::string_view sql, Args args = {});
    // The first row, or nullopt when there is none.
    std::optional<Value> row(std::string_view sql, Args args = {});
    // The first column of the first row as an integer (fallback when there is no row).
    int64_t integer(std::string_view sql, Args args = {}, int64_t fallback = 0);
    // Runs a statement that returns no rows: true when it succeeded.
    bool run(std::string_view sql, Args args = {});
    int64_t lastInsertId() const;
    // The message of the last failure (empty when none).
    const std::string& lastError() const { return lastError_; }
    // Whether any statement failed since the last clearFailure().
    bool failed() const { return failed_; }
    void clearFailure() { failed_ = false; }

    // BEGIN (IMMEDIATE takes the write lock at once, waiting for it as for any busy
    // database, instead of failing at the first write) / COMMIT / ROLLBACK.
    bool begin(bool immediate = false) { return run(immediate ? "BEGIN IMMEDIATE" : "BEGIN"); }
    bool commit() { return run("COMMIT"); }
    void rollback() { run("ROLLBACK"); }

private:
    explicit DevStore(sqlite3* db) : db_(db) {}
    bool createSchema();

    void fail(std::string message);

    sqlite3* db_;
    std::string lastError_;
    bool failed_ = false;
};
