/*
 * Keeps rows of id and JSON text in one SQLite table. Each operation goes through open(), which
 * also retries a table creation that has not succeeded yet, then runs its statements and calls
 * close(). The writes that touch several rows are wrapped in a transaction. runOnMainThread() is
 * separate from the table and carries a block over to the main thread.
 */
#include "app/detail/LocalCacheTable.h"

#include <cassert>

#include "app/QVLog.h"
#include "db/SLDatabase.h"
#include "db/SLResultSet.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSThread.h"

namespace detail {

const std::shared_ptr<DispatchQueue>& LocalCacheTable::queue() {
    static const std::shared_ptr<DispatchQueue> queue =
        DispatchQueue::create("com.vesk.app.local-db");
    return queue;
}

std::string LocalCacheTable::databasePath() {
    const std::vector<std::string> folders =
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return stringByAppendingPathComponent(folders.empty() ? std::string() : folders.back(),
                                          "local.db");
}

LocalCacheTable::LocalCacheTable(Statements statements)
    : statements_(statements), database_(SLDatabase::databaseWithPath(databasePath())) {
    // Every operation prepares the same few statements, the inserts once per row.
    database_->setShouldCacheStatements(true);
}

LocalCacheTable::~LocalCacheTable() = default;

void LocalCacheTable::initTable() {
    if (!database_->open()) {
        QVLog::log("!!! open sqlite fail !!!");
        return;
    }
    // Remembered across connections: once true, open() skips the create statement.
    tableReady_ = database_->executeUpdate(statements_.create);
    if (!tableReady_) QVLog::log("create table failed");
    database_->close();
}

// True means only that the file is open: a failed create is logged and tried again at the next
// operation. After true the caller must call close().
bool LocalCacheTable::open() {
    assert(queue()->isCurrent());
    if (!database_->open()) return false;
    if (!tableReady_) {
        tableReady_ = database_->executeUpdate(statements_.create);
        if (!tableReady_) QVLog::log("create table failed");
    }
    return true;
}

void LocalCacheTable::close() { database_->close(); }

void LocalCacheTable::addRows(const std::vector<Row>& rows) {
    // The empty check comes first, so an empty list does not open the file.
    if (rows.empty() || !open()) return;
    database_->beginTransaction();
    for (const Row& row : rows) database_->executeUpdate(statements_.insert, {row.id, row.json});
    database_->commit();
    close();
}

void LocalCacheTable::replaceAll(const std::vector<Row>& rows, std::string_view failureMessage) {
    // Unlike addRows, an empty list still goes on, and leaves the table empty.
    if (!open()) return;
    database_->beginTransaction();
    if (!database_->executeUpdate(statements_.empty)) QVLog::log(failureMessage);
    for (const Row& row : rows) database_->executeUpdate(statements_.insert, {row.id, row.json});
    database_->commit();
    close();
}

// The bound is exclusive: deleteBelow(100) removes 99 and keeps 100.
void LocalCacheTable::deleteBelow(int64_t id) {
    if (!open()) return;
    database_->executeUpdate(statements_.trim, {id});
    close();
}

void LocalCacheTable::clear(std::string_view failureMessage) {
    if (!open()) return;
    if (!database_->executeUpdate(statements_.empty)) QVLog::log(failureMessage);
    close();
}

std::vector<std::string> LocalCacheTable::readJson() {
    std::vector<std::string> texts;
    if (!open()) return texts;
    // rows is scoped to this if, so this function has let go of the result set before close().
    if (auto rows = database_->executeQuery(statements_.read)) {
        while (rows->next()) {
            const char* text = rows->UTF8StringForColumnIndex(0);
            // A std::string may not be built from a null pointer; the empty text keeps one entry
            // per row.
            texts.emplace_back(text ? text : "");
        }
    }
    close();
    return texts;
}

// Off the main thread this returns without waiting for block, so whatever block captures must
// outlive the call.
void runOnMainThread(std::function<void()> block) {
    if (NSThread::isMainThread())
        block();
    else
        DispatchQueue::main()->async(std::move(block));
}

}  // namespace detail
