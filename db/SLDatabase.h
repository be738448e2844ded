#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/SLArgument.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class NSDateFormatter;
class SLBindings;
class SLResultSet;
class SLStatement;

// The error domain of the SQLite access layer; codes are SQLite's result codes.
inline constexpr const char* kSLDatabaseErrorDomain = "SLDatabase";

// One connection to one SQLite database file.
//
// It owns the sqlite3 handle, opens and closes it, retries for a bounded time while
// another connection holds a lock, runs queries (handing back SLResultSet cursors)
// and updates with bound arguments, wraps transactions and savepoints, registers SQL
// functions, keeps a cache of prepared statements keyed by SQL text and a list of
// the result sets it has handed out, and turns SQLite's error state into messages
// and NSError values (domain kSLDatabaseErrorDomain, SQLite's code and message).
// Failures answer false, nullptr, nullopt or 0, and are logged while logsErrors().
//
// Lifetime: held by shared_ptr (made by databaseWithPath); every open result set
// holds its connection too. Destroying the connection closes it.
// Thread: one thread at a time; nothing is locked. A call made while another call of
// the same connection runs (from an SQL function, say) is refused as "in use", not
// queued. SLDatabaseQueue and SLDatabasePool share a connection between threads.
// Time: the busy handler reads the kit's Clock.
class SLDatabase : public std::enable_shared_from_this<SLDatabase> {
    struct Private {
        explicit Private() = default;
    };

public:
    // Runs as an SQL function: reads its arguments and sets its result through
    // SQLite's own value and result calls.
    using FunctionBlock =
        std::function<void(sqlite3_context* context, int argc, sqlite3_value** argv)>;
    // Sees one row of a batch (column name -> text or null); non-zero stops the batch.
    using ResultBlock = std::function<int(const Value::Dictionary& row)>;
    // Runs inside a savepoint; setting *rollback undoes what it did.
    using SavePointBlock = std::function<void(bool* rollback)>;
    // SQL text -> the statements prepared for it (one per concurrent use).
    struct SQLHash {
        using is_transparent = void;
        size_t operator()(std::string_view sql) const { return std::hash<std::string_view>()(sql); }
    };
    using CachedStatements =
        std::unordered_map<std::string, std::vector<std::shared_ptr<SLStatement>>, SQLHash,
                           std::equal_to<>>;

    // A closed connection to the file at path. No path opens a private in-memory
    // database, an empty one SQLite's temporary database. Needs a thread-safe SQLite.
    static std::shared_ptr<SLDatabase> databaseWithPath(std::optional<std::string> path);
    // A connection with no path (in-memory).
    static std::shared_ptr<SLDatabase> database() { return databaseWithPath(std::nullopt); }
    SLDatabase(Private, std::optional<std::string> path);
    SLDatabase(const SLDatabase&) = delete;
    SLDatabase& operator=(const SLDatabase&) = delete;
    ~SLDatabase();

    // ---- Class-level values
    // "2.5".
    static std::string SLDBUserVersion();
    // SLDBUserVersion's digits read as hexadecimal, padded to three parts: 0x250.
    static uint32_t SLDBVersion();
    static std::string sqliteLibVersion();
    static bool isSQLiteThreadSafe();
    // A formatter for storing dates as text: the format, UTC, locale "en_US".
    static std::shared_ptr<NSDateFormatter> storeableDateFormat(const std::string& format);

    // ---- Paths and handle
    const std::optional<std::string>& databasePath() const { return databasePath_; }
    // What SQLite is given: ":memory:" for no path, "" for an empty one, else the path.
    std::string sqlitePath() const;
    // The raw handle; null while closed.
    sqlite3* sqliteHandle() const { return db_; }

