#include "db/SLResultSet.h"

#include <sqlite3.h>

#include "db/SLDatabase.h"
#include "db/SLStatement.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"

std::shared_ptr<SLResultSet> SLResultSet::resultSetWithStatement(
    std::shared_ptr<SLStatement> statement, std::shared_ptr<SLDatabase> db) {
    return std::make_shared<SLResultSet>(std::move(statement), std::move(db));
}

SLResultSet::SLResultSet(std::shared_ptr<SLStatement> statement, std::shared_ptr<SLDatabase> db)
    : parentDB_(std::move(db)), statement_(std::move(statement)) {
    if (statement_) statement_->setInUse(true);
}

SLResultSet::~SLResultSet() { close(); }

sqlite3_stmt* SLResultSet::handle() const { return statement_ ? statement_->statement() : nullptr; }

// ---- Lifecycle and stepping

void SLResultSet::close() {
    if (statement_) {
        statement_->reset();  // back into the cache, no longer in use
        statement_.reset();   // a statement not cached is finalized here
    }
    bindings_.reset();  // only now: SQLite may read them until the reset
    columnNameToIndexMap_.reset();
    if (parentDB_) {
        std::shared_ptr<SLDatabase> db = std::move(parentDB_);
        db->resultSetDidClose(this);
    }
}

void SLResultSet::setParentDB(std::shared_ptr<SLDatabase> db) {
    if (db == parentDB_) return;
    if (parentDB_) parentDB_->resultSetDidClose(this);
    parentDB_ = std::move(db);
    if (parentDB_ && statement_) parentDB_->resultSetDidOpen(this);
}

bool SLResultSet::nextWithError(NSError* error) {
    sqlite3_stmt* stmt = handle();
    // A closed result set has no statement, which SQLite answers with SQLITE_MISUSE.
    const int rc = stmt ? sqlite3_step(stmt) : SQLITE_MISUSE;
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        close();
        return false;
    }

    const std::string message = parentDB_ ? parentDB_->lastErrorMessage() : sqlite3_errstr(rc);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        const std::string path =
            parentDB_ && parentDB_->databasePath() ? *parentDB_->databasePath() : "(null)";
        NSLog("%s:%d Database busy (%s)", __func__, __LINE__, path.c_str());
        NSLog("Database busy");
    } else if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE) {
        NSLog("Error calling sqlite3_step (%d: %s) rs", rc, message.c_str());
    } else {
        NSLog("Unknown error calling sqlite3_step (%d: %s) rs", rc, message.c_str());
    }
    if (error) {
        if (parentDB_) {
            *error = parentDB_->lastError();
        } else {
            *error = NSError::withDescription(kSLDatabaseErrorDomain, SQLITE_MISUSE,
                                              "parentDB does not exist");
        }
    }
    close();
    return false;
}

bool SLResultSet::hasAnotherRow() const {
    return parentDB_ && parentDB_->lastErrorCode() == SQLITE_ROW;
}

// ---- Columns

int SLResultSet::columnCount() const {
    sqlite3_stmt* stmt = handle();
    return stmt ? sqlite3_column_count(stmt) : 0;
}

const std::unordered_map<std::string, int>& SLResultSet::columnNameToIndexMap() const {
    if (!columnNameToIndexMap_) {
        columnNameToIndexMap_.emplace();
        const int count = columnCount();
        for (int i = 0; i < count; ++i) {
            // Later columns of the same name overwrite earlier ones.
            (*columnNameToIndexMap_)[NSString::lowercaseString(sqlite3_column_name(handle(), i))] =
                i;
        }
    }
    return *columnNameToIndexMap_;
}

int SLResultSet::columnIndexForName(std::string_view columnName) const {
    const std::string name = NSString::lowercaseString(columnName);
    const auto& map = columnNameToIndexMap();
    auto it = map.find(name);
    if (it != map.end()) return it->second;
    NSLog("Warning: I could not find the column named '%s'.", name.c_str());
    return -1;
}

std::string SLResultSet::columnNameForIndex(int columnIdx) const {
    sqlite3_stmt* stmt = handle();
    const char* name = stmt ? sqlite3_column_name(stmt, columnIdx) : nullptr;
    return name ? name : "";
}

// ---- Typed getters. SQLite itself answers 0 or NULL for an index out of range; a
// closed result set has no statement to ask.

int SLResultSet::intForColumnIndex(int columnIdx) const {
    sqlite3_stmt* stmt = handle();
    return stmt ? sqlite3_column_int(stmt, columnIdx) : 0;
}

int64_t SLResultSet::longForColumnIndex(int columnIdx) const {
    sqlite3_stmt* stmt = handle();
    return stmt ? sqlite3_column_int64(stmt, columnIdx) : 0;
}

long long SLResultSet::longLongIntForColumnIndex(int columnIdx) const {
    return longForColumnIndex(columnIdx);
}

