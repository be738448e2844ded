#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DispatchQueue;
class SLDatabase;

namespace detail {

// One cache table of the feed and notice stores in Documents/"local.db": rows of an id
// (bound as text; the column's integer affinity stores a decimal id as an integer) and the
// item's JSON text. Each store has its own table object and its own connection object on the
// file; the connection is opened and closed around every operation, with prepared statements
// reused within one operation.
//
// Thread: every member but the constructor runs on queue() only. The stores hand their work to
// it in the order they decide it, so the table follows the order of their decisions, and no
// SQLite work ever runs on the main thread.
class LocalCacheTable {
public:
    // The exact statements of one table.
    struct Statements {
        const char* create;  // "create table IF NOT EXISTS ..."
        const char* insert;  // "insert into <t> values(?,?);"
        const char* trim;    // "delete from <t> where <id><?"
        const char* empty;   // "delete from <t>"
        const char* read;    // "select json from <t> order by <id> DESC"

        // The statements a store names kCreateTableSQL, kInsertSQL, kTrimSQL, kEmptySQL and
        // kReadSQL.
        template <class Store>
        static constexpr Statements of() {
            return {
                .create = Store::kCreateTableSQL,
                .insert = Store::kInsertSQL,
                .trim = Store::kTrimSQL,
                .empty = Store::kEmptySQL,
                .read = Store::kReadSQL,
            };
        }
    };
    struct Row {
        std::string id;
        std::string json;
    };

    // The serial queue both stores' database work runs on. One queue for the one file, so the
    // two connections never wait for each other's locks.
    static const std::shared_ptr<DispatchQueue>& queue();
    // Documents/"local.db": the last entry the platform's search for the user's Documents
    // folder reports.
    static std::string databasePath();

    // A connection object on databasePath() (not opened).
    explicit LocalCacheTable(Statements statements);
    ~LocalCacheTable();
    LocalCacheTable(const LocalCacheTable&) = delete;
    LocalCacheTable& operator=(const LocalCacheTable&) = delete;

    // Opens the file, runs the create statement and closes. Logs "!!! open sqlite fail !!!"
    // when the file does not open and "create table failed" when the statement fails; a later
    // operation then tries again, so the table appears as soon as the file can be opened.
    void initTable();
    // Inserts the rows in order in one transaction. Nothing when the file does not open.
    void addRows(const std::vector<Row>& rows);
    // Deletes every row whose id is less than id (bound as a 64-bit integer).
    void deleteBelow(int64_t id);
    // Deletes every row; logs failureMessage when the statement fails.
    void clear(std::string_view failureMessage);
    // Deletes every row and inserts rows in their place, in one transaction, so that a run
    // that ends half-way keeps the old rows rather than none. Logs failureMessage when the
    // delete fails (the rows are then added to what is there).
    void replaceAll(const std::vector<Row>& rows, std::string_view failureMessage);
    // The JSON texts of every row, largest id first; empty when the file does not open.
    // A NULL text reads as an empty one.
    std::vector<std::string> readJson();

private:
    // Opens the file and creates the table when that has not succeeded yet.
    bool open();
    void close();

    const Statements statements_;
    const std::shared_ptr<SLDatabase> database_;
    bool tableReady_ = false;
};

// Runs block on the main thread: at once when called there, else on the main queue.
void runOnMainThread(std::function<void()> block);

}  // namespace detail