    // ---- Options
    // Log SQLite errors of prepare and step (default true).
    bool logsErrors() const { return logsErrors_; }
    void setLogsErrors(bool flag) { logsErrors_ = flag; }
    // Stop the process when a statement fails to prepare (default false).
    bool crashOnErrors() const { return crashOnErrors_; }
    void setCrashOnErrors(bool flag) { crashOnErrors_ = flag; }
    // Log every statement and every bound value (default false).
    bool traceExecution() const { return traceExecution_; }
    void setTraceExecution(bool flag) { traceExecution_ = flag; }
    // A mark for the connection's owner; the connection never reads it.
    bool checkedOut() const { return checkedOut_; }
    void setCheckedOut(bool flag) { checkedOut_ = flag; }
    // Reuse prepared statements (default false). Switching off drops the cache.
    bool shouldCacheStatements() const { return shouldCacheStatements_; }
    void setShouldCacheStatements(bool value);
    // How long a locked database is retried, in seconds (default 2). Zero or less
    // removes the busy handler, so a lock fails at once. Applied at open when set
    // before.
    double maxBusyRetryTimeInterval() const { return maxBusyRetryTimeInterval_; }
    void setMaxBusyRetryTimeInterval(double timeout);
    // The old millisecond timeout: logs that it no longer works and answers -1.
    int busyRetryTimeout() const;
    // Logs that it does nothing.
    void setBusyRetryTimeout(int milliseconds);
    // Set by a successful begin, cleared by a successful commit or rollback.
    bool inTransaction() const { return inTransaction_; }

    // ---- Opening and closing
    // Opens (creating the file when missing); true at once when already open. On
    // failure nothing stays open, so a later call tries again.
    bool open();
    // The same with sqlite3_open_v2's flags (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE...).
    bool openWithFlags(int flags);
    // Finalizes the cached statements, closes the open result sets, then closes the
    // handle (finalizing statements left unfinalized by others). Always true.
    bool close();
    // Whether the connection is open and answers a query.
    bool goodConnection();
    // True when open; logs "The SLDatabase … is not open." otherwise.
    bool databaseExists() const;
    // Logs "The SLDatabase … is currently in use.".
    void warnInUse() const;

    // ---- Statement cache and result sets
    // The cache; nullopt while caching is off.
    const std::optional<CachedStatements>& cachedStatements() const { return cachedStatements_; }
    void setCachedStatements(std::optional<CachedStatements> statements) {
        cachedStatements_ = std::move(statements);
    }
    // A cached statement for exactly that SQL that no result set is stepping, or null.
    std::shared_ptr<SLStatement> cachedStatementForQuery(std::string_view sql) const;
    // Adds the statement to the cache under sql (and sets its query).
    void setCachedStatement(const std::shared_ptr<SLStatement>& statement, std::string_view sql);
    // Finalizes every cached statement and empties the cache.
    void clearCachedStatements();
    bool hasOpenResultSets() const { return !openResultSets_.empty(); }
    // Called by a result set as it closes: drops it from the list.
    void resultSetDidClose(const SLResultSet* resultSet);
    // Closes every open result set (detaching it first).
    void closeOpenResultSets();

    // ---- Errors
    // SQLite's code and message of the last call on the handle; SQLITE_MISUSE and
    // "database is not open" while closed.
    int lastErrorCode() const;
    std::string lastErrorMessage() const;
    // The last code is an error (1 to 99), not SQLITE_OK, SQLITE_ROW or SQLITE_DONE.
    bool hadError() const;
    // Domain kSLDatabaseErrorDomain, the last code, message as localized description.
    NSError errorWithMessage(std::string message) const;
    NSError lastError() const { return errorWithMessage(lastErrorMessage()); }

    // ---- Dates: with a formatter, dates are stored and read as text through it;
    // without, as seconds since 1970.
    void setDateFormat(std::shared_ptr<NSDateFormatter> format) { dateFormat_ = std::move(format); }
    bool hasDateFormatter() const { return dateFormat_ != nullptr; }
    const NSDateFormatter* dateFormatter() const { return dateFormat_.get(); }
    std::optional<NSDate> dateFromString(const std::string& text) const;
    std::string stringFromDate(const NSDate& date) const;

    // ---- Encryption keys: this build has no codec; all answer false, changing nothing.
    bool setKey(std::string_view key);
    bool rekey(std::string_view key);
    bool setKeyWithData(const Data& key);
    bool rekeyWithData(const Data& key);

