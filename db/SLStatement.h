#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

// One prepared SQLite statement, with what SLDatabase's statement cache needs to know
// about it: the SQL text it is cached under, how often it ran, and whether a result
// set is stepping it right now.
//
// Lifetime: held by shared_ptr, by the connection's cache and by the result set that
// steps it. The statement owns its handle and finalizes it when closed or destroyed;
// the connection closes the statements of its cache when it closes itself.
// Thread: that of the connection it belongs to.
class SLStatement {
public:
    SLStatement() = default;
    // Takes ownership of the handle (which may be null).
    explicit SLStatement(sqlite3_stmt* statement) : statement_(statement) {}
    SLStatement(const SLStatement&) = delete;
    SLStatement& operator=(const SLStatement&) = delete;
    ~SLStatement() = default;  // finalizes the handle, if any

    // The handle; null after close().
    sqlite3_stmt* statement() const { return statement_.get(); }
    // Takes ownership of the handle, finalizing the one held before.
    void setStatement(sqlite3_stmt* statement) { statement_.reset(statement); }

    const std::string& query() const { return query_; }
    void setQuery(std::string query) { query_ = std::move(query); }
    int64_t useCount() const { return useCount_; }
    void setUseCount(int64_t useCount) { useCount_ = useCount; }
    bool inUse() const { return inUse_; }
    void setInUse(bool inUse) { inUse_ = inUse; }

    // Finalizes the handle and drops it; no longer in use. Safe to call twice.
    void close();
    // Rewinds the handle so that it can run again; no longer in use. The values bound
    // to it stay bound: every execution binds all of its parameters afresh.
    void reset();

    // "<SLStatement: 0x…> 2 hit(s) for query select …".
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