unsigned long long SLResultSet::unsignedLongLongIntForColumnIndex(int columnIdx) const {
    return static_cast<unsigned long long>(longForColumnIndex(columnIdx));
}

double SLResultSet::doubleForColumnIndex(int columnIdx) const {
    sqlite3_stmt* stmt = handle();
    return stmt ? sqlite3_column_double(stmt, columnIdx) : 0.0;
}

bool SLResultSet::columnIndexIsNull(int columnIdx) const {
    sqlite3_stmt* stmt = handle();
    return !stmt || sqlite3_column_type(stmt, columnIdx) == SQLITE_NULL;
}

std::optional<std::string> SLResultSet::stringForColumnIndex(int columnIdx) const {
    if (columnIdx < 0 || columnIndexIsNull(columnIdx)) return std::nullopt;
    sqlite3_stmt* stmt = handle();
    const unsigned char* text = sqlite3_column_text(stmt, columnIdx);
    if (!text) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, columnIdx)));
}

const char* SLResultSet::UTF8StringForColumnIndex(int columnIdx) const {
    if (columnIdx < 0 || columnIndexIsNull(columnIdx)) return nullptr;
    return reinterpret_cast<const char*>(sqlite3_column_text(handle(), columnIdx));
}

std::optional<NSDate> SLResultSet::dateForColumnIndex(int columnIdx) const {
    if (columnIdx < 0 || columnIndexIsNull(columnIdx)) return std::nullopt;
    if (parentDB_ && parentDB_->hasDateFormatter()) {
        std::optional<std::string> text = stringForColumnIndex(columnIdx);
        if (!text) return std::nullopt;
        return parentDB_->dateFromString(*text);
    }
    return NSDate{doubleForColumnIndex(columnIdx)};
}

std::optional<Data> SLResultSet::dataForColumnIndex(int columnIdx) const {
    if (columnIdx < 0 || columnIndexIsNull(columnIdx)) return std::nullopt;
    sqlite3_stmt* stmt = handle();
    const void* bytes = sqlite3_column_blob(stmt, columnIdx);
    const int length = sqlite3_column_bytes(stmt, columnIdx);
    if (!bytes) return std::nullopt;  // a zero-length blob
    return Data(bytes, static_cast<size_t>(length));
}

std::optional<std::span<const uint8_t>> SLResultSet::dataNoCopyForColumnIndex(int columnIdx) const {
    if (columnIdx < 0 || columnIndexIsNull(columnIdx)) return std::nullopt;
    sqlite3_stmt* stmt = handle();
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, columnIdx));
    const int length = sqlite3_column_bytes(stmt, columnIdx);
    if (!bytes) return std::span<const uint8_t>();
    return std::span<const uint8_t>(bytes, static_cast<size_t>(length));
}

Value SLResultSet::objectForColumnIndex(int columnIdx) const {
    sqlite3_stmt* stmt = handle();
    if (!stmt) return Value();
    switch (sqlite3_column_type(stmt, columnIdx)) {
        case SQLITE_INTEGER:
            return Value(static_cast<int64_t>(sqlite3_column_int64(stmt, columnIdx)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(stmt, columnIdx));
        case SQLITE_BLOB: {
            std::optional<Data> data = dataForColumnIndex(columnIdx);
            return data ? Value(std::move(*data)) : Value();
        }
        default: {
            std::optional<std::string> text = stringForColumnIndex(columnIdx);
            return text ? Value(std::move(*text)) : Value();
        }
    }
}

// ---- Whole rows

std::optional<Value::Dictionary> SLResultSet::resultDictionary() const {
    sqlite3_stmt* stmt = handle();
    if (!stmt || sqlite3_data_count(stmt) == 0) {
        NSLog("Warning: There seem to be no columns in this set.");
        return std::nullopt;
    }
    Value::Dictionary row;
    const int count = columnCount();
    row.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) row.set(sqlite3_column_name(stmt, i), objectForColumnIndex(i));
    return row;
}

std::optional<Value::Dictionary> SLResultSet::resultDict() const {
    sqlite3_stmt* stmt = handle();
    if (!stmt || sqlite3_data_count(stmt) == 0) {
        NSLog("Warning: There seem to be no columns in this set.");
        return std::nullopt;
    }
    Value::Dictionary row;
    for (const auto& [name, index] : columnNameToIndexMap())
        row.set(name, objectForColumnIndex(index));
    return row;
}

void SLResultSet::kvcMagic(
    const std::function<void(const std::string& key, const std::string& value)>& setValueForKey)
    const {
    sqlite3_stmt* stmt = handle();
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        if (!text) continue;
        setValueForKey(sqlite3_column_name(stmt, i),
                       std::string(reinterpret_cast<const char*>(text),
                                   static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
    }
}