    // ---- Queries: a result set ready to step, or null. Parameters are "?", "?NNN"
    // or ":name"; texts and blobs stay alive with the result set.
    // Positional arguments, one per parameter.
    std::shared_ptr<SLResultSet> executeQuery(std::string_view sql,
                                              std::initializer_list<SLArgument> arguments = {});
    std::shared_ptr<SLResultSet> executeQuery(std::string_view sql, SLArgumentList arguments);
    // Positional arguments; surplus elements are ignored.
    std::shared_ptr<SLResultSet> executeQuery(std::string_view sql,
                                              const std::vector<Value>& arguments);
    // Named arguments: the key "id" binds ":id"; keys without a parameter are skipped
    // (logged).
    std::shared_ptr<SLResultSet> executeQuery(std::string_view sql,
                                              const Value::Dictionary& arguments);
    // The core all the above use: positions are filled from the array first, then
    // from the list; a dictionary binds by name instead.
    std::shared_ptr<SLResultSet> executeQuery(std::string_view sql,
                                              const std::vector<Value>* arrayArgs,
                                              const Value::Dictionary* dictionaryArgs,
                                              SLArgumentList listArgs);
    // printf-like SQL whose values are bound, never printed into the text (see
    // extractSQL).
    std::shared_ptr<SLResultSet> executeQueryWithFormat(std::string_view format,
                                                        std::initializer_list<SLArgument> values);

    // ---- Updates: step once; true when SQLite reports done. A statement that gives a
    // row (a SELECT) is not an update and answers false.
    bool executeUpdate(std::string_view sql, std::initializer_list<SLArgument> arguments = {});
    bool executeUpdate(std::string_view sql, SLArgumentList arguments);
    bool executeUpdate(std::string_view sql, const std::vector<Value>& arguments);
    bool executeUpdate(std::string_view sql, const Value::Dictionary& arguments);
    // error, when given, receives SQLite's message when the statement fails to prepare.
    bool executeUpdate(std::string_view sql, NSError* error,
                       std::initializer_list<SLArgument> arguments);
    bool update(std::string_view sql, NSError* error, std::initializer_list<SLArgument> arguments) {
        return executeUpdate(sql, error, arguments);
    }
    // The core all the above use.
    bool executeUpdate(std::string_view sql, NSError* error, const std::vector<Value>* arrayArgs,
                       const Value::Dictionary* dictionaryArgs, SLArgumentList listArgs);
    bool executeUpdateWithFormat(std::string_view format, std::initializer_list<SLArgument> values);

    // Binds one value to a 1-based parameter of statement by its kind (SQLite copies
    // texts and blobs): see SLBindings::bind.
    void bindObject(const Value& object, int idx, sqlite3_stmt* statement) const;

    // Turns printf-like SQL into SQL with "?" parameters and their arguments, taking one
    // value from values for each specifier: "%@" any value (null puts the text NULL in
    // place), "%c" one character, "%s" text, "%d" "%D" "%i" "%u" "%U" "%hi" "%hu" "%ld"
    // "%lu" "%lld" "%llu" "%qi" "%qu" integers of those widths, "%f" real, "%g" float.
    // A "%" before any other character drops the "%" and keeps the character. False
    // (logged) when values run out.
    bool extractSQL(std::string_view format, SLArgumentList values, std::string& sql,
                    std::vector<Value>& arguments) const;

    // ---- Batches: runs every statement of sql; block, when given, sees each result row.
    // Neither checks that the connection is open nor uses the in-use guard.
    bool executeStatements(std::string_view sql) { return executeStatements(sql, nullptr); }
    bool executeStatements(std::string_view sql, const ResultBlock& block);

    // Row id of the last insert and rows changed by the last statement; 0 while in use.
    int64_t lastInsertRowId();
    int changes();

    // ---- Transactions and savepoints: each answers whether its statement succeeded.
    bool beginTransaction();          // "begin exclusive transaction"
    bool beginDeferredTransaction();  // "begin deferred transaction"
    bool commit();
    bool rollback();
    // Any name works: it is quoted for SQL. On failure error receives lastError().
    bool startSavePointWithName(std::string_view name, NSError* error = nullptr);
    bool releaseSavePointWithName(std::string_view name, NSError* error = nullptr);
    bool rollbackToSavePointWithName(std::string_view name, NSError* error = nullptr);
    // Runs block inside a fresh savepoint ("dbSavePoint<n>"), rolls back to it when
    // the block asks, and releases it. The error of the last failing step, or nullopt.
    // The block does not run when the savepoint cannot start.
    std::optional<NSError> inSavePoint(const SavePointBlock& block);

    // Registers a scalar SQL function taking argc arguments (-1: any number). The
    // block is kept for the connection's life; registering a name again replaces
    // SQLite's definition.
    void makeFunctionNamed(std::string_view name, int maximumArguments, FunctionBlock block);

