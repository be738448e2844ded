// Running statements: queries that hand back result sets, updates that step once,
// SQL built from printf-like formats, batches, and the last row id and change count.
//
// Invariants:
//  (1) Every exit of an execution clears the in-use guard (ExecutingGuard), and leaves
//      no statement half-bound in use: a statement prepared for the call is finalized
//      or handed to a result set, a cached one is reset.
//  (2) Every execution binds all parameters of its statement afresh, so values bound
//      by an earlier use of a cached statement are never read again.
//  (3) Texts and blobs are bound by reference and outlive every step: an update binds
//      its caller's arguments, alive for the whole call in which it steps; a query
//      binds copies kept by its result set until the result set closes.
#include <cstdlib>

#include "db/SLBindings.h"
#include "db/SLDatabase.h"
#include "db/SLFormat.h"
#include "db/SLResultSet.h"
#include "db/SLStatement.h"
#include "platform/foundation/NSLog.h"

namespace {

// Sets the in-use guard for the life of one execution.
class ExecutingGuard {
public:
    explicit ExecutingGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~ExecutingGuard() { flag_ = false; }
    ExecutingGuard(const ExecutingGuard&) = delete;
    ExecutingGuard& operator=(const ExecutingGuard&) = delete;

private:
    bool& flag_;
};

std::string text(std::string_view sql) { return std::string(sql); }

// A value as a log line shows it: texts as they are, the rest by description.
std::string describe(const Value& value) {
    return value.isString() ? value.asString() : value.description();
}

}  // namespace

// ---- Preparing

std::shared_ptr<SLStatement> SLDatabase::statementForExecution(std::string_view sql, NSError* error,
                                                               bool& fresh) {
    fresh = false;
    std::shared_ptr<SLStatement> statement;
    if (shouldCacheStatements_) statement = cachedStatementForQuery(sql);
    if (statement && statement->statement()) {
        statement->reset();
        return statement;
    }

    sqlite3_stmt* prepared = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &prepared, nullptr);
    statement =
        std::make_shared<SLStatement>(prepared);  // finalizes it when the last reference goes
    if (rc != SQLITE_OK) {
        if (logsErrors_) {
            NSLog("DB Error: %d \"%s\"", lastErrorCode(), lastErrorMessage().c_str());
            NSLog("DB Query: %s", text(sql).c_str());
            NSLog("DB Path: %s", databasePath_ ? databasePath_->c_str() : "(null)");
        }
        if (error) *error = errorWithMessage(sqlite3_errmsg(db_));
        if (crashOnErrors_) {
            NSLog("crashOnErrors is set: stopping after the failed statement");
            std::abort();
        }
        return nullptr;
    }
    fresh = true;
    return statement;
}

// ---- Binding

void SLDatabase::bindObject(const Value& object, int idx, sqlite3_stmt* statement) const {
    SLBindings::bind(object, idx, statement, dateFormat_.get(), nullptr);
}

