// The connection: opening and closing, the busy policy, running statements, the
// statement cache, transactions and SQL functions. Single values and schema queries
// are in VZSDKSLDatabaseAdditions.cpp.
//
// Invariants:
//  (1) db_ is null or a handle that opened; a failed open closes what SQLite handed
//      back, so a later open tries again.
//  (2) Every execution clears inUse_ on every exit (VZSDKInUseGuard) and leaves no
//      statement half-used: a fresh statement is finalized or handed to its result
//      set, a cached one is rewound and stays in the cache.
//  (3) Texts and blobs are bound as copies, so no bound byte depends on the caller's
//      values living on.
//  (4) A cached statement that a result set is stepping is never handed out again;
//      a second user of the same SQL gets a fresh, uncached statement.
//  (5) Busy waits sleep on the kit's clock (NSThread::sleepForTimeInterval), so
//      tests count the retries in virtual time without sleeping.
#include "sdk/vozo/db/VZSDKSLDatabase.h"

#include <atomic>
#include <cassert>
#include <cstdlib>

#include "db/SLBindings.h"
#include "db/SLFormat.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "sdk/vozo/db/VZSDKSLResultSet.h"
#include "sdk/vozo/db/VZSDKSLStatement.h"
#include "sdk/vozo/db/detail/VZSDKSavePointCounter.h"

