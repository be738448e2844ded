// The connection: opening, closing, the busy handler, the statement cache, the list
// of open result sets, errors, dates and keys. Execution is in SLDatabaseExecution.cpp,
// transactions and functions in SLDatabaseTransactions.cpp, single values and schema
// in SLDatabaseAdditions.cpp.
//
// Invariants:
//  (1) db_ is either null or a handle that opened successfully. A failed open closes
//      what SQLite handed back at once, so a later open tries again.
//  (2) close() is the one place that releases db_; the destructor calls it. It
//      finalizes cached statements and closes open result sets before the handle.
//  (3) The busy handler is installed only while open and the interval is positive;
//      its context is this connection, which outlives the handle by (2). It reads the
//      time and sleeps through the kit's clock, so tests drive it in virtual time.
//  (4) openResultSets_ lists exactly the open result sets whose parent is this
//      connection; each removes itself as it closes or changes parent. They hold the
//      connection strongly, so it cannot be destroyed while any is listed.
#include "db/SLDatabase.h"

#include <cassert>
#include <cstdlib>
#include <random>

#include "db/SLResultSet.h"
#include "db/SLStatement.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimeZone.h"

std::shared_ptr<SLDatabase> SLDatabase::databaseWithPath(std::optional<std::string> path) {
    return std::make_shared<SLDatabase>(Private(), std::move(path));
}

SLDatabase::SLDatabase(Private, std::optional<std::string> path) : databasePath_(std::move(path)) {
    if (!sqlite3_threadsafe()) {
        NSLog("sqlite3_threadsafe()");
        assert(!"sqlite3_threadsafe()");
        std::abort();  // sharing connections between threads needs SQLite's own locks
    }
}

SLDatabase::~SLDatabase() { close(); }

// ---- Class-level values

std::string SLDatabase::SLDBUserVersion() { return "2.5"; }

uint32_t SLDatabase::SLDBVersion() {
    static const uint32_t version = [] {
        std::vector<std::string> parts =
            NSString::componentsSeparatedByString(SLDBUserVersion(), ".");
        while (parts.size() < 3) parts.push_back("0");
        const std::string digits = NSString::componentsJoinedByString(parts, "");
        return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    }();
    return version;
}

std::string SLDatabase::sqliteLibVersion() { return sqlite3_libversion(); }

bool SLDatabase::isSQLiteThreadSafe() { return sqlite3_threadsafe() != 0; }

std::shared_ptr<NSDateFormatter> SLDatabase::storeableDateFormat(const std::string& format) {
    auto formatter = std::make_shared<NSDateFormatter>(format);
    formatter->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
    formatter->setLocaleIdentifier("en_US");
    return formatter;
}

std::string SLDatabase::sqlitePath() const {
    if (!databasePath_) return ":memory:";
    return *databasePath_;
}

std::string SLDatabase::description() const {
    return NSString::format("<SLDatabase: %p>", static_cast<const void*>(this));
}

// ---- Opening and closing

bool SLDatabase::open() { return openHandle(0, false); }

bool SLDatabase::openWithFlags(int flags) { return openHandle(flags, true); }

bool SLDatabase::openHandle(int flags, bool withFlags) {
    if (db_) return true;
    const std::string path = sqlitePath();
    sqlite3* handle = nullptr;
    const int rc = withFlags ? sqlite3_open_v2(path.c_str(), &handle, flags, nullptr)
                             : sqlite3_open(path.c_str(), &handle);
    if (rc != SQLITE_OK) {
        NSLog("error opening!: %d", rc);
        sqlite3_close(handle);  // (1): SQLite hands back a handle even on failure
        return false;
    }
    db_ = handle;
    if (maxBusyRetryTimeInterval_ > 0)
        setMaxBusyRetryTimeInterval(maxBusyRetryTimeInterval_);  // (3)
    return true;
}

bool SLDatabase::close() {
    auto self = weak_from_this().lock();  // a closing result set may hold our last reference
    clearCachedStatements();
    closeOpenResultSets();
    if (!db_) return true;

    int rc = sqlite3_close(db_);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // Statements someone prepared on the raw handle and never finalized.
        bool finalizedAny = false;
        while (sqlite3_stmt* leaked = sqlite3_next_stmt(db_, nullptr)) {
            NSLog("Closing leaked statement");
            sqlite3_finalize(leaked);
            finalizedAny = true;
        }
        if (finalizedAny) rc = sqlite3_close(db_);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Still in use (an unfinished backup, say): SQLite frees the handle, and its
            // file locks, once that user lets go, rather than never.
            sqlite3_close_v2(db_);
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK) NSLog("error closing!: %d", rc);
    db_ = nullptr;
    return true;
}

bool SLDatabase::goodConnection() {
    if (!db_) return false;
    std::shared_ptr<SLResultSet> rs =
        executeQuery("select name from sqlite_master where type='table'");
    if (rs) rs->close();
    return rs != nullptr;
}

bool SLDatabase::databaseExists() const {
    if (!db_) {
        NSLog("The SLDatabase %s is not open.", description().c_str());
        return false;
    }
    return true;
}

void SLDatabase::warnInUse() const {
    NSLog("The SLDatabase %s is currently in use.", description().c_str());
}

