#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"
#include "sdk/lumechat/stats/LMStatHelper.h"

struct sqlite3;
struct sqlite3_stmt;
class DispatchQueue;
class LMStatEvent;

// One row of the events table in memory.
struct LMStatStoreEvent {
    uint32_t eventId = 0;
    uint32_t status = 0;     // 1 waiting, 2 handed to the sender
    uint32_t sendCount = 0;  // failed sends so far
    uint32_t ts = 0;
    std::string content;  // the event's JSON text
};

// The statistics library's SQLite store in Documents/".quvo_lmo_analysis.db" (an older
// "quvo_lmo_analysis.db" replaces it at the first open): the events not sent at once, the
// user row and the online configuration rows.
//
//   events(event_id INTEGER PRIMARY KEY AUTOINCREMENT, content, status, send_count, ts)
//   user(uid PRIMARY KEY, user_type, app_ver, ts)
//   config(type PRIMARY KEY, content, md5sum, version)
//
// Events: stored with status 1; a batch (at most maxLoadEventCount, oldest first) is
// marked 2 and handed to the sender; a success deletes it, a failure puts each row back to
// 1 with one more failed send, and the row goes once maxSendRetryCount sends failed. At
// maxStoreEventCount waiting events every row of the oldest second is evicted before an
// insert. An event whose JSON is longer than maxReportEventLength UTF-16 units (but an
// error event) is rejected, logged whatever the debug switch.
//
// Threads: writes and batches run on the serial queue "StatStore" in submission order;
// inserts waiting together are written in one transaction and each completion runs once
// its row is committed. Every statement binds its values and runs under the monitor
// "__LMSTAT_LOCK__" that the push library's table shares. Failures are logged under
// debug; a damaged database file is deleted and made again.
//
// One shared instance per device folder generation, made on first use; making it connects
// it to LMStatHelper as the keeper of the user record.
class LMStatStore : public LMStatUserStore, public std::enable_shared_from_this<LMStatStore> {
public:
    static constexpr const char* kFileName = ".quvo_lmo_analysis.db";
    static constexpr const char* kLegacyFileName = "quvo_lmo_analysis.db";

    // What became of an event handed to storeEvent.
    enum class Outcome { Stored, Rejected, Failed };
    using StoreCompletion = std::function<void(Outcome outcome)>;
    // Posts the texts as one report; done(true) when the service took them. The report
    // sender connects itself; without one, batches are not sent.
    using Sender =
        std::function<void(std::vector<std::string> texts, std::function<void(bool)> done)>;

    static std::shared_ptr<LMStatStore> getInstance();
    LMStatStore();
    ~LMStatStore() override;
    LMStatStore(const LMStatStore&) = delete;
    LMStatStore& operator=(const LMStatStore&) = delete;

    void initDB();
    sqlite3* getDB();
    void closeDB();
    void deleteDB();
    // The database file as the store and the configuration holder open it: an older
    // "quvo_lmo_analysis.db" is first moved into place (removing the current file), then
    // SQLite opens it; nullptr (logged under debug) when it does not open.
    static sqlite3* openDatabaseFile();
    // Removes the database file; a failure is logged under debug.
    static void removeDatabaseFile();
    // Queued when the database opens: rows left handed over go back to waiting; recount.
    void launch();

    // Runs one statement with its `?` parameters bound in order; SQLite's result code (0 on
    // success), -1 without a connection.
    // One value bound to a statement: an integer or a text.
    struct Argument {
        Argument(int64_t integer) : number(integer) {}
        Argument(std::string value) : isText(true), text(std::move(value)) {}
        Argument(const char* value) : isText(true), text(value) {}
        bool isText = false;
        int64_t number = 0;
        std::string text;
    };
    int updateDatabase(std::string_view sql, const std::vector<Argument>& arguments = {});

    std::string getLMStatSharedUDID();
    uint32_t getStoredEventsNum();
    uint32_t storedEventCount() const { return numStoredEvents_.load(); }

    // Queued: stores the event (the store keeps it until written), then the completion.
    void storeEvent(std::shared_ptr<LMStatEvent> event, StoreCompletion completion);
    std::vector<LMStatStoreEvent> loadCachedEvents();
    // Queued: sends one batch; after a success goes on by n (negative: until none is left;
    // 0: one batch only).
    void sendCachedEvents(int32_t n);
    void updateEvents(std::vector<LMStatStoreEvent> rows, uint32_t status);
    void deleteEvents(std::vector<LMStatStoreEvent> rows, std::function<void()> completion);
    void updateSendFailedEvents(std::vector<LMStatStoreEvent> rows);
    void setSender(Sender sender);

    // LMStatUserStore: the single user row (made when there is none); waits for the queue.
    std::optional<LMStatUser> loadUser() override;
    void storeUser(const LMStatUser& user) override;

    void storeConfig(LMStatDataConfig config);
    void loadConfig(const std::function<void(const LMStatDataConfig&)>& block);

    const std::shared_ptr<DispatchQueue>& taskQueue() const { return queue_; }

private:
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
    struct PendingInsert {
        std::shared_ptr<LMStatEvent> event;
        StoreCompletion completion;
    };
    enum class BatchKind { Status, Delete, Failure };

    static std::string documentsPath(std::string_view file);
    std::vector<std::vector<std::string>> query(std::string_view sql,
                                                const std::vector<Argument>& arguments = {});
    // Runs a cached statement once with its bindings; SQLite's result code.
    int runCached(Statement& cached, const char* sql, const char* prepareFailure,
                  const char* stepFailure, const std::vector<Argument>& arguments);
    void writePendingInserts();
    void runBatch(BatchKind kind, std::vector<LMStatStoreEvent>& rows, uint32_t status);
    std::optional<LMStatUser> loadUserOnQueue();

    std::shared_ptr<DispatchQueue> queue_;
    sqlite3* db_ = nullptr;  // guarded by the named monitor
    Statement insertStatement_, configStatement_;
    bool recovering_ = false;
    std::atomic<uint32_t> numStoredEvents_{0};

    std::mutex pendingLock_;
    std::vector<PendingInsert> pending_;
    bool flushQueued_ = false;
    Sender sender_;  // under pendingLock_
};