namespace {

// The busy limit counts sleeps, not time, so this length sets how long a limit lasts: with
// busyRetryTimeout 500 a statement sleeps 502 times before it gives up, about 10 ms in all.
constexpr NSTimeInterval kVZSDKBusySleep = 0.00002;  // 20 µs

// Savepoint names of this kind, numbered from 0 in each run of the app.
VZSDKSavePointCounter& databaseSavePointNumbers() {
    static auto* counter = new VZSDKSavePointCounter();  // lives for the process
    return *counter;
}

// The guard sets the flag without looking at its old value and always clears it at the end. Test
// inUse_ before making one: a nested guard would clear the flag while the outer statement is still
// running.
class VZSDKInUseGuard {
public:
    explicit VZSDKInUseGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~VZSDKInUseGuard() { flag_ = false; }
    VZSDKInUseGuard(const VZSDKInUseGuard&) = delete;
    VZSDKInUseGuard& operator=(const VZSDKInUseGuard&) = delete;

private:
    bool& flag_;
};

// The answer points into path's own storage, so use it only while that optional lives unchanged.
// The "(null)" text keeps a missing path from reaching a %s as a null pointer.
const char* vzsdkPathText(const std::optional<std::string>& path) {
    return path ? path->c_str() : "(null)";
}

// A value as the trace shows it: texts as they are, the rest by description.
std::string vzsdkTraceText(const Value& value) {
    return value.isString() ? value.asString() : value.description();
}

// A name put into SQL text as a string literal's content: every "'" doubled.
std::string vzsdkQuotedName(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size());
    for (char c : name) {
        quoted += c;
        // For example, it's (4 characters) becomes it''s (5), which SQLite reads back as the
        // 4-character name instead of ending the literal early.
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

// SQLite takes a plain C function pointer, which cannot carry a std::function. makeFunctionNamed
// therefore registers this one function for every block and passes the block's address as user
// data, which is read back here.
void vzsdkFunctionTrampoline(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* block = static_cast<VZSDKSLDatabase::FunctionBlock*>(sqlite3_user_data(context));
    (*block)(context, argc, argv);
}

// These two texts serve as labels in the busy log: waitWhileBusy prints the one it is given, with
// the line of the retry loop that called it.
constexpr const char* kVZSDKQueryOperation =
    "-[VZSDKSLDatabase executeQuery:withArgumentsInArray:orDictionary:orVAList:]";
constexpr const char* kVZSDKUpdateOperation =
    "-[VZSDKSLDatabase executeUpdate:error:withArgumentsInArray:orDictionary:orVAList:]";

}  // namespace

std::shared_ptr<VZSDKSLDatabase> VZSDKSLDatabase::databaseWithPath(
    std::optional<std::string> path) {
    // make_shared needs a public constructor; the Private token, which outside code cannot name,
    // keeps this factory the way in. Shared ownership matters because executeQuery calls
    // shared_from_this().
    return std::make_shared<VZSDKSLDatabase>(Private(), std::move(path));
}

VZSDKSLDatabase::VZSDKSLDatabase(Private, std::optional<std::string> path)
    : databasePath_(std::move(path)) {
    // Connections move between threads (the queue, the pool): SQLite must lock itself.
    if (!sqlite3_threadsafe()) {
        NSLog("sqlite3_threadsafe()");
        std::abort();
    }
}

// close() leaves db_ set only when it ran out of busy retries, so the second call matters only
// with a nonzero busyRetryTimeout. With 0, close() keeps trying until SQLite no longer answers
// busy or locked.
VZSDKSLDatabase::~VZSDKSLDatabase() {
    close();
    if (db_) sqlite3_close_v2(db_);  // still busy: SQLite lets go once its users do
}

std::string VZSDKSLDatabase::sqliteLibVersion() { return sqlite3_libversion(); }

bool VZSDKSLDatabase::isSQLiteThreadSafe() { return sqlite3_threadsafe() != 0; }

std::string VZSDKSLDatabase::description() const {
    return NSString::format("<VZSDKSLDatabase: %p>", static_cast<const void*>(this));
}

// ---- Opening and closing

bool VZSDKSLDatabase::open() {
    // Here an open connection is kept as it is, while openWithFlags goes straight to openHandle,
    // which closes it first.
    if (db_) return true;
    return openHandle(0, false);
}

bool VZSDKSLDatabase::openWithFlags(int flags) { return openHandle(flags, true); }

// withFlags picks the SQLite call, not the value of flags, because open() passes 0 merely as a
// filler.
bool VZSDKSLDatabase::openHandle(int flags, bool withFlags) {
    if (db_) close();  // a second open with flags replaces the connection, never leaks it
    const std::string path = databasePath_.value_or(":memory:");
    sqlite3* handle = nullptr;
    const int rc = withFlags ? sqlite3_open_v2(path.c_str(), &handle, flags, nullptr)
                             : sqlite3_open(path.c_str(), &handle);
    if (rc != SQLITE_OK) {
        NSLog("error opening!: %d", rc);
        // SQLite usually hands back a handle even when opening fails, and that handle holds memory
        // until closed. If it could not allocate one, handle is null and sqlite3_close does
        // nothing.
        sqlite3_close(handle);  // (1)
        return false;
    }
    db_ = handle;
    return true;
}

bool VZSDKSLDatabase::close() {
    auto self = weak_from_this().lock();  // a closing result set may hold our last reference
    // sqlite3_close answers SQLITE_BUSY while any prepared statement is left on the connection, so
    // the cache and the open result sets have to let go of theirs before the first try.
    clearCachedStatements();
    closeOpenResultSets();
    if (!db_) return true;

    int retries = 0;
    bool triedFinalizing = false;
    int rc = sqlite3_close(db_);
    while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        NSThread::sleepForTimeInterval(kVZSDKBusySleep);  // (5)
        // Giving up leaves db_ set, so the connection still counts as open and close() can be
        // called again. The cache and the result sets are gone by then.
        if (busyRetryTimeout_ && retries++ > busyRetryTimeout_) {
            NSLog("%s:%d", "-[VZSDKSLDatabase close]", __LINE__);
            NSLog("Database busy, unable to close");
            return false;
        }
        // Done once, after the first refused close. Finalizing takes a statement off the
        // connection's list, so asking for the first one (null start) each time walks through them
        // all and ends at null.
        if (!triedFinalizing) {
            triedFinalizing = true;
            while (sqlite3_stmt* leaked = sqlite3_next_stmt(db_, nullptr)) {
                NSLog("Closing leaked statement");
                sqlite3_finalize(leaked);
            }
        }
        rc = sqlite3_close(db_);
    }
    if (rc != SQLITE_OK) NSLog("error closing!: %d", rc);
    db_ = nullptr;
    return true;
}

bool VZSDKSLDatabase::goodConnection() {
    if (!db_) return false;
    // Nothing is stepped here: preparing is enough of a test, because SQLite must read the schema
    // from the file to do it. The result set is closed at once so that it does not stay among the
    // open ones. While another statement runs, the query is refused and the answer is false.
    auto rs = executeQuery("select name from sqlite_master where type='table'");
    if (rs) rs->close();
    return rs != nullptr;
}

// Callers log their own message first, so the reason is in the log before the process stops.
// abort() runs no destructors, so the connection is not closed.
void VZSDKSLDatabase::crashIfAsked() const {
    if (!crashOnErrors_) return;
    NSLog("crashOnErrors is set: stopping");
    std::abort();
}

