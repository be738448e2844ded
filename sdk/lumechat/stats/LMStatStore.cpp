/*
 * Keeps statistics events, the user record and received configurations in an SQLite file until
 * they are needed. storeEvent() gathers events in memory and a writer on the store's queue inserts
 * them as waiting; sendCachedEvents() loads a batch, marks it handed over and gives its texts to
 * the sender, whose answer leads to deletion or another try. updateDatabase() and query() run
 * one-off SQL, runCached() the two prepared statements. numStoredEvents_ mirrors the number of
 * waiting rows and is counted afresh after each batch change, because the send chain and the
 * storage limit rely on it.
 */
#include "sdk/lumechat/stats/LMStatStore.h"

#include <sqlite3.h>

#include <cmath>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Synchronized.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatEvent.h"
#include "sdk/lumechat/stats/LMStatLog.h"

// Locking: every use of db_ and of the cached statements happens inside the monitor
// "__LMSTAT_LOCK__" (recursive). Work queued on the store holds a strong reference to it.
// Inserts: storeEvent() appends to pending_ and queues one writer while none is queued;
// the writer takes everything pending, writes it in one transaction, then runs the
// completions in order.

namespace {

// Run each time initDB() runs, hence "if not exists". The column order of user matters, since
// loadUserOnQueue() inserts without naming columns. AUTOINCREMENT keeps SQLite from giving a
// deleted event's id to a new row of the same file, so a late delete cannot hit a newer event.
constexpr const char* kCreateStatements[] = {
    "create table if not exists events(event_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "content TEXT, status INTEGER, send_count INTEGER, ts INTEGER)",
    "create table if not exists user(uid TEXT, user_type INTEGER, app_ver TEXT, ts INTEGER, "
    "PRIMARY KEY(uid))",
    "create table if not exists config(type INTEGER, content TEXT, md5sum TEXT, version INTEGER, "
    "PRIMARY KEY(type))",
};
// SQLite numbers named parameters in the order they first appear, so bindStatArguments() can fill
// them by position; a change of order here needs the same change in the argument list.
constexpr const char* kInsertEvent =
    "insert into events(content, status, send_count,ts) values(@CONTENT, @STATUS, @SENDCOUNT, @TS)";
constexpr const char* kReplaceConfig =
    "replace into config(type, content, md5sum, version) values(@TYPE, @CONTENT, @MD5, @VER)";
// The status of an event row: waiting to be loaded, or given to the sender with the outcome still
// open. Only waiting rows are loaded and counted.
constexpr int64_t kWaiting = 1;
constexpr int64_t kHandedOver = 2;

Synchronized statStoreMonitor() { return Synchronized::named("__LMSTAT_LOCK__"); }

int bindStatArguments(sqlite3_stmt* statement,
                      const std::vector<LMStatStore::Argument>& arguments) {
    // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the text, so the arguments
    // need not outlive the call.
    int index = 1;
    for (const LMStatStore::Argument& argument : arguments) {
        const int rc = argument.isText ? sqlite3_bind_text(statement, index, argument.text.data(),
                                                           static_cast<int>(argument.text.size()),
                                                           SQLITE_TRANSIENT)
                                       : sqlite3_bind_int64(statement, index, argument.number);
        if (rc != SQLITE_OK) return rc;
        ++index;
    }
    return SQLITE_OK;
}

// Out of line: inlined, Value's variant trips GCC's maybe-uninitialized analysis at -O1.
[[gnu::noinline]] void markStatDatabaseVersion() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // A missing entry reads as 0, so the version is written once and a later start leaves it
    // alone.
    if (defaults->integerForKey("LMSTAT_SDK_DB_VER") != 0) return;
    static const Value kVersion(int64_t{1});
    defaults->setObject(kVersion, "LMSTAT_SDK_DB_VER");
    defaults->synchronize();
}

uint32_t statNumber(const std::string& text) {
    // Parsed as 64 bits and then narrowed, so values above 2^31 - 1, such as 3000000000, come
    // through; anything beyond 32 bits keeps only its low 32.
    return static_cast<uint32_t>(NSString::longLongValue(text));
}

}  // namespace

