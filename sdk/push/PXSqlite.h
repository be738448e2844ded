#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

struct sqlite3;
struct sqlite3_stmt;
class DispatchQueue;

// Row 2 of the register table in memory: the outcome of the last successful
// registration.
struct PXRegisterModel {
    std::optional<std::string> Account;  // "" for a registration without an account
    uint8_t IsRegistered = 0;
    std::optional<std::string> UpdateTime;  // "yyyy-MM-dd HH:mm:ss", local time
};

// The push library's SQLite table, in Documents/".quvo_analysis.db":
//   register_tag_model(type INTEGER PRIMARY KEY, account TEXT, is_registered INTEGER,
//                      update_time TEXT)
// Row 2 holds the last successful registration (for which account, whether still
// registered, when); row 3 whether the application asked to be unregistered (1) or to
// register again (0). An older "quvo_analysis.db" in Documents replaces the current file
// when the database is first opened; the user default "LMSTAT_SDK_DB_VER" is set to 1 when
// the table is made.
//
// Threads: writes are queued on the serial queue "StatStore" in call order; reads run on
// the caller's thread and may overtake a write queued earlier. Every statement runs under
// the process-wide monitor named "__LMSTAT_LOCK__", which the statistics store shares.
// Failures are logged and swallowed: a failed write leaves the previous row, a failed read
// reads as no row; a database file found damaged is deleted and made again, empty.
//
// One shared instance per device folder generation: made (opening the database) on first
// use; the connection stays open until deleteDB() or the instance goes.
class PXSqlite : public std::enable_shared_from_this<PXSqlite> {
public:
    static constexpr const char* kFileName = ".quvo_analysis.db";
    static constexpr const char* kLegacyFileName = "quvo_analysis.db";
    static constexpr const char* kVersionKey = "LMSTAT_SDK_DB_VER";
    static constexpr const char* kLockName = "__LMSTAT_LOCK__";

    static std::shared_ptr<PXSqlite> getInstance();
    PXSqlite();
    ~PXSqlite();
    PXSqlite(const PXSqlite&) = delete;
    PXSqlite& operator=(const PXSqlite&) = delete;

    // Opens the database and makes the table (and the version marker); without a
    // connection logs "NULL database to init table.".
    void initDB();
    // The open connection, opening it (after moving a legacy file into place) when there
    // is none; nullptr when it cannot be opened (the next call tries again).
    sqlite3* getDB();
    void closeDB();
    // Closes the connection and removes the database file.
    void deleteDB();
    void launch() { getDB(); }

    // Runs one SQL statement whose `?` parameters take the arguments in order (integers,
    // reals, texts, data, null); answers SQLite's result code (0 on success), -1 without a
    // connection. A damaged database file is deleted and made again (the code is still
    // answered).
    int32_t updateDatabase(std::string_view sql, const std::vector<Value>& arguments = {});

    // Queues: row 2 = the model's account ("" when it has none), status and the time.
    void storeRegisterModel(PXRegisterModel model);
    // Queues: is_registered of row 2 = status; no row 2, no change.
    void updateRegisterStatus(uint8_t status);
    // Row 2 now, or nullopt.
    std::optional<PXRegisterModel> loadRegisterModel();
    // Queues: row 3 = ("", status, the time); then, whatever the outcome, the callback on
    // the main queue.
    void storeUnRegisterStatus(uint8_t status, std::function<void()> successCallback);
    // is_registered of row 3 now, or 2 when there is no usable row 3.
    uint8_t loadUnRegisterStatus();

    // The write queue, for callers that wait for what they queued.
    const std::shared_ptr<DispatchQueue>& writeQueue() const { return queue_; }

private:
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    static std::string documentsPath(std::string_view file);
    // The connection for a row read or write: the open one, else a fresh initDB().
    sqlite3* connection();
    // Runs a cached row statement with its bindings once, under the lock.
    void runRowWrite(Statement& cached, const char* sql, const char* prepareFailure,
                     const std::vector<Value>& arguments);
    // The rows of a read, as texts without their NULL columns.
    std::vector<std::vector<std::string>> readRows(const char* sql);

    std::shared_ptr<DispatchQueue> queue_;
    sqlite3* db_ = nullptr;  // guarded by the named monitor
    Statement replaceStatement_, updateStatement_;
    bool recovering_ = false;  // deleting a damaged file: no second recovery inside
};