bool VZSDKSLDatabase::databaseExists() const {
    if (db_) return true;
    NSLog("The VZSDKSLDatabase %s is not open.", description().c_str());
    crashIfAsked();
    return false;
}

void VZSDKSLDatabase::warnInUse() const {
    NSLog("The VZSDKSLDatabase %s is currently in use.", description().c_str());
    crashIfAsked();
}

bool VZSDKSLDatabase::setKey(std::string_view) { return false; }
bool VZSDKSLDatabase::rekey(std::string_view) { return false; }

// ---- Errors

std::string VZSDKSLDatabase::lastErrorMessage() const {
    return db_ ? sqlite3_errmsg(db_) : "database is not open";
}

int VZSDKSLDatabase::lastErrorCode() const { return db_ ? sqlite3_errcode(db_) : SQLITE_MISUSE; }

bool VZSDKSLDatabase::hadError() const {
    const int code = lastErrorCode();
    // SQLITE_ROW is 100 and SQLITE_DONE 101, so both fall outside the range. A closed connection
    // counts as an error, since lastErrorCode() then gives SQLITE_MISUSE (21).
    return code > SQLITE_OK && code < SQLITE_ROW;
}

NSError VZSDKSLDatabase::errorWithMessage(std::string message) const {
    return NSError::withDescription(kVZSDKSLDatabaseErrorDomain, lastErrorCode(),
                                    std::move(message));
}

int64_t VZSDKSLDatabase::lastInsertRowId() {
    // A call from inside an SQL function lands here, because the statement that called the
    // function still holds the flag. The answer 0 is thus ambiguous: in use, closed, or nothing
    // inserted yet.
    if (inUse_) {
        warnInUse();
        return 0;
    }
    VZSDKInUseGuard guard(inUse_);
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int VZSDKSLDatabase::changes() {
    // As with lastInsertRowId(), 0 can mean in use or closed as well as no rows changed.
    if (inUse_) {
        warnInUse();
        return 0;
    }
    VZSDKInUseGuard guard(inUse_);
    return db_ ? sqlite3_changes(db_) : 0;
}

// ---- Busy waits, preparing and binding

bool VZSDKSLDatabase::waitWhileBusy(int& retries, const char* operation, int line) const {
    NSThread::sleepForTimeInterval(kVZSDKBusySleep);  // (5)
    // With a limit of 2, the waits see retries at 0, 1, 2 and then 3; the first three answer true
    // and the fourth false, so a statement is tried four times in all. With no limit the left side
    // stops the test, retries is never raised and cannot overflow.
    if (busyRetryTimeout_ && retries++ > busyRetryTimeout_) {
        NSLog("%s:%d Database busy (%s)", operation, line, vzsdkPathText(databasePath_));
        NSLog("Database busy");
        return false;
    }
    return true;
}

std::shared_ptr<VZSDKSLStatement> VZSDKSLDatabase::statementFor(std::string_view sql,
                                                                const char* operation,
                                                                NSError* error, bool& fresh) {
    fresh = false;
    if (shouldCacheStatements_) {
        std::shared_ptr<VZSDKSLStatement> cached = cachedStatementForQuery(sql);
        if (cached && cached->statement() && !cached->inUse()) {  // (4)
            // SQLite refuses to bind to a statement that has been stepped and not rewound, so this
            // has to come before the caller's bindArguments. Rewinding keeps the old bindings; the
            // callers' count check makes sure each is replaced.
            cached->reset();
            return cached;
        }
    }

    // A string_view need not end in a zero byte, but the length -1 below makes SQLite read up to
    // one, hence the copy.
    const std::string text(sql);
    sqlite3_stmt* prepared = nullptr;
    int retries = 0;
    int rc = sqlite3_prepare_v2(db_, text.c_str(), -1, &prepared, nullptr);
    while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        sqlite3_finalize(prepared);
        prepared = nullptr;
        // Each round finalizes and nulls prepared before waiting, so giving up here leaves no
        // statement behind.
        if (!waitWhileBusy(retries, operation, __LINE__)) return nullptr;
        rc = sqlite3_prepare_v2(db_, text.c_str(), -1, &prepared, nullptr);
    }
    if (rc != SQLITE_OK) {
        if (logsErrors_) {
            NSLog("DB Error: %d \"%s\"", lastErrorCode(), lastErrorMessage().c_str());
            NSLog("DB Query: %s", text.c_str());
            NSLog("DB Path: %s", vzsdkPathText(databasePath_));
        }
        if (error) *error = errorWithMessage(sqlite3_errmsg(db_));
        sqlite3_finalize(prepared);
        if (logsErrors_) crashIfAsked();
        return nullptr;
    }
    // Tells the caller that the cache does not hold this statement yet. The caller offers it to
    // the cache only after its values were bound, so the choice is not made here.
    fresh = true;
    return std::make_shared<VZSDKSLStatement>(prepared);
}