void LMStatStore::StatementDeleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

std::shared_ptr<LMStatStore> LMStatStore::getInstance() {
    static auto* holder = new PerDeviceInstance<LMStatStore>;  // lives for the process
    return holder->get([] {
        auto store = std::make_shared<LMStatStore>();
        LMStatHelper::getInstance()->setUserStore(store);  // the user record lives here
        return store;
    });
}

// The tables are set up directly, not on the queue: a queued block needs shared_from_this(), which
// does not work before the constructor has finished.
LMStatStore::LMStatStore() : queue_(DispatchQueue::create("StatStore")) { initDB(); }

LMStatStore::~LMStatStore() { closeDB(); }

std::string LMStatStore::documentsPath(std::string_view file) {
    const auto folders =
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return stringByAppendingPathComponent(folders.empty() ? NSHomeDirectory() : folders.front(),
                                          file);
}

void LMStatStore::initDB() {
    Synchronized guard = statStoreMonitor();
    if (!getDB()) {
        LMStatDebugLog("NULL database to init table.");
        return;
    }
    markStatDatabaseVersion();
    for (const char* create : kCreateStatements) updateDatabase(create);
}

// Opens the file on first use and tries again on later calls if that failed. The pointer may be
// used only while the caller holds the monitor, since deleteDB() can close it.
sqlite3* LMStatStore::getDB() {
    Synchronized guard = statStoreMonitor();
    if (!db_) db_ = openDatabaseFile();
    return db_;
}

sqlite3* LMStatStore::openDatabaseFile() {
    const std::string legacy = documentsPath(kLegacyFileName);
    const std::string current = documentsPath(kFileName);
    auto files = NSFileManager::defaultManager();
    // A file under the legacy name replaces the current one. The current file has to go first,
    // because a move does not overwrite an existing destination.
    if (files->fileExistsAtPath(legacy)) {
        removeDatabaseFile();
        NSError error;
        if (!files->moveItemAtPath(legacy, current, &error))
            LMStatDebugLog("Unable to move file: %s", error.localizedDescription().c_str());
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(current.c_str(), &db) != SQLITE_OK) {
        // sqlite3_open usually hands back a connection even when it fails, and that must be closed
        // too.
        sqlite3_close(db);
        LMStatDebugLog("open sqlite db failed.");
        return nullptr;
    }
    return db;
}

void LMStatStore::removeDatabaseFile() {
    const std::string path = documentsPath(kFileName);
    auto files = NSFileManager::defaultManager();
    if (!files->fileExistsAtPath(path)) return;
    NSError error;
    if (!files->removeItemAtPath(path, &error))
        LMStatDebugLog("Delete database failed reason:%s", error.localizedDescription().c_str());
}

void LMStatStore::closeDB() {
    Synchronized guard = statStoreMonitor();
    // The cached statements are finalized first: sqlite3_close refuses to close a connection that
    // still has statements.
    insertStatement_.reset();
    configStatement_.reset();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void LMStatStore::deleteDB() {
    Synchronized guard = statStoreMonitor();
    closeDB();
    removeDatabaseFile();
}

void LMStatStore::launch() {
    if (!getDB()) return;
    queue_->async([self = shared_from_this()] {
        // Rows still marked as handed over belong to sends whose outcome was never recorded, for
        // instance because the process ended, so they go back to waiting. An event that was
        // delivered just before that can therefore be sent twice.
        self->updateDatabase("update events set status=?  where status = ?",
                             {kWaiting, kHandedOver});
        self->numStoredEvents_ = self->getStoredEventsNum();
    });
}

// Runs one statement to its end and discards any rows. Unlike query() it does not open the
// database: without an open one it answers -1.
int LMStatStore::updateDatabase(std::string_view sql, const std::vector<Argument>& arguments) {
    Synchronized guard = statStoreMonitor();
    if (!db_) return -1;
    const std::string text(sql);
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &raw, nullptr);
    Statement statement(raw);
    if (rc == SQLITE_OK && statement) {
        rc = bindStatArguments(statement.get(), arguments);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) return rc;
    LMStatDebugLog("Failed to execute sql:%s for reason:%s", text.c_str(), sqlite3_errmsg(db_));
    // Finalized before the recovery below, which closes the connection.
    statement.reset();
    // A damaged file is deleted with all it holds and created anew. initDB() calls this method
    // again, and recovering_ keeps a second failure there from starting another recovery. The
    // original error is still returned, because the caller's statement has not been carried out.
    if ((rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) && !recovering_) {
        recovering_ = true;
        deleteDB();
        initDB();
        recovering_ = false;
    }
    return rc;
}