// ---- Busy handling

void SLDatabase::setMaxBusyRetryTimeInterval(double timeout) {
    maxBusyRetryTimeInterval_ = timeout;
    if (!db_) return;
    if (timeout > 0) {
        sqlite3_busy_handler(db_, &SLDatabase::busyHandler, this);
    } else {
        sqlite3_busy_handler(db_, nullptr, nullptr);
    }
}

int SLDatabase::busyHandler(void* context, int count) {
    auto* self = static_cast<SLDatabase*>(context);
    const double now = Clock::now();
    if (count == 0) {
        self->startBusyRetryTime_ = now;
        return 1;
    }
    if (now - self->startBusyRetryTime_ >= self->maxBusyRetryTimeInterval_) return 0;

    // A random 50 to 99 ms, so that competing connections do not wake in step. The
    // sleep is the kit's, on its clock: under a virtual clock it takes no real time.
    thread_local std::minstd_rand random{std::random_device{}()};
    const int milliseconds = std::uniform_int_distribution<int>(0, 49)(random) + 50;
    NSThread::sleepForTimeInterval(milliseconds / 1000.0);
    return 1;
}

int SLDatabase::busyRetryTimeout() const {
    NSLog("%s:%d", __func__, __LINE__);
    NSLog("SLDB: busyRetryTimeout no longer works, please use maxBusyRetryTimeInterval");
    return -1;
}

void SLDatabase::setBusyRetryTimeout(int) {
    NSLog("%s:%d", __func__, __LINE__);
    NSLog("SLDB: setBusyRetryTimeout does nothing, please use setMaxBusyRetryTimeInterval:");
}

// ---- Statement cache and result sets

void SLDatabase::setShouldCacheStatements(bool value) {
    shouldCacheStatements_ = value;
    if (value && !cachedStatements_) cachedStatements_.emplace();
    // Statements that open result sets still step stay alive with them.
    if (!value) cachedStatements_.reset();
}

std::shared_ptr<SLStatement> SLDatabase::cachedStatementForQuery(std::string_view sql) const {
    if (!cachedStatements_) return nullptr;
    auto it = cachedStatements_->find(sql);
    if (it == cachedStatements_->end()) return nullptr;
    for (const auto& statement : it->second) {
        if (!statement->inUse()) return statement;
    }
    return nullptr;
}

void SLDatabase::setCachedStatement(const std::shared_ptr<SLStatement>& statement,
                                    std::string_view sql) {
    statement->setQuery(std::string(sql));
    if (!cachedStatements_) cachedStatements_.emplace();
    auto it = cachedStatements_->find(sql);
    if (it == cachedStatements_->end())
        it = cachedStatements_
                 ->emplace(std::string(sql), std::vector<std::shared_ptr<SLStatement>>())
                 .first;
    it->second.push_back(statement);
}

void SLDatabase::clearCachedStatements() {
    if (!cachedStatements_) return;
    for (auto& [sql, statements] : *cachedStatements_) {
        for (const auto& statement : statements) statement->close();
    }
    cachedStatements_->clear();
}

void SLDatabase::resultSetDidOpen(SLResultSet* resultSet) { openResultSets_.push_back(resultSet); }

void SLDatabase::resultSetDidClose(const SLResultSet* resultSet) {
    std::erase(openResultSets_, resultSet);
}

void SLDatabase::closeOpenResultSets() {
    const std::vector<SLResultSet*> open = openResultSets_;  // detaching edits the list
    for (SLResultSet* resultSet : open) {
        resultSet->setParentDB(nullptr);  // (4): leaves the list, its close will not call back
        resultSet->close();
    }
    openResultSets_.clear();
}

// ---- Errors

int SLDatabase::lastErrorCode() const { return db_ ? sqlite3_errcode(db_) : SQLITE_MISUSE; }

std::string SLDatabase::lastErrorMessage() const {
    return db_ ? sqlite3_errmsg(db_) : "database is not open";
}

bool SLDatabase::hadError() const {
    const int code = lastErrorCode();
    return code > SQLITE_OK && code < SQLITE_ROW;
}

NSError SLDatabase::errorWithMessage(std::string message) const {
    return NSError::withDescription(kSLDatabaseErrorDomain, lastErrorCode(), std::move(message));
}

// ---- Dates and keys

std::optional<NSDate> SLDatabase::dateFromString(const std::string& text) const {
    if (!dateFormat_) return std::nullopt;
    return dateFormat_->dateFromString(text);
}

std::string SLDatabase::stringFromDate(const NSDate& date) const {
    if (!dateFormat_) return {};
    return dateFormat_->stringFromDate(date);
}

namespace {
// The key's bytes up to its first zero, as the platform's C string would give them.
Data keyData(std::string_view key) { return Data::fromString(key.substr(0, key.find('\0'))); }
}  // namespace

bool SLDatabase::setKey(std::string_view key) { return setKeyWithData(keyData(key)); }
bool SLDatabase::rekey(std::string_view key) { return rekeyWithData(keyData(key)); }
bool SLDatabase::setKeyWithData(const Data&) { return false; }
bool SLDatabase::rekeyWithData(const Data&) { return false; }