void VZSDKSLDatabase::bindObject(const Value& object, int idx, sqlite3_stmt* statement) const {
    SLBindings::bind(object, idx, statement, nullptr, nullptr);  // (3): SQLite copies
}

// Answers how many values SQLite accepted. Both callers compare that with the statement's
// parameter count and refuse to step on a difference, so a value left unbound never runs as a
// silent NULL.
int VZSDKSLDatabase::bindArguments(sqlite3_stmt* statement, const std::vector<Value>* arrayArgs,
                                   const Value::Dictionary* dictionaryArgs,
                                   SLArgumentList listArgs) const {
    int bound = 0;
    // A value SQLite refuses (too big, say) stays unbound and shows as a count mismatch.
    auto bindOne = [&](const Value& value, int index) {
        if (SLBindings::bind(value, index, statement, nullptr, nullptr) == SQLITE_OK) ++bound;
    };
    // A dictionary is looked at before the other two sources. It binds by name, so its order does
    // not matter.
    if (dictionaryArgs) {
        for (const auto& [key, value] : *dictionaryArgs) {
            const std::string name = ":" + key;
            // A name used twice is one parameter to SQLite: "a = :id or b = :id" has a count of 1,
            // and the single key "id" satisfies it. Index 0 means the SQL has no such name.
            const int index = sqlite3_bind_parameter_index(statement, name.c_str());
            if (index < 1) {
                NSLog("Could not find index for %s", key.c_str());
                continue;
            }
            bindOne(value, index);
        }
        return bound;
    }
    const int count = sqlite3_bind_parameter_count(statement);
    // SQLite numbers parameters from 1, the arguments from 0. With three "?" and two values the
    // loop stops at position 2 and answers 2, which the caller sees as a mismatch; with four
    // values the last is never looked at.
    for (int index = 1; index <= count; ++index) {
        const size_t position = static_cast<size_t>(index - 1);
        const Value* value = nullptr;
        if (arrayArgs) {
            if (position >= arrayArgs->size()) break;
            value = &(*arrayArgs)[position];
        } else {
            if (position >= listArgs.size()) break;
            value = &listArgs[position].value();
        }
        if (traceExecution_) NSLog("obj: %s", vzsdkTraceText(*value).c_str());
        bindOne(*value, index);
    }
    return bound;
}

// ---- Queries

std::shared_ptr<VZSDKSLResultSet> VZSDKSLDatabase::executeQuery(
    std::string_view sql, std::initializer_list<SLArgument> arguments) {
    // The array behind an initializer_list lives until the caller's full expression ends, so the
    // pointer passed on is good for the whole call. After that the statement has its own copies.
    return executeQuery(sql, nullptr, nullptr, SLArgumentList(arguments.begin(), arguments.size()));
}

std::shared_ptr<VZSDKSLResultSet> VZSDKSLDatabase::executeQuery(
    std::string_view sql, const std::vector<Value>& arguments) {
    return executeQuery(sql, &arguments, nullptr, {});
}

std::shared_ptr<VZSDKSLResultSet> VZSDKSLDatabase::executeQuery(
    std::string_view sql, const Value::Dictionary& arguments) {
    return executeQuery(sql, nullptr, &arguments, {});
}

std::shared_ptr<VZSDKSLResultSet> VZSDKSLDatabase::executeQueryWithFormat(
    std::string_view format, std::initializer_list<SLArgument> values) {
    std::string sql;
    std::vector<Value> arguments;
    // Splits the format into SQL text and the values to bind, which then take the same way as an
    // array of arguments. On false nothing reaches SQLite.
    if (!SLFormat::extractSQL(format, SLArgumentList(values.begin(), values.size()), sql,
                              arguments))
        return nullptr;
    return executeQuery(sql, arguments);
}