    // ---- Single values: column 0 of the first row, or the empty value.
    std::optional<std::string> stringForQuery(std::string_view sql,
                                              std::initializer_list<SLArgument> args = {});
    int intForQuery(std::string_view sql, std::initializer_list<SLArgument> args = {});
    int64_t longForQuery(std::string_view sql, std::initializer_list<SLArgument> args = {});
    bool boolForQuery(std::string_view sql, std::initializer_list<SLArgument> args = {});
    double doubleForQuery(std::string_view sql, std::initializer_list<SLArgument> args = {});
    std::optional<Data> dataForQuery(std::string_view sql,
                                     std::initializer_list<SLArgument> args = {});
    std::optional<NSDate> dateForQuery(std::string_view sql,
                                       std::initializer_list<SLArgument> args = {});

    // ---- Schema
    // Whether a table of that name exists (case ignored).
    bool tableExists(std::string_view tableName);
    // Every table, index, view and trigger, main and temporary: type, name, tbl_name,
    // rootpage, sql. The caller steps and closes it.
    std::shared_ptr<SLResultSet> getSchema();
    // One row per column of the table (column "name" holds its name). Any table name
    // works: it is quoted for SQL.
    std::shared_ptr<SLResultSet> getTableSchema(std::string_view tableName);
    // Whether the table has the column (both names compared without case).
    bool columnExistsInTableWithName(std::string_view columnName, std::string_view tableName);
    // The same, table first.
    bool columnExistsColumnName(std::string_view tableName, std::string_view columnName) {
        return columnExistsInTableWithName(columnName, tableName);
    }

    // ---- Header pragmas
    uint32_t applicationID();
    void setApplicationID(uint32_t appID);
    uint32_t userVersion();
    void setUserVersion(uint32_t version);

    // Whether sql prepares, without running it (nor checking that the connection is
    // open). On failure error receives NSCocoaErrorDomain, SQLite's code and message.
    bool validateSQL(std::string_view sql, NSError* error = nullptr);

    // "<SLDatabase: 0x…>".
    std::string description() const;

private:
    friend class SLResultSet;  // joins and leaves openResultSets_

    // Opens with sqlite3_open_v2; flags 0 means sqlite3_open's defaults.
    bool openHandle(int flags, bool withFlags);
    // SQLite's busy handler; context is the connection.
    static int busyHandler(void* context, int count);
    void resultSetDidOpen(SLResultSet* resultSet);
    // The statement that runs sql: a cached one, rewound (fresh false), or one newly
    // prepared and not yet cached (fresh true). Null when SQLite cannot prepare it: the
    // failure is logged and put in *error, and the process stops under crashOnErrors.
    std::shared_ptr<SLStatement> statementForExecution(std::string_view sql, NSError* error,
                                                       bool& fresh);
    // Binds array, dictionary or list arguments (see executeQuery's core) by reference;
    // store keeps the texts made while binding and, with keepCopies, copies of the
    // values themselves. Answers the number bound.
    int bindArguments(sqlite3_stmt* statement, const std::vector<Value>* arrayArgs,
                      const Value::Dictionary* dictionaryArgs, SLArgumentList listArgs,
                      SLBindings& store, bool keepCopies) const;
    // The query's result set standing on its first row, or null when it failed or had
    // no rows (and so has closed itself).
    std::shared_ptr<SLResultSet> firstRow(std::string_view sql,
                                          std::initializer_list<SLArgument> args);
    uint32_t readHeaderPragma(std::string_view sql);
    void runHeaderPragma(const std::string& sql);

    sqlite3* db_ = nullptr;  // owned; released only by close()
    std::optional<std::string> databasePath_;
    bool logsErrors_ = true;
    bool crashOnErrors_ = false;
    bool traceExecution_ = false;
    bool checkedOut_ = false;
    bool shouldCacheStatements_ = false;
    bool isExecutingStatement_ = false;  // the in-use guard
    bool inTransaction_ = false;
    double maxBusyRetryTimeInterval_ = 2.0;
    double startBusyRetryTime_ = 0;  // Clock::now() at the first busy call for a lock
    std::optional<CachedStatements> cachedStatements_;
    std::vector<SLResultSet*> openResultSets_;  // not owned: each leaves as it closes
    std::vector<std::unique_ptr<FunctionBlock>> openFunctions_;  // SQLite holds their addresses
    std::shared_ptr<NSDateFormatter> dateFormat_;
};