// Rows of a query as texts; a row without columns or with a NULL first column is skipped,
// a NULL in a later column reads as "".
std::vector<std::vector<std::string>> LMStatStore::query(std::string_view sql,
                                                         const std::vector<Argument>& arguments) {
    std::vector<std::vector<std::string>> rows;
    Synchronized guard = statStoreMonitor();
    if (!getDB()) return rows;
    const std::string text(sql);
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &raw, nullptr);
    Statement statement(raw);
    if (rc == SQLITE_OK && statement) rc = bindStatArguments(statement.get(), arguments);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement.get());
        if (rc != SQLITE_ROW) break;
        const int columns = sqlite3_column_count(statement.get());
        if (columns == 0 || sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) continue;
        std::vector<std::string> row;
        for (int i = 0; i < columns; ++i) {
            const auto* value = sqlite3_column_text(statement.get(), i);
            row.emplace_back(value ? reinterpret_cast<const char*>(value) : "");
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        LMStatDebugLog("Failed to execute sql:%s for reason:%s", text.c_str(), sqlite3_errmsg(db_));
        // Rows read before an error are dropped, so a result is either complete or empty. An empty
        // one may thus mean no match or a failure; loadUserOnQueue() shows how to tell them apart.
        rows.clear();
    }
    return rows;
}

// Reads the uid kept in the user table and answers "" when there is no user; unlike loadUser() it
// does not create one.
std::string LMStatStore::getLMStatSharedUDID() {
    const auto rows = query("select uid from user limit 1");
    return rows.size() == 1 ? rows[0][0] : std::string();
}

uint32_t LMStatStore::getStoredEventsNum() {
    const auto rows = query("select count(*) from events where status=?", {kWaiting});
    if (rows.size() != 1 || rows[0].size() != 1) return 0;
    const uint32_t count = statNumber(rows[0][0]);
    LMStatDebugLog("%u unsent events.", count);
    return count;
}

// Runs a statement that is prepared on first use and kept in cached for later calls. It suits only
// statements without result rows, since anything but SQLITE_DONE counts as a failure.
int LMStatStore::runCached(Statement& cached, const char* sql, const char* prepareFailure,
                           const char* stepFailure, const std::vector<Argument>& arguments) {
    Synchronized guard = statStoreMonitor();
    if (!getDB()) return -1;
    if (!cached) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK || !raw) {
            sqlite3_finalize(raw);
            LMStatDebugLog("%s", prepareFailure);
            return SQLITE_ERROR;
        }
        cached.reset(raw);
    }
    int rc = bindStatArguments(cached.get(), arguments);
    if (rc == SQLITE_OK) rc = sqlite3_step(cached.get());
    if (rc != SQLITE_DONE) {
        // After a failure the statement is thrown away, so the next call prepares a new one
        // instead of reusing one in an unknown state.
        cached.reset();
        LMStatDebugLog("%s", stepFailure);
        return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    }
    // Resetting ends the execution; without it the next bind on this statement would fail.
    // Clearing the bindings also lets go of the copied event text.
    sqlite3_clear_bindings(cached.get());
    sqlite3_reset(cached.get());
    return SQLITE_OK;
}