std::shared_ptr<VZSDKSLResultSet> VZSDKSLDatabase::executeQuery(
    std::string_view sql, const std::vector<Value>* arrayArgs,
    const Value::Dictionary* dictionaryArgs, SLArgumentList listArgs) {
    if (!databaseExists()) return nullptr;
    // This test must stay ahead of the guard: a guard made first would, on this early return,
    // clear the flag that belongs to the statement already running.
    if (inUse_) {
        warnInUse();
        return nullptr;
    }
    VZSDKInUseGuard guard(inUse_);  // (2)
    if (traceExecution_)
        NSLog("%s executeQuery: %s", description().c_str(), std::string(sql).c_str());

    bool fresh = false;
    std::shared_ptr<VZSDKSLStatement> statement =
        statementFor(sql, kVZSDKQueryOperation, nullptr, fresh);
    if (!statement) return nullptr;
    sqlite3_stmt* handle = statement->statement();
    const int bound = bindArguments(handle, arrayArgs, dictionaryArgs, listArgs);
    // Equality also protects reused statements: a cached one keeps its earlier bindings, and only
    // when every parameter was bound anew can no value from the last run slip in.
    if (bound != sqlite3_bind_parameter_count(handle)) {
        NSLog("Error: the bind count is not correct for the # of variables (executeQuery)");
        statement->reset();  // a cached one stays cached; a fresh one is finalized as it goes
        return nullptr;
    }
    if (fresh && shouldCacheStatements_) setCachedStatement(statement, sql);
    auto resultSet = VZSDKSLResultSet::resultSetWithStatement(statement, shared_from_this());
    resultSet->setQuery(std::string(sql));
    // The list holds a bare pointer, so the result set must leave it through resultSetDidClose
    // before it is destroyed. The shared_from_this() above keeps this connection alive to receive
    // that call.
    openResultSets_.push_back(resultSet.get());
    statement->setUseCount(statement->useCount() + 1);
    return resultSet;
}

// ---- Updates

bool VZSDKSLDatabase::executeUpdate(std::string_view sql,
                                    std::initializer_list<SLArgument> arguments) {
    return executeUpdate(sql, nullptr, nullptr, nullptr,
                         SLArgumentList(arguments.begin(), arguments.size()));
}

bool VZSDKSLDatabase::executeUpdate(std::string_view sql, const std::vector<Value>& arguments) {
    return executeUpdate(sql, nullptr, &arguments, nullptr, {});
}

bool VZSDKSLDatabase::executeUpdate(std::string_view sql, const Value::Dictionary& arguments) {
    return executeUpdate(sql, nullptr, nullptr, &arguments, {});
}

bool VZSDKSLDatabase::update(std::string_view sql, NSError* error,
                             std::initializer_list<SLArgument> arguments) {
    return executeUpdate(sql, error, nullptr, nullptr,
                         SLArgumentList(arguments.begin(), arguments.size()));
}

bool VZSDKSLDatabase::executeUpdateWithFormat(std::string_view format,
                                              std::initializer_list<SLArgument> values) {
    std::string sql;
    std::vector<Value> arguments;
    if (!SLFormat::extractSQL(format, SLArgumentList(values.begin(), values.size()), sql,
                              arguments))
        return false;
    return executeUpdate(sql, arguments);
}

