#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/SLArgument.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class VZSDKSLResultSet;
class VZSDKSLStatement;

// The error domain of the Vozo library's SQLite wrapper; codes are SQLite's.
inline constexpr const char* kVZSDKSLDatabaseErrorDomain = "VZSDKSLDatabase";

// The Vozo library's wrapper around one SQLite connection: opens and closes the file,
// prepares, binds and runs statements, retries while the database is busy, keeps an
// optional cache of prepared statements, tracks the result sets it hands out, and
// offers transactions, savepoints and SQL functions.
//
// Busy: a busy or locked prepare or step is retried after a 20 µs sleep on the kit's
// clock, without end while busyRetryTimeout() is 0, else until more than that many
// retries were made (then "Database busy" is logged and the call fails).
// Failures answer false, nullptr or the empty value and are logged; nothing throws.
//
// Lifetime: held by shared_ptr (databaseWithPath); an open result set holds its
// connection. Destroying the connection closes it.
// Thread: one thread at a time, nothing is locked; a statement started while another
// runs on the same connection (from an SQL function, say) is refused as "in use".
// VZSDKSLDatabaseQueue and VZSDKSLDatabasePool share connections between threads.
class VZSDKSLDatabase : public std::enable_shared_from_this<VZSDKSLDatabase> {
    struct Private {
        explicit Private() = default;
    };

public:
    // Runs as an SQL function, reading its arguments and setting its result through
    // SQLite's own value and result calls.
    using FunctionBlock =
        std::function<void(sqlite3_context* context, int argc, sqlite3_value** argv)>;
    // Runs inside a savepoint; setting *rollback undoes what it did.
    using SavePointBlock = std::function<void(bool* rollback)>;

    // A closed connection to the file at path; no path is the in-memory database.
    static std::shared_ptr<VZSDKSLDatabase> databaseWithPath(std::optional<std::string> path);
    VZSDKSLDatabase(Private, std::optional<std::string> path);
    VZSDKSLDatabase(const VZSDKSLDatabase&) = delete;
    VZSDKSLDatabase& operator=(const VZSDKSLDatabase&) = delete;
    ~VZSDKSLDatabase();

    static std::string sqliteLibVersion();
    static bool isSQLiteThreadSafe();

    const std::optional<std::string>& databasePath() const { return databasePath_; }
    // The raw connection; null while closed.
    sqlite3* sqliteHandle() const { return db_; }

    // ---- Options
    // Log the error, the SQL and the path when a statement fails to prepare (default off).
    bool logsErrors() const { return logsErrors_; }
    void setLogsErrors(bool flag) { logsErrors_ = flag; }
    // Stop the process after the not-open and in-use warnings and, with logsErrors,
    // after a logged prepare error (default off; a debugging aid).
    bool crashOnErrors() const { return crashOnErrors_; }
    void setCrashOnErrors(bool flag) { crashOnErrors_ = flag; }
    // Log every statement and every bound value (default off).
    bool traceExecution() const { return traceExecution_; }
    void setTraceExecution(bool flag) { traceExecution_ = flag; }
    // A mark for a pool; the connection never reads it.
    bool checkedOut() const { return checkedOut_; }
    void setCheckedOut(bool flag) { checkedOut_ = flag; }
    // How many busy retries are allowed; 0 (the default) means no limit.
    int busyRetryTimeout() const { return busyRetryTimeout_; }
    void setBusyRetryTimeout(int retries) { busyRetryTimeout_ = retries; }
    // Set by a successful begin, cleared by a successful commit or rollback.
    bool inTransaction() const { return inTransaction_; }

    // ---- Opening and closing
    // True at once when open; else opens (creating the file). "error opening!: %d" on failure.
    bool open();
    // sqlite3_open_v2 with flags (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE ...).
    bool openWithFlags(int flags);
    // Drops the statement cache, closes the open result sets and the connection,
    // finalizing statements left prepared on the raw handle ("Closing leaked
    // statement"). True, or false when still busy after busyRetryTimeout retries.
    bool close();
    // Open and answering a query.
    bool goodConnection();
    // True when open; else logs "The VZSDKSLDatabase … is not open.".
    bool databaseExists() const;
    // Logs "The VZSDKSLDatabase … is currently in use.".
    void warnInUse() const;
    // No encryption here: always false.
    bool setKey(std::string_view key);
    bool rekey(std::string_view key);

