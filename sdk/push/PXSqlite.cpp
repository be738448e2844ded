/*
 * Keeps the push registration state in one SQLite table, one row per type. The store methods queue
 * a block on a serial queue, which runs a cached statement through runRowWrite(); the load methods
 * go through readRows() at once on the caller's thread. Both paths take their handle from
 * connection(), which runs initDB() when none is open. updateDatabase() prepares its SQL afresh on
 * each call and is where a damaged file is replaced.
 */
#include "sdk/push/PXSqlite.h"

#include <sqlite3.h>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Synchronized.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXHelper.h"

// Locking: every use of db_ and of the cached statements happens inside the monitor
// named kLockName (recursive, so getDB -> deleteDB -> closeDB nest). Queued writes hold
// a strong reference to the instance, so a write queued before the device changed still
// finds its connection or, once closed, nothing.

namespace {

constexpr const char* kCreateTable =
    "create table if not exists register_tag_model(type INTEGER,account TEXT,"
    "is_registered INTEGER,update_time TEXT,PRIMARY KEY(type))";
// Because type is the primary key, "replace into" removes the old row of the same type first:
// storing type 2 twice leaves one row, not two.
constexpr const char* kReplaceRow =
    "replace into register_tag_model(type,account,is_registered,update_time) "
    "values(@type,@account,@is_registered,@update_time)";
// update_time is left alone, so changing the status does not make an old registration look recent.
constexpr const char* kUpdateStatus =
    "update register_tag_model set is_registered = @is_registered where type = @type";
// The loaders index by this column order: row[0] is the account, row[1] the status, row[2] the
// time.
constexpr const char* kReadRegisterRow =
    "select account,is_registered,update_time from register_tag_model where type = 2;";
constexpr const char* kReadUnregisterRow =
    "select account,is_registered,update_time from register_tag_model where type = 3;";

Synchronized storeMonitor() { return Synchronized::named(PXSqlite::kLockName); }

// Binds the arguments to the statement's parameters 1, 2, ...; SQLITE_MISMATCH for a
// value SQLite cannot hold (a date, an array, a dictionary).
int bindPushArguments(sqlite3_stmt* statement, const std::vector<Value>& arguments) {
    // SQLite numbers named parameters by first appearance in the SQL, so the argument order must
    // follow the text: kUpdateStatus takes the status first and the row type second.
    int index = 1;
    for (const Value& argument : arguments) {
        int rc;
        switch (argument.type()) {
            case Value::Type::Null:
                rc = sqlite3_bind_null(statement, index);
                break;
            case Value::Type::Bool:
            case Value::Type::Integer:
                rc = sqlite3_bind_int64(statement, index, argument.integerValue());
                break;
            case Value::Type::Real:
                rc = sqlite3_bind_double(statement, index, argument.doubleValue());
                break;
            case Value::Type::String:
                // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on
                // how long the argument lives.
                rc = sqlite3_bind_text(statement, index, argument.asString().data(),
                                       static_cast<int>(argument.asString().size()),
                                       SQLITE_TRANSIENT);
                break;
            case Value::Type::Data:
                rc = sqlite3_bind_blob(statement, index, argument.asData().bytes(),
                                       static_cast<int>(argument.asData().length()),
                                       SQLITE_TRANSIENT);
                break;
            default:
                rc = SQLITE_MISMATCH;
                break;
        }
        if (rc != SQLITE_OK) return rc;
        ++index;
    }
    return SQLITE_OK;
}

// These codes condemn the file's content. A wider test would let a passing failure such as
// SQLITE_BUSY delete stored rows.
bool isDamagedDatabase(int rc) { return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB; }

}  // namespace

void PXSqlite::StatementDeleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

std::shared_ptr<PXSqlite> PXSqlite::getInstance() {
    static auto* holder = new PerDeviceInstance<PXSqlite>;  // lives for the process
    return holder->get([] { return std::make_shared<PXSqlite>(); });
}

// Calls initDB() directly, not through the queue: shared_from_this() cannot be used until a
// shared_ptr owns the finished object.
PXSqlite::PXSqlite() : queue_(DispatchQueue::create("StatStore")) { initDB(); }

PXSqlite::~PXSqlite() { closeDB(); }