// Runs the statement to its end within the call. With no result set to take it over, the rewinding
// and the choice between keeping and finalizing it are made here, on failure as well as on
// success.
bool VZSDKSLDatabase::executeUpdate(std::string_view sql, NSError* error,
                                    const std::vector<Value>* arrayArgs,
                                    const Value::Dictionary* dictionaryArgs,
                                    SLArgumentList listArgs) {
    if (!databaseExists()) return false;
    if (inUse_) {
        warnInUse();
        return false;
    }
    VZSDKInUseGuard guard(inUse_);  // (2)
    const std::string text(sql);
    if (traceExecution_) NSLog("%s executeUpdate: %s", description().c_str(), text.c_str());

    bool fresh = false;
    std::shared_ptr<VZSDKSLStatement> statement =
        statementFor(sql, kVZSDKUpdateOperation, error, fresh);
    if (!statement) return false;
    sqlite3_stmt* handle = statement->statement();
    const int bound = bindArguments(handle, arrayArgs, dictionaryArgs, listArgs);
    if (bound != sqlite3_bind_parameter_count(handle)) {
        NSLog("Error: the bind count is not correct for the # of variables (%s) (executeUpdate)",
              text.c_str());
        statement->reset();
        return false;
    }

    int retries = 0;
    int rc = sqlite3_step(handle);
    while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (rc == SQLITE_LOCKED) {
            // A locked statement has to be rewound before it can be stepped again; its bindings
            // survive, so nothing is bound anew. sqlite3_reset repeats the code of the failed
            // step, which is why SQLITE_LOCKED is the expected answer.
            const int resetRc = sqlite3_reset(handle);
            if (resetRc != SQLITE_LOCKED)
                NSLog("Unexpected result from sqlite3_reset (%d) eu", resetRc);
        }
        // Leaving the loop keeps rc at busy or locked, so the failure is logged below and the
        // statement still goes through the common cleanup.
        if (!waitWhileBusy(retries, kVZSDKUpdateOperation, __LINE__)) break;
        rc = sqlite3_step(handle);
    }
    // A select lands here too: its first step gives SQLITE_ROW (100), which is logged as an
    // unknown error and makes the call answer false.
    if (rc != SQLITE_DONE) {
        if (rc == SQLITE_ERROR) {
            NSLog("Error calling sqlite3_step (%d: %s) SQLITE_ERROR", rc, sqlite3_errmsg(db_));
        } else if (rc == SQLITE_MISUSE) {
            NSLog("Error calling sqlite3_step (%d: %s) SQLITE_MISUSE", rc, sqlite3_errmsg(db_));
        } else {
            NSLog("Unknown error calling sqlite3_step (%d: %s) eu", rc, sqlite3_errmsg(db_));
        }
        NSLog("DB Query: %s", text.c_str());
    }

    // A statement whose step failed is cached as well: its SQL prepared correctly, and the rewind
    // below makes it fit for another run.
    if (fresh && shouldCacheStatements_) setCachedStatement(statement, sql);
    // True for a statement that came from the cache or has just gone into it. Otherwise the local
    // pointer is the last one, and the statement is finalized when this method returns.
    const bool keep = !fresh || shouldCacheStatements_;
    if (keep) statement->setUseCount(statement->useCount() + 1);
    // Rewinding or finalizing answers the step's error again; only a new one is news.
    const int closeRc = keep ? statement->reset() : sqlite3_reset(handle);
    // A constraint failure, for instance, gives 19 from the step and 19 again from the rewind, so
    // it is logged once, not twice.
    if (closeRc != SQLITE_OK && closeRc != rc) {
        NSLog("Unknown error finalizing or resetting statement (%d: %s)", closeRc,
              sqlite3_errmsg(db_));
        NSLog("DB Query: %s", text.c_str());
    }
    return rc == SQLITE_DONE || rc == SQLITE_OK;
}

// ---- Transactions and savepoints

bool VZSDKSLDatabase::beginTransaction() {
    // Exclusive takes the database lock at once, so contention shows up here and is retried here;
    // a deferred transaction takes no lock until its first read or write.
    const bool ok = executeUpdate("begin exclusive transaction");
    if (ok) inTransaction_ = true;
    return ok;
}

bool VZSDKSLDatabase::beginDeferredTransaction() {
    const bool ok = executeUpdate("begin deferred transaction");
    if (ok) inTransaction_ = true;
    return ok;
}

bool VZSDKSLDatabase::commit() {
    const bool ok = executeUpdate("commit transaction");
    // The flag changes only on success: a commit that failed as busy leaves SQLite's transaction
    // open, and it can be tried again. The flag follows these four methods alone; a "begin" sent
    // as plain SQL does not set it.
    if (ok) inTransaction_ = false;
    return ok;
}

bool VZSDKSLDatabase::rollback() {
    const bool ok = executeUpdate("rollback transaction");
    if (ok) inTransaction_ = false;
    return ok;
}

bool VZSDKSLDatabase::savePointStatement(const char* format, std::string_view name,
                                         NSError* error) {
    // The format supplies the outer quotes and vzsdkQuotedName doubles the inner ones. A "?" in
    // the name stays part of the literal, so the statement has no parameters and needs no
    // arguments.
    const std::string sql = NSString::format(format, vzsdkQuotedName(name).c_str());
    const bool ok = executeUpdate(sql);
    // On a closed connection this yields SQLITE_MISUSE with "database is not open", since
    // lastError() does not need a handle.
    if (!ok && error) *error = lastError();
    return ok;
}