// The event must not be null, as the writer dereferences it. The completion runs later on the
// store's queue and is told whether the event was stored, rejected or failed.
void LMStatStore::storeEvent(std::shared_ptr<LMStatEvent> event, StoreCompletion completion) {
    bool queue = false;
    {
        std::lock_guard guard(pendingLock_);
        pending_.push_back({std::move(event), std::move(completion)});
        // Fifty events stored before the writer starts queue it once, and it writes them together.
        if (!flushQueued_) flushQueued_ = queue = true;
    }
    if (queue) queue_->async([self = shared_from_this()] { self->writePendingInserts(); });
}

void LMStatStore::writePendingInserts() {
    std::vector<PendingInsert> batch;
    {
        std::lock_guard guard(pendingLock_);
        batch.swap(pending_);
        // Cleared under the same lock as the swap: an event added after this point queues a new
        // writer, so none is left behind in pending_.
        flushQueued_ = false;
    }
    auto config = LMStatConfig::getInstance();
    std::vector<Outcome> outcomes(batch.size(), Outcome::Failed);
    // The events' texts are made before the store's lock is taken: making one asks for
    // the user, which may wait for another store's queue whose block waits for this lock.
    std::vector<std::string> texts;
    texts.reserve(batch.size());
    for (const PendingInsert& pending : batch) texts.push_back(pending.event->toJsonString(false));
    {
        Synchronized guard = statStoreMonitor();
        // A single insert commits by itself; a transaction pays off only when several rows can
        // share one commit.
        const bool transaction = getDB() && batch.size() > 1;
        if (transaction) updateDatabase("BEGIN TRANSACTION");
        for (size_t i = 0; i < batch.size(); ++i) {
            LMStatEvent& event = *batch[i].event;
            if (numStoredEvents_ >= config->maxStoreEventCount()) {
                LMStatDebugLog("Too many events stored in db, erase oldest event");
                // Deletes every row that has the oldest time, not just one: if three waiting rows
                // share it, the count drops by three. That is why the number is read again and not
                // merely lowered by one.
                updateDatabase("delete from events where ts in (select min(ts) from events)");
                numStoredEvents_ = getStoredEventsNum();
            }
            const std::string& text = texts[i];
            const size_t length = NSString::length(text);
            // A text exactly at the limit still passes, and events of type 3 are exempt. Rejected
            // is kept apart from Failed because the same text would be refused again.
            if (length > config->maxReportEventLength() && event.getType() != 3) {
                NSLog("[ERROR]Too large event content length to report:%zu", length);
                outcomes[i] = Outcome::Rejected;
                continue;
            }
            if (runCached(insertStatement_, kInsertEvent, "Failed to prepare insert events",
                          "Failed to exec satement to insert events.",
                          {text, kWaiting, int64_t{0}, static_cast<int64_t>(event.ts)}) ==
                SQLITE_OK) {
                outcomes[i] = Outcome::Stored;
                ++numStoredEvents_;
            }
        }
        // If the commit fails, none of the inserts remain: their outcomes turn to Failed and the
        // count, already raised for each, is read again. Rejected outcomes stay as they are.
        if (transaction && updateDatabase("COMMIT TRANSACTION") != SQLITE_OK) {
            updateDatabase("ROLLBACK TRANSACTION");
            for (Outcome& outcome : outcomes)
                if (outcome == Outcome::Stored) outcome = Outcome::Failed;
            numStoredEvents_ = getStoredEventsNum();
        }
    }
    // Runs after the monitor is released, so a completion does not hold up other users of the
    // database.
    for (size_t i = 0; i < batch.size(); ++i)
        if (batch[i].completion) batch[i].completion(outcomes[i]);
}

std::vector<LMStatStoreEvent> LMStatStore::loadCachedEvents() {
    std::vector<LMStatStoreEvent> events;
    // Takes the oldest waiting events first, at most maxLoadEventCount() of them. Loading does not
    // change their status; the caller has to mark them.
    const auto rows = query(
        "select event_id, content, status, send_count,ts from events where status = ? order by ts "
        "limit ?",
        {kWaiting, static_cast<int64_t>(LMStatConfig::getInstance()->maxLoadEventCount())});
    for (const auto& row : rows) {
        if (row.size() != 5) continue;
        events.push_back({.eventId = statNumber(row[0]),
                          .status = statNumber(row[2]),
                          .sendCount = statNumber(row[3]),
                          .ts = statNumber(row[4]),
                          .content = row[1]});
    }
    return events;
}