    // ---- Errors
    std::string lastErrorMessage() const;
    int lastErrorCode() const;
    // The last code is an error (1 to 99): neither OK nor a row nor done.
    bool hadError() const;
    // Domain kVZSDKSLDatabaseErrorDomain, the last code, message as localized description.
    NSError errorWithMessage(std::string message) const;
    NSError lastError() const { return errorWithMessage(lastErrorMessage()); }

    // Row id of the last insert and rows changed by the last statement; 0 while in use.
    int64_t lastInsertRowId();
    int changes();

    // ---- Queries: a result set to step, or null. Positional arguments fill "?" in
    // order (surplus ones are ignored; too few is the bind-count error); a dictionary
    // binds the key "id" to ":id" and skips (logs) keys without a parameter.
    std::shared_ptr<VZSDKSLResultSet> executeQuery(
        std::string_view sql, std::initializer_list<SLArgument> arguments = {});
    std::shared_ptr<VZSDKSLResultSet> executeQuery(std::string_view sql,
                                                   const std::vector<Value>& arguments);
    std::shared_ptr<VZSDKSLResultSet> executeQuery(std::string_view sql,
                                                   const Value::Dictionary& arguments);
    // printf-like SQL whose values are bound, never printed into the text.
    std::shared_ptr<VZSDKSLResultSet> executeQueryWithFormat(
        std::string_view format, std::initializer_list<SLArgument> values);
    // The core of the above: the array first, else the dictionary, else the list.
    std::shared_ptr<VZSDKSLResultSet> executeQuery(std::string_view sql,
                                                   const std::vector<Value>* arrayArgs,
                                                   const Value::Dictionary* dictionaryArgs,
                                                   SLArgumentList listArgs);

    // ---- Updates: step once; true when SQLite reports done. A statement that yields
    // a row is not an update and answers false.
    bool executeUpdate(std::string_view sql, std::initializer_list<SLArgument> arguments = {});
    bool executeUpdate(std::string_view sql, const std::vector<Value>& arguments);
    bool executeUpdate(std::string_view sql, const Value::Dictionary& arguments);
    bool executeUpdateWithFormat(std::string_view format, std::initializer_list<SLArgument> values);
    // error, when given, receives SQLite's message when the statement fails to prepare.
    bool update(std::string_view sql, NSError* error, std::initializer_list<SLArgument> arguments);
    bool executeUpdate(std::string_view sql, NSError* error, const std::vector<Value>* arrayArgs,
                       const Value::Dictionary* dictionaryArgs, SLArgumentList listArgs);

    // Binds one value to a 1-based parameter by its kind; SQLite copies texts and blobs.
    // Null -> NULL; Data -> blob; date -> seconds since 1970 (real); bool -> 0 or 1;
    // integer -> 64-bit integer; real -> real; text -> text; arrays and dictionaries
    // -> the text of their description.
    void bindObject(const Value& object, int idx, sqlite3_stmt* statement) const;

    // ---- Transactions and savepoints: each answers whether its statement succeeded.
    bool beginTransaction();          // "begin exclusive transaction"
    bool beginDeferredTransaction();  // "begin deferred transaction"
    bool commit();
    bool rollback();
    // Any name works: it goes into the SQL quoted. On failure error receives lastError().
    bool startSavePointWithName(std::string_view name, NSError* error = nullptr);
    bool releaseSavePointWithName(std::string_view name, NSError* error = nullptr);
    bool rollbackToSavePointWithName(std::string_view name, NSError* error = nullptr);
    // Runs block in a fresh savepoint "dbSavePoint<n>" (n counted from 0 in each run of the app);
    // rolls back to it when the block asks, else releases it. The block does not run when the
    // savepoint cannot start. The error of the failing step, or nullopt.
    std::optional<NSError> inSavePoint(const SavePointBlock& block);

    // Registers a scalar SQL function of maximumArguments arguments (-1: any); the
    // block is kept for the connection's life.
    void makeFunctionNamed(std::string_view name, int maximumArguments, FunctionBlock block);