std::string PXSqlite::documentsPath(std::string_view file) {
    const auto folders =
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return stringByAppendingPathComponent(folders.empty() ? NSHomeDirectory() : folders.front(),
                                          file);
}

void PXSqlite::initDB() {
    Synchronized guard = storeMonitor();
    if (!getDB()) {
        PXDebugLog("NULL database to init table.");
        return;
    }
    auto defaults = NSUserDefaults::standardUserDefaults();
    // An absent key reads as 0, so the marker is written once and a later value is kept.
    if (defaults->integerForKey(kVersionKey) == 0) defaults->setInteger(1, kVersionKey);
    updateDatabase(kCreateTable);
}

sqlite3* PXSqlite::getDB() {
    Synchronized guard = storeMonitor();
    if (db_) return db_;
    const std::string legacy = documentsPath(kLegacyFileName);
    const std::string current = documentsPath(kFileName);
    auto files = NSFileManager::defaultManager();
    // The move must come before sqlite3_open, which would create an empty file at the current
    // path. When both files exist the current one is deleted first to free the name, so the legacy
    // rows win. If the move fails, opening still goes on with the current path.
    if (files->fileExistsAtPath(legacy)) {
        if (files->fileExistsAtPath(current)) deleteDB();
        NSError error;
        if (!files->moveItemAtPath(legacy, current, &error))
            PXDebugLog("Unable to move file: %s", error.localizedDescription().c_str());
    }
    sqlite3* db = nullptr;
    // Opening does not check the file's content, so a damaged file usually passes here and shows
    // up only when a statement runs.
    if (sqlite3_open(current.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);  // open hands back a handle even when it fails
        PXDebugLog("open sqlite db failed.");
        return nullptr;
    }
    PXDebugLog("open sqlite db ok.");
    db_ = db;
    return db_;
}

void PXSqlite::closeDB() {
    Synchronized guard = storeMonitor();
    // Statements are finalized before the connection closes, because sqlite3_close refuses with
    // SQLITE_BUSY while one is left, and the handle would be lost once db_ is null.
    replaceStatement_.reset();
    updateStatement_.reset();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void PXSqlite::deleteDB() {
    Synchronized guard = storeMonitor();
    closeDB();
    const std::string path = documentsPath(kFileName);
    auto files = NSFileManager::defaultManager();
    if (!files->fileExistsAtPath(path)) return;
    NSError error;
    if (!files->removeItemAtPath(path, &error))
        PXDebugLog("Delete database failed reason:%s", error.localizedDescription().c_str());
}

int32_t PXSqlite::updateDatabase(std::string_view sql, const std::vector<Value>& arguments) {
    Synchronized guard = storeMonitor();
    // Does not open a connection itself; initDB() calls this after getDB() has set db_.
    if (!db_) return -1;
    const std::string text(sql);
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &raw, nullptr);
    Statement statement(raw);
    // SQL that is blank or only a comment prepares to a null statement with SQLITE_OK and is
    // answered as success.
    if (rc == SQLITE_OK && statement) {
        // A successful bind leaves SQLITE_OK, which enters the loop; stepping passes over result
        // rows until SQLITE_DONE, then turned into 0. A failed bind skips the loop and keeps its
        // code.
        rc = bindPushArguments(statement.get(), arguments);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) return rc;
    PXDebugLog("Failed to execute sql:%s for reason:%s", text.c_str(), sqlite3_errmsg(db_));
    // Released before deleteDB(), since a live statement would keep the connection from closing.
    statement.reset();
    if (isDamagedDatabase(rc) && !recovering_) {
        // initDB() comes back into this method to make the table. With the flag set, a second
        // damage code there is only logged and returned, so recovery cannot recurse.
        recovering_ = true;
        deleteDB();
        initDB();
        recovering_ = false;
    }
    return rc;
}

sqlite3* PXSqlite::connection() {
    Synchronized guard = storeMonitor();
    if (!db_) initDB();
    return db_;
}