// Sends one batch and decides after its delivery whether to go on. A negative n continues until no
// event waits, 0 stops after one batch, and a positive n asks for about that many: it does not
// limit the batch, whose size comes from loadCachedEvents().
void LMStatStore::sendCachedEvents(int32_t n) {
    queue_->async([self = shared_from_this(), n] {
        if (!LMStatConfig::getInstance()->statEnable() || self->numStoredEvents_ == 0) return;
        Sender sender;
        {
            std::lock_guard guard(self->pendingLock_);
            // Copied under its lock and called without it, so a sender may itself call
            // storeEvent() or setSender().
            sender = self->sender_;
        }
        auto batch = self->loadCachedEvents();
        std::vector<std::string> texts;
        for (const auto& row : batch) texts.push_back(row.content);
        // Marked at once, not queued: a send queued behind this one must not load the same
        // rows while they are still waiting, or they would go out twice.
        self->runBatch(BatchKind::Status, batch, kHandedOver);
        if (!sender) return;
        // The callback only queues further work on the store. A failed delivery ends the chain, so
        // an unreachable service does not cause a loop of sends.
        sender(std::move(texts), [self, batch, n](bool delivered) {
            if (!delivered) {
                self->updateSendFailedEvents(batch);
                return;
            }
            const auto size = static_cast<int32_t>(batch.size());
            // The next send is chosen only after the delete, when numStoredEvents_ is up to date.
            // With n = 50, a batch of 30 and 10 events left, a send for 20 follows; the last test
            // fails because 10 is less than 50.
            self->deleteEvents(batch, [self, n, size] {
                if (n < 0) self->sendCachedEvents(-1);
                if (n > 0 && n > size) self->sendCachedEvents(n - size);
                if (n > 0 && self->numStoredEvents_ >= static_cast<uint32_t>(n))
                    self->sendCachedEvents(n);
            });
        });
    });
}

// Applies one kind of change to each row, in a single transaction if there are several. status
// matters only for BatchKind::Status.
void LMStatStore::runBatch(BatchKind kind, std::vector<LMStatStoreEvent>& rows, uint32_t status) {
    {
        Synchronized guard = statStoreMonitor();
        const bool transaction = rows.size() > 1;
        if (transaction) updateDatabase("BEGIN TRANSACTION");
        const uint32_t maxRetries = LMStatConfig::getInstance()->maxSendRetryCount();
        for (LMStatStoreEvent& row : rows) {
            int rc = SQLITE_OK;
            switch (kind) {
                case BatchKind::Status:
                    rc = updateDatabase("update events set status = ? where event_id = ?",
                                        {status, row.eventId});
                    break;
                case BatchKind::Delete:
                    rc = updateDatabase("delete from events where event_id = ?", {row.eventId});
                    break;
                case BatchKind::Failure:
                    // Counts the failed delivery. With maxRetries = 3, a new event goes back to
                    // waiting with counts 1 and 2, and its third failure deletes it.
                    ++row.sendCount;
                    rc = row.sendCount < maxRetries
                             ? updateDatabase(
                                   "update events set status=?,send_count=? where event_id = ?",
                                   {kWaiting, row.sendCount, row.eventId})
                             : updateDatabase("delete from events where event_id = ?",
                                              {row.eventId});
                    break;
            }
            // Stops at the first error; END TRANSACTION, which is SQLite's other name for COMMIT,
            // then keeps the changes made to the earlier rows.
            if (rc != SQLITE_OK) break;
        }
        if (transaction) updateDatabase("END TRANSACTION");
    }
    numStoredEvents_ = getStoredEventsNum();
}

void LMStatStore::updateEvents(std::vector<LMStatStoreEvent> rows, uint32_t status) {
    queue_->async([self = shared_from_this(), rows = std::move(rows), status]() mutable {
        self->runBatch(BatchKind::Status, rows, status);
    });
}