    // ---- Statement cache and result sets
    bool shouldCacheStatements() const { return shouldCacheStatements_; }
    // On makes an empty cache when there is none; off drops the cache.
    void setShouldCacheStatements(bool value);
    // The cached statement for exactly that SQL, or null.
    std::shared_ptr<VZSDKSLStatement> cachedStatementForQuery(std::string_view sql) const;
    // Stores the statement under sql and sets its query.
    void setCachedStatement(const std::shared_ptr<VZSDKSLStatement>& statement,
                            std::string_view sql);
    // Finalizes every cached statement and empties the cache.
    void clearCachedStatements();
    size_t cachedStatementCount() const {
        return cachedStatements_ ? cachedStatements_->size() : 0;
    }
    bool hasOpenResultSets() const { return !openResultSets_.empty(); }
    // Detaches and closes every open result set.
    void closeOpenResultSets();
    // Called by a result set as it closes.
    void resultSetDidClose(const VZSDKSLResultSet* resultSet);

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
    // The first row's non-null columns as text, keyed by lower-cased name.
    std::optional<Value::Dictionary> stringDictForQuery(
        std::string_view sql, std::initializer_list<SLArgument> args = {});
    std::optional<Value::Dictionary> stringDictForQuery(std::string_view sql,
                                                        const std::vector<Value>& args);

    // ---- Schema
    // Whether a table of that name exists, case ignored.
    bool tableExists(std::string_view tableName);
    // Tables, indexes, views and triggers, main and temporary; the caller steps it.
    std::shared_ptr<VZSDKSLResultSet> getSchema();
    // "PRAGMA table_info" of the table, its name as given (quoted); the caller steps it.
    std::shared_ptr<VZSDKSLResultSet> getTableSchema(std::string_view tableName);
    // Whether the table has the column, both names compared without case.
    bool columnExists(std::string_view tableName, std::string_view columnName);
    // Whether sql prepares; on failure error receives NSCocoaErrorDomain, the last
    // code and message. Busy is retried as for statements, and answers false once
    // more than busyRetryTimeout retries were made.
    bool validateSQL(std::string_view sql, NSError* error = nullptr);

    // "<VZSDKSLDatabase: 0x…>".
    std::string description() const;

private:
    friend class VZSDKSLResultSet;

    bool openHandle(int flags, bool withFlags);
    void crashIfAsked() const;
    // One busy wait: sleeps 20 µs on the kit's clock and counts the retry. False, with
    // the two busy lines logged, once more than busyRetryTimeout retries were made.
    bool waitWhileBusy(int& retries, const char* operation, int line) const;
    // A statement for sql: the cached one (rewound) when free, else newly prepared
    // (fresh). Null when it cannot be prepared (logged, *error filled).
    std::shared_ptr<VZSDKSLStatement> statementFor(std::string_view sql, const char* operation,
                                                   NSError* error, bool& fresh);
    int bindArguments(sqlite3_stmt* statement, const std::vector<Value>* arrayArgs,
                      const Value::Dictionary* dictionaryArgs, SLArgumentList listArgs) const;
    bool savePointStatement(const char* format, std::string_view name, NSError* error);
    std::shared_ptr<VZSDKSLResultSet> firstRow(std::string_view sql,
                                               std::initializer_list<SLArgument> args);

    sqlite3* db_ = nullptr;  // owned; released only by close() and the destructor
    std::optional<std::string> databasePath_;
    bool logsErrors_ = false;
    bool crashOnErrors_ = false;
    bool traceExecution_ = false;
    bool checkedOut_ = false;
    bool shouldCacheStatements_ = false;
    bool inUse_ = false;
    bool inTransaction_ = false;
    int busyRetryTimeout_ = 0;
    std::optional<std::map<std::string, std::shared_ptr<VZSDKSLStatement>, std::less<>>>
        cachedStatements_;
    std::vector<VZSDKSLResultSet*> openResultSets_;  // not owned: each leaves as it closes
    std::vector<std::unique_ptr<FunctionBlock>> openFunctions_;  // SQLite holds their addresses
};