void PXSqlite::runRowWrite(Statement& cached, const char* sql, const char* prepareFailure,
                           const std::vector<Value>& arguments) {
    Synchronized guard = storeMonitor();
    // Taken before cached is tested: opening can pass through closeDB(), which resets the cached
    // statements, and a statement is valid only on the connection that prepared it.
    sqlite3* db = connection();
    if (!db) return;
    if (!cached) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK || !raw) {
            sqlite3_finalize(raw);
            PXDebugLog("%s", prepareFailure);
            return;
        }
        cached.reset(raw);
    }
    int rc = bindPushArguments(cached.get(), arguments);
    if (rc == SQLITE_OK) rc = sqlite3_step(cached.get());
    if (rc != SQLITE_DONE) {
        // Dropping the statement finalizes it, so the next write prepares a new one and does not
        // reuse one left partly bound or in a failed run.
        cached.reset();
        PXDebugLog("Failed to exec satement to insert configs.");
        return;
    }
    // Without a reset the next bind would fail with SQLITE_MISUSE. Reset alone keeps the bindings,
    // so they are cleared as well.
    sqlite3_clear_bindings(cached.get());
    sqlite3_reset(cached.get());
}

void PXSqlite::storeRegisterModel(PXRegisterModel model) {
    // An account must not be stored as NULL: readRows() drops NULL columns, and
    // loadRegisterModel() would then skip the row for having two texts, not three.
    if (!model.Account) model.Account = "";
    auto self = shared_from_this();
    // The time is read when the block runs, not when it is queued; the model's own UpdateTime is
    // not used.
    queue_->async([self, model = std::move(model)] {
        self->runRowWrite(self->replaceStatement_, kReplaceRow,
                          "Failed to prepare replace register_tag_model",
                          {Value(2), Value(*model.Account), Value(model.IsRegistered),
                           Value(PXHelper::getInstance()->getCurrentTime())});
    });
}

void PXSqlite::updateRegisterStatus(uint8_t status) {
    auto self = shared_from_this();
    queue_->async([self, status] {
        self->runRowWrite(self->updateStatement_, kUpdateStatus,
                          "Failed to prepare update register_tag_model", {Value(status), Value(2)});
    });
}

void PXSqlite::storeUnRegisterStatus(uint8_t status, std::function<void()> successCallback) {
    auto self = shared_from_this();
    queue_->async([self, status, callback = std::move(successCallback)] {
        self->runRowWrite(
            self->replaceStatement_, kReplaceRow, "Failed to prepare replace register_tag_model",
            {Value(3), Value(""), Value(status), Value(PXHelper::getInstance()->getCurrentTime())});
        // Posted after the write was tried, so a callback that reads the status does not overtake
        // this write.
        if (callback) DispatchQueue::main()->async(callback);
    });
}

std::vector<std::vector<std::string>> PXSqlite::readRows(const char* sql) {
    std::vector<std::vector<std::string>> rows;
    auto collect = [](void* context, int columns, char** values, char**) -> int {
        if (columns < 1 || !values[0]) return 0;  // a row without its first column is skipped
        std::vector<std::string> row;
        // Leaving out a NULL shifts later columns left, so callers check for exactly three texts
        // before they index.
        for (int i = 0; i < columns; ++i)
            if (values[i]) row.emplace_back(values[i]);
        static_cast<std::vector<std::vector<std::string>>*>(context)->push_back(std::move(row));
        return 0;
    };
    Synchronized guard = storeMonitor();
    sqlite3* db = connection();
    if (!db) return rows;
    char* message = nullptr;
    // On an error, rows collected before it are dropped too, so callers see a complete result or
    // none.
    if (sqlite3_exec(db, sql, collect, &rows, &message) != SQLITE_OK) {
        PXDebugLog("Failed to execute sql:%s for reason:%s", sql, message ? message : "");
        rows.clear();
    }
    sqlite3_free(message);
    return rows;
}

std::optional<PXRegisterModel> PXSqlite::loadRegisterModel() {
    for (const auto& row : readRows(kReadRegisterRow)) {
        if (row.size() != 3) continue;
        return PXRegisterModel{.Account = row[0],
                               .IsRegistered = static_cast<uint8_t>(NSString::intValue(row[1])),
                               .UpdateTime = row[2]};
    }
    return std::nullopt;
}

uint8_t PXSqlite::loadUnRegisterStatus() {
    for (const auto& row : readRows(kReadUnregisterRow))
        if (row.size() == 3) return static_cast<uint8_t>(NSString::intValue(row[1]));
    return 2;
}