void LMStatStore::deleteEvents(std::vector<LMStatStoreEvent> rows,
                               std::function<void()> completion) {
    queue_->async([self = shared_from_this(), rows = std::move(rows),
                   completion = std::move(completion)]() mutable {
        self->runBatch(BatchKind::Delete, rows, 0);
        // Called once runBatch() has refreshed the count, which sendCachedEvents() depends on.
        if (completion) completion();
    });
}

void LMStatStore::updateSendFailedEvents(std::vector<LMStatStoreEvent> rows) {
    queue_->async([self = shared_from_this(), rows = std::move(rows)]() mutable {
        self->runBatch(BatchKind::Failure, rows, 0);
    });
}

void LMStatStore::setSender(Sender sender) {
    std::lock_guard guard(pendingLock_);
    sender_ = std::move(sender);
}

std::optional<LMStatUser> LMStatStore::loadUser() {
    // A synchronous call from a block already on the queue would wait for itself, so that case
    // reads directly. Going through the queue otherwise lets updates queued earlier by storeUser()
    // take effect first. Do not call this while holding the monitor: the queue's blocks need it,
    // and both sides would wait.
    if (queue_->isCurrent()) return loadUserOnQueue();
    std::optional<LMStatUser> user;
    queue_->sync([&] { user = loadUserOnQueue(); });
    return user;
}

std::optional<LMStatUser> LMStatStore::loadUserOnQueue() {
    Synchronized guard = statStoreMonitor();
    if (!getDB()) return std::nullopt;
    const auto rows = query("select uid,user_type,app_ver,ts from user");
    if (rows.empty()) {
        // An empty table, or a failed query: only a successful empty answer makes a user.
        if (query("select count(*) from user").size() != 1) return std::nullopt;
        const LMStatEnv& env = LMStatHelper::getInstance()->getEnv();
        LMStatUser user{
            .uid = env.deviceid,
            .userType = 0,
            .appVer = env.app_version,
            .tagTime = static_cast<uint32_t>(std::floor(NSDate::date().timeIntervalSince1970))};
        updateDatabase("insert into user values(?, ?, ?, ?)",
                       {user.uid, int64_t{0}, user.appVer, user.tagTime});
        return user;
    }
    // More than one user row is treated as no answer, since nothing says which one is current.
    if (rows.size() != 1 || rows[0].size() != 4) return std::nullopt;
    return LMStatUser{.uid = rows[0][0],
                      .userType = NSString::intValue(rows[0][1]),
                      .appVer = rows[0][2],
                      .tagTime = statNumber(rows[0][3])};
}

void LMStatStore::storeUser(const LMStatUser& user) {
    queue_->async([self = shared_from_this(), user] {
        // Only updates: if no row has this uid nothing is stored, as rows are created by
        // loadUserOnQueue() alone.
        self->updateDatabase("update user set user_type=?, app_ver=?, ts=? where uid=?",
                             {user.userType, user.appVer, user.tagTime, user.uid});
    });
}

void LMStatStore::storeConfig(LMStatDataConfig config) {
    queue_->async([self = shared_from_this(), config = std::move(config)] {
        // The type is the primary key, so a newer configuration replaces the stored one of the
        // same type.
        self->runCached(self->configStatement_, kReplaceConfig, "Failed to prepare replace configs",
                        "Failed to exec satement to insert configs.",
                        {config.type, config.content, config.md5, config.version});
    });
}

void LMStatStore::loadConfig(const std::function<void(const LMStatDataConfig&)>& block) {
    // The rows are copied out before the loop starts, so block runs on the caller's thread without
    // this call holding the monitor. A configuration whose storeConfig() is still queued is not
    // among them.
    for (const auto& row : query("select type, content, md5sum, version from config;")) {
        if (row.size() != 4) continue;
        block({.type = statNumber(row[0]),
               .content = row[1],
               .md5 = row[2],
               .version = statNumber(row[3])});
    }
}
