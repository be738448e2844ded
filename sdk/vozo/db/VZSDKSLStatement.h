#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

// One prepared statement of VZSDKSLDatabase: the handle, the SQL text it is cached
// under and how often it ran.
//
// Lifetime: held by shared_ptr, by the connection's statement cache and by the result
// set that steps it. It owns its handle: close() and destruction finalize it.
// Thread: that of its connection.
class VZSDKSLStatement {
public:
    VZSDKSLStatement() = default;
    // Takes ownership of the handle (which may be null).
    explicit VZSDKSLStatement(sqlite3_stmt* statement) : statement_(statement) {}
    VZSDKSLStatement(const VZSDKSLStatement&) = delete;
    VZSDKSLStatement& operator=(const VZSDKSLStatement&) = delete;

    // The handle; null after close().
    sqlite3_stmt* statement() const { return statement_.get(); }
    const std::string& query() const { return query_; }
    void setQuery(std::string query) { query_ = std::move(query); }
    int64_t useCount() const { return useCount_; }
    void setUseCount(int64_t useCount) { useCount_ = useCount; }
    // Whether a result set is stepping the statement right now; such a statement is
    // not handed out again by the cache.
    bool inUse() const { return inUse_; }
    void setInUse(bool inUse) { inUse_ = inUse; }

    // Finalizes the handle and drops it. Safe to call twice.
    void close();
    // Rewinds the handle, when there is one, so that it can run again; answers
    // sqlite3_reset's result (SQLITE_OK without a handle). No longer in use.
    int reset();

    // "<VZSDKSLStatement: 0x…> 2 hit(s) for query select …".
    std::string description() const;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
    std::string query_;
    int64_t useCount_ = 0;
    bool inUse_ = false;
};
