// Transactions, savepoints and SQL functions. Every statement here runs through
// executeUpdate, so it obeys the open check, the in-use guard and the error logging.
#include <atomic>

#include "db/SLDatabase.h"
#include "platform/foundation/NSString.h"

namespace {

// Savepoint names of inSavePoint, shared by all connections. A name is scoped to one
// handle, so two connections drawing the same number do not disturb each other, but
// threads drawing at once must still get distinct numbers.
std::atomic<unsigned long> gSavePointCounter{0};

// The name as an SQL string literal's content: every "'" doubled.
std::string quoted(std::string_view name) {
    return NSString::stringByReplacingOccurrencesOfString(name, "'", "''");
}

// Calls the block registered as the function. An exception must not cross SQLite's C
// frames: it becomes the function's error.
void functionTrampoline(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* block = static_cast<SLDatabase::FunctionBlock*>(sqlite3_user_data(context));
    try {
        (*block)(context, argc, argv);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "SQL function failed", -1);
    }
}

}  // namespace

bool SLDatabase::beginTransaction() {
    const bool ok = executeUpdate("begin exclusive transaction");
    if (ok) inTransaction_ = true;
    return ok;
}

bool SLDatabase::beginDeferredTransaction() {
    const bool ok = executeUpdate("begin deferred transaction");
    if (ok) inTransaction_ = true;
    return ok;
}

bool SLDatabase::commit() {
    const bool ok = executeUpdate("commit transaction");
    if (ok) inTransaction_ = false;
    return ok;
}

bool SLDatabase::rollback() {
    const bool ok = executeUpdate("rollback transaction");
    if (ok) inTransaction_ = false;
    return ok;
}

bool SLDatabase::startSavePointWithName(std::string_view name, NSError* error) {
    const bool ok = executeUpdate("savepoint '" + quoted(name) + "';");
    if (!ok && error) *error = lastError();
    return ok;
}

bool SLDatabase::releaseSavePointWithName(std::string_view name, NSError* error) {
    const bool ok = executeUpdate("release savepoint '" + quoted(name) + "';");
    if (!ok && error) *error = lastError();
    return ok;
}

bool SLDatabase::rollbackToSavePointWithName(std::string_view name, NSError* error) {
    const bool ok = executeUpdate("rollback transaction to savepoint '" + quoted(name) + "';");
    if (!ok && error) *error = lastError();
    return ok;
}

std::optional<NSError> SLDatabase::inSavePoint(const SavePointBlock& block) {
    const std::string name = "dbSavePoint" + std::to_string(gSavePointCounter.fetch_add(1));
    NSError error;
    if (!startSavePointWithName(name, &error)) return error;
    bool rollback = false;
    if (block) block(&rollback);
    std::optional<NSError> result;
    if (rollback && !rollbackToSavePointWithName(name, &error)) result = error;
    if (!releaseSavePointWithName(name, &error)) result = error;  // the later failure wins
    return result;
}

void SLDatabase::makeFunctionNamed(std::string_view name, int maximumArguments,
                                   FunctionBlock block) {
    // The block's address is SQLite's user data: it stays put, and stays alive, for
    // the connection's life.
    FunctionBlock* registered =
        openFunctions_.emplace_back(std::make_unique<FunctionBlock>(std::move(block))).get();
    sqlite3_create_function(db_, std::string(name).c_str(), maximumArguments, SQLITE_UTF8,
                            registered, &functionTrampoline, nullptr, nullptr);
}