int SLDatabase::bindArguments(sqlite3_stmt* statement, const std::vector<Value>* arrayArgs,
                              const Value::Dictionary* dictionaryArgs, SLArgumentList listArgs,
                              SLBindings& store, bool keepCopies) const {
    int bound = 0;
    auto bindOne = [&](const Value& value, int index) {
        const Value& kept = keepCopies ? store.keep(value) : value;
        // A value SQLite refuses (too big, say) stays unbound and shows as a count
        // mismatch, rather than being stored as NULL.
        if (SLBindings::bind(kept, index, statement, dateFormat_.get(), &store) == SQLITE_OK)
            ++bound;
    };

    if (dictionaryArgs) {
        for (const auto& [key, value] : *dictionaryArgs) {
            const std::string name = ":" + key;
            if (traceExecution_) NSLog("%s = %s", name.c_str(), describe(value).c_str());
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
    size_t listPosition = 0;
    for (int index = 1; index <= count; ++index) {
        const size_t arrayPosition = static_cast<size_t>(index - 1);
        const Value* value = nullptr;
        if (arrayArgs && arrayPosition < arrayArgs->size()) {
            value = &(*arrayArgs)[arrayPosition];
        } else if (listPosition < listArgs.size()) {
            value = &listArgs[listPosition++].value();
        } else {
            break;
        }
        if (traceExecution_) {
            if (value->isData()) {
                NSLog("data: %ld bytes", static_cast<long>(value->asData().length()));
            } else {
                NSLog("obj: %s", describe(*value).c_str());
            }
        }
        bindOne(*value, index);
    }
    return bound;
}

// ---- Queries

std::shared_ptr<SLResultSet> SLDatabase::executeQuery(std::string_view sql,
                                                      std::initializer_list<SLArgument> arguments) {
    return executeQuery(sql, nullptr, nullptr, SLArgumentList(arguments.begin(), arguments.size()));
}

std::shared_ptr<SLResultSet> SLDatabase::executeQuery(std::string_view sql,
                                                      SLArgumentList arguments) {
    return executeQuery(sql, nullptr, nullptr, arguments);
}

std::shared_ptr<SLResultSet> SLDatabase::executeQuery(std::string_view sql,
                                                      const std::vector<Value>& arguments) {
    return executeQuery(sql, &arguments, nullptr, {});
}

std::shared_ptr<SLResultSet> SLDatabase::executeQuery(std::string_view sql,
                                                      const Value::Dictionary& arguments) {
    return executeQuery(sql, nullptr, &arguments, {});
}

std::shared_ptr<SLResultSet> SLDatabase::executeQuery(std::string_view sql,
                                                      const std::vector<Value>* arrayArgs,
                                                      const Value::Dictionary* dictionaryArgs,
                                                      SLArgumentList listArgs) {
    if (!databaseExists()) return nullptr;
    if (isExecutingStatement_) {
        warnInUse();
        return nullptr;
    }
    ExecutingGuard guard(isExecutingStatement_);  // (1)
    if (traceExecution_) NSLog("%s executeQuery: %s", description().c_str(), text(sql).c_str());

    bool fresh = false;
    std::shared_ptr<SLStatement> statement = statementForExecution(sql, nullptr, fresh);
    if (!statement) return nullptr;
    sqlite3_stmt* handle = statement->statement();

    auto bindings = std::make_unique<SLBindings>();
    const int bound = bindArguments(handle, arrayArgs, dictionaryArgs, listArgs, *bindings, true);
    if (bound != sqlite3_bind_parameter_count(handle)) {
        NSLog("Error: the bind count is not correct for the # of variables (executeQuery)");
        statement->reset();  // a cached one stays in the cache; a fresh one is finalized
        return nullptr;
    }

    if (fresh && shouldCacheStatements_) setCachedStatement(statement, sql);
    auto resultSet = SLResultSet::resultSetWithStatement(statement, shared_from_this());
    resultSet->setQuery(text(sql));
    resultSet->setBindings(std::move(bindings));  // (3)
    resultSetDidOpen(resultSet.get());
    statement->setUseCount(statement->useCount() + 1);
    return resultSet;
}

std::shared_ptr<SLResultSet> SLDatabase::executeQueryWithFormat(
    std::string_view format, std::initializer_list<SLArgument> values) {
    std::string sql;
    std::vector<Value> arguments;
    if (!extractSQL(format, SLArgumentList(values.begin(), values.size()), sql, arguments))
        return nullptr;
    return executeQuery(sql, arguments);
}

// ---- Updates

bool SLDatabase::executeUpdate(std::string_view sql, std::initializer_list<SLArgument> arguments) {
    return executeUpdate(sql, nullptr, nullptr, nullptr,
                         SLArgumentList(arguments.begin(), arguments.size()));
}

bool SLDatabase::executeUpdate(std::string_view sql, SLArgumentList arguments) {
    return executeUpdate(sql, nullptr, nullptr, nullptr, arguments);
}

bool SLDatabase::executeUpdate(std::string_view sql, const std::vector<Value>& arguments) {
    return executeUpdate(sql, nullptr, &arguments, nullptr, {});
}

bool SLDatabase::executeUpdate(std::string_view sql, const Value::Dictionary& arguments) {
    return executeUpdate(sql, nullptr, nullptr, &arguments, {});
}

bool SLDatabase::executeUpdate(std::string_view sql, NSError* error,
                               std::initializer_list<SLArgument> arguments) {
    return executeUpdate(sql, error, nullptr, nullptr,
                         SLArgumentList(arguments.begin(), arguments.size()));
}

bool SLDatabase::executeUpdate(std::string_view sql, NSError* error,
                               const std::vector<Value>* arrayArgs,
                               const Value::Dictionary* dictionaryArgs, SLArgumentList listArgs) {
    if (!databaseExists()) return false;
    if (isExecutingStatement_) {
        warnInUse();
        return false;
    }
    ExecutingGuard guard(isExecutingStatement_);  // (1)
    if (traceExecution_) NSLog("%s executeUpdate: %s", description().c_str(), text(sql).c_str());

    bool fresh = false;
    std::shared_ptr<SLStatement> statement = statementForExecution(sql, error, fresh);
    if (!statement) return false;
    sqlite3_stmt* handle = statement->statement();

    // The caller's values are bound as they are (3); texts made while binding (dates,
    // descriptions) live here until the statement is reset or finalized below.
    SLBindings madeTexts;
    const int bound = bindArguments(handle, arrayArgs, dictionaryArgs, listArgs, madeTexts, false);
    const int parameterCount = sqlite3_bind_parameter_count(handle);
    if (bound != parameterCount) {
        NSLog(
            "Error: the bind count (%d) is not correct for the # of variables in the query (%d) "
            "(%s) "
            "(executeUpdate)",
            bound, parameterCount, text(sql).c_str());
        statement->reset();
        return false;
    }

    const int rc = sqlite3_step(handle);
    if (rc != SQLITE_DONE && logsErrors_) {
        if (rc == SQLITE_ERROR) {
            NSLog("Error calling sqlite3_step (%d: %s) SQLITE_ERROR", rc, sqlite3_errmsg(db_));
        } else if (rc == SQLITE_MISUSE) {
            NSLog("Error calling sqlite3_step (%d: %s) SQLITE_MISUSE", rc, sqlite3_errmsg(db_));
        } else {
            NSLog("Unknown error calling sqlite3_step (%d: %s) eu", rc, sqlite3_errmsg(db_));
        }
        NSLog("DB Query: %s", text(sql).c_str());
    }

    if (fresh && shouldCacheStatements_) setCachedStatement(statement, sql);
    const bool cached = !fresh || shouldCacheStatements_;
    if (cached) statement->setUseCount(statement->useCount() + 1);
    // Rewinding answers the step's error as finalizing would; a statement that was not
    // cached is finalized when the last reference to it goes, at the end of this call.
    const int closeRc = sqlite3_reset(handle);
    if (closeRc != SQLITE_OK && logsErrors_) {
        NSLog("Unknown error finalizing or resetting statement (%d: %s)", closeRc,
              sqlite3_errmsg(db_));
        NSLog("DB Query: %s", text(sql).c_str());
    }
    return rc == SQLITE_DONE || rc == SQLITE_OK;
}

bool SLDatabase::executeUpdateWithFormat(std::string_view format,
                                         std::initializer_list<SLArgument> values) {
    std::string sql;
    std::vector<Value> arguments;
    if (!extractSQL(format, SLArgumentList(values.begin(), values.size()), sql, arguments))
        return false;
    return executeUpdate(sql, arguments);
}

// ---- Format-built SQL

bool SLDatabase::extractSQL(std::string_view format, SLArgumentList values, std::string& sql,
                            std::vector<Value>& arguments) const {
    return SLFormat::extractSQL(format, values, sql, arguments);
}

// ---- Batches

namespace {

int batchRow(void* context, int columns, char** values, char** names) {
    const auto& block = *static_cast<const SLDatabase::ResultBlock*>(context);
    Value::Dictionary row;
    row.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) row.set(names[i], values[i] ? Value(values[i]) : Value());
    return block(row);
}

}  // namespace

bool SLDatabase::executeStatements(std::string_view sql, const ResultBlock& block) {
    char* errorMessage = nullptr;
    const std::string statements(sql);
    const bool withBlock = static_cast<bool>(block);
    const int rc =
        sqlite3_exec(db_, statements.c_str(), withBlock ? &batchRow : nullptr,
                     withBlock ? const_cast<ResultBlock*>(&block) : nullptr, &errorMessage);
    if (errorMessage) {
        if (logsErrors_) NSLog("Error inserting batch: %s", errorMessage);
        sqlite3_free(errorMessage);
    }
    return rc == SQLITE_OK;
}

// ---- Last row id and changes

int64_t SLDatabase::lastInsertRowId() {
    if (isExecutingStatement_) {
        warnInUse();
        return 0;
    }
    ExecutingGuard guard(isExecutingStatement_);
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int SLDatabase::changes() {
    if (isExecutingStatement_) {
        warnInUse();
        return 0;
    }
    ExecutingGuard guard(isExecutingStatement_);
    return db_ ? sqlite3_changes(db_) : 0;
}