bool VZSDKSLDatabase::startSavePointWithName(std::string_view name, NSError* error) {
    return savePointStatement("savepoint '%s';", name, error);
}

bool VZSDKSLDatabase::releaseSavePointWithName(std::string_view name, NSError* error) {
    return savePointStatement("release savepoint '%s';", name, error);
}

bool VZSDKSLDatabase::rollbackToSavePointWithName(std::string_view name, NSError* error) {
    return savePointStatement("rollback transaction to savepoint '%s';", name, error);
}

std::optional<NSError> VZSDKSLDatabase::inSavePoint(const SavePointBlock& block) {
    // The number is shared by all connections, so a savepoint opened from inside another one's
    // block gets a different name, such as dbSavePoint1 within dbSavePoint0, and each rollback or
    // release finds its own.
    const std::string name = NSString::format("dbSavePoint%ld", databaseSavePointNumbers().next());
    NSError error;
    if (!startSavePointWithName(name, &error)) return error;
    // A block that leaves the flag alone keeps its changes. Asking for a rollback runs two
    // statements afterwards, the rollback and then the release.
    bool shouldRollback = false;
    block(&shouldRollback);
    if (shouldRollback) {
        if (!rollbackToSavePointWithName(name, &error)) return error;
        // Rolling back keeps the savepoint open; release it so the transaction ends.
    }
    if (!releaseSavePointWithName(name, &error)) return error;
    return std::nullopt;
}

// ---- SQL functions

void VZSDKSLDatabase::makeFunctionNamed(std::string_view name, int maximumArguments,
                                        FunctionBlock block) {
    // Each block sits in its own allocation because SQLite keeps its address: when the vector
    // grows, only the owning pointers move.
    auto& kept = openFunctions_.emplace_back(std::make_unique<FunctionBlock>(std::move(block)));
    if (!db_) return;
    // SQLite treats maximumArguments as the exact number of arguments, not a ceiling: a function
    // registered with 2 does not match a call with 1. Only -1 accepts any number.
    sqlite3_create_function(db_, std::string(name).c_str(), maximumArguments, SQLITE_UTF8,
                            kept.get(), &vzsdkFunctionTrampoline, nullptr, nullptr);
}

// ---- Statement cache and result sets

void VZSDKSLDatabase::setShouldCacheStatements(bool value) {
    shouldCacheStatements_ = value;
    // Switching on again while a cache exists keeps its statements.
    if (value && !cachedStatements_) cachedStatements_.emplace();
    if (!value) cachedStatements_.reset();  // statements open result sets step live on with them
}

std::shared_ptr<VZSDKSLStatement> VZSDKSLDatabase::cachedStatementForQuery(
    std::string_view sql) const {
    if (!cachedStatements_) return nullptr;
    // std::less<> lets the map search with the string_view itself, without building a string. The
    // match is byte for byte, so "select 1" and "SELECT 1" are two entries.
    auto it = cachedStatements_->find(sql);
    return it == cachedStatements_->end() ? nullptr : it->second;
}

void VZSDKSLDatabase::setCachedStatement(const std::shared_ptr<VZSDKSLStatement>& statement,
                                         std::string_view sql) {
    statement->setQuery(std::string(sql));
    if (!cachedStatements_) cachedStatements_.emplace();
    (*cachedStatements_)[std::string(sql)] = statement;
}

void VZSDKSLDatabase::clearCachedStatements() {
    if (!cachedStatements_) return;
    // Closed explicitly, because a result set may share ownership and emptying the map alone would
    // leave that statement prepared, which would hold up sqlite3_close.
    for (auto& [sql, statement] : *cachedStatements_) statement->close();
    cachedStatements_->clear();
}

void VZSDKSLDatabase::closeOpenResultSets() {
    const std::vector<VZSDKSLResultSet*> open = openResultSets_;  // closing edits the list
    for (VZSDKSLResultSet* resultSet : open) {
        resultSet->detachFromParent();
        resultSet->close();
    }
    // The list ends empty whether or not each result set reported its closing after being
    // detached.
    openResultSets_.clear();
}

void VZSDKSLDatabase::resultSetDidClose(const VZSDKSLResultSet* resultSet) {
    // Only the address is compared, never followed. A result set that is not in the list changes
    // nothing.
    std::erase(openResultSets_, resultSet);
}
