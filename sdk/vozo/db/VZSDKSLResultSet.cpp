/*
 * Walks the rows of a prepared SQLite statement and converts the columns of the current row. A set
 * marks its statement as in use when built; next() then steps it, and the readers look at the row
 * it stopped on. When next() finds no further row it calls close(), which lets go of the statement
 * and tells the database. From then on handle() is null, so the readers answer null, zero or empty
 * instead of touching SQLite. The set holds its database by shared_ptr until it closes, so the
 * connection object outlives the reading.
 */
#include "sdk/vozo/db/VZSDKSLResultSet.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/VZSDKSLStatement.h"

std::shared_ptr<VZSDKSLResultSet> VZSDKSLResultSet::resultSetWithStatement(
    std::shared_ptr<VZSDKSLStatement> statement, std::shared_ptr<VZSDKSLDatabase> db) {
    return std::make_shared<VZSDKSLResultSet>(std::move(statement), std::move(db));
}

// The in-use mark is set here so that the statement is not taken for a free one while this set
// steps it.
VZSDKSLResultSet::VZSDKSLResultSet(std::shared_ptr<VZSDKSLStatement> statement,
                                   std::shared_ptr<VZSDKSLDatabase> db)
    : parentDB_(std::move(db)), statement_(std::move(statement)) {
    if (statement_) statement_->setInUse(true);
}

// A set dropped halfway through its rows still gives its statement back; after an earlier close()
// this does nothing.
VZSDKSLResultSet::~VZSDKSLResultSet() { close(); }

sqlite3_stmt* VZSDKSLResultSet::handle() const {
    return statement_ ? statement_->statement() : nullptr;
}

// May be called repeatedly: the second call finds both pointers null. Pointers obtained from
// dataNoCopyForColumnIndex or UTF8StringForColumnIndex end here.
void VZSDKSLResultSet::close() {
    if (statement_) {
        statement_->reset();  // a cached statement goes back to the cache, free again
        statement_.reset();   // one that was not cached is finalized here
    }
    columnNameToIndexMap_.reset();
    detachFromParent();
}

void VZSDKSLResultSet::detachFromParent() {
    if (!parentDB_) return;
    // Moved out before the call, so a close() made from inside resultSetDidClose finds no parent
    // and stops. The local also keeps the database alive during the call if this set was its last
    // owner.
    std::shared_ptr<VZSDKSLDatabase> db = std::move(parentDB_);
    db->resultSetDidClose(this);
}

bool VZSDKSLResultSet::next() {
    sqlite3_stmt* stmt = handle();
    if (!stmt) return false;
    const int busyRetryTimeout = parentDB_ ? parentDB_->busyRetryTimeout() : 0;
    int retries = 0;
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (rc == SQLITE_LOCKED) {
            // A locked statement has to be reset before it can be stepped again. sqlite3_reset
            // repeats the failure of the last step, so SQLITE_LOCKED is the expected answer here
            // and not a new error.
            const int resetRc = sqlite3_reset(stmt);
            if (resetRc != SQLITE_LOCKED)
                NSLog("Unexpected result from sqlite3_reset (%d) rs", resetRc);
        }
        // 20 µs on the kit's clock, so tests count the tries without sleeping.
        NSThread::sleepForTimeInterval(0.00002);
        // A timeout of 0 retries without limit. Otherwise it counts tries, not time: with 2, the
        // checks see retries at 0, 1 and 2 and step again, then 3 > 2 gives up, after four steps
        // in all.
        if (busyRetryTimeout && retries++ > busyRetryTimeout) {
            const auto& path = parentDB_ ? parentDB_->databasePath() : std::nullopt;
            NSLog("%s:%d Database busy (%s)", "-[VZSDKSLResultSet next]", __LINE__,
                  path ? path->c_str() : "(null)");
            NSLog("Database busy");
            break;
        }
        rc = sqlite3_step(stmt);
    }
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
        // Fetched before close(), which lets go of parentDB_.
        const std::string message = parentDB_ ? parentDB_->lastErrorMessage() : sqlite3_errstr(rc);
        if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE) {
            NSLog("Error calling sqlite3_step (%d: %s) rs", rc, message.c_str());
        } else {
            NSLog("Unknown error calling sqlite3_step (%d: %s) rs", rc, message.c_str());
        }
    }
    // The end of the rows, giving up on a busy database and an error all close the set and answer
    // false.
    close();
    return false;
}

// Asks for the connection's last result code, so use it right after next(); another statement run
// on the same connection replaces that code.
bool VZSDKSLResultSet::hasAnotherRow() const {
    return parentDB_ && parentDB_->lastErrorCode() == SQLITE_ROW;
}

// ---- Columns

int VZSDKSLResultSet::columnCount() const {
    sqlite3_stmt* stmt = handle();
    return stmt ? sqlite3_column_count(stmt) : 0;
}

// Keys are lower-cased and a later column overwrites an earlier one: for SELECT 1 AS Id, 2 AS ID
// the map holds just "id" at index 1.
void VZSDKSLResultSet::setupColumnNames() const {
    // Created even when there are no columns, since columnNameToIndexMap() dereferences it
    // afterwards.
    if (!columnNameToIndexMap_) columnNameToIndexMap_.emplace();
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        (*columnNameToIndexMap_)[NSString::lowercaseString(sqlite3_column_name(handle(), i))] = i;
    }
}

// Built on first use and kept for the later rows; close() destroys it, so do not hold the
// reference past that.
const std::unordered_map<std::string, int>& VZSDKSLResultSet::columnNameToIndexMap() const {
    if (!columnNameToIndexMap_) setupColumnNames();
    return *columnNameToIndexMap_;
}

int VZSDKSLResultSet::columnIndexForName(std::string_view columnName) const {
    const std::string lower = NSString::lowercaseString(columnName);
    const auto& map = columnNameToIndexMap();
    if (auto it = map.find(lower); it != map.end()) return it->second;
    NSLog("Warning: I could not find the column named '%s'.", lower.c_str());
    // Can be passed straight to the index readers: column() rejects -1 and they answer null or
    // zero.
    return -1;
}

std::string VZSDKSLResultSet::columnNameForIndex(int columnIdx) const {
    sqlite3_stmt* stmt = column(columnIdx);
    const char* name = stmt ? sqlite3_column_name(stmt, columnIdx) : nullptr;
    return name ? name : "";
}

sqlite3_stmt* VZSDKSLResultSet::column(int columnIdx) const {
    sqlite3_stmt* stmt = handle();
    // Out-of-range positions would set SQLite's error on the connection: answer them here.
    if (!stmt || columnIdx < 0 || columnIdx >= sqlite3_column_count(stmt)) return nullptr;
    return stmt;
}

// Also true for a closed set or an index out of range, so readers that test this first can use
// handle() without checking it.
bool VZSDKSLResultSet::columnIndexIsNull(int columnIdx) const {
    sqlite3_stmt* stmt = column(columnIdx);
    return !stmt || sqlite3_column_type(stmt, columnIdx) == SQLITE_NULL;
}

int VZSDKSLResultSet::intForColumnIndex(int columnIdx) const {
    sqlite3_stmt* stmt = column(columnIdx);
    return stmt ? sqlite3_column_int(stmt, columnIdx) : 0;
}

int64_t VZSDKSLResultSet::longForColumnIndex(int columnIdx) const {
    sqlite3_stmt* stmt = column(columnIdx);
    return stmt ? sqlite3_column_int64(stmt, columnIdx) : 0;
}

long long VZSDKSLResultSet::longLongIntForColumnIndex(int columnIdx) const {
    return longForColumnIndex(columnIdx);
}

unsigned long long VZSDKSLResultSet::unsignedLongLongIntForColumnIndex(int columnIdx) const {
    // Keeps the 64 bits as stored: -1 reads as 18446744073709551615, which is how values above the
    // signed maximum come back.
    return static_cast<unsigned long long>(longLongIntForColumnIndex(columnIdx));
}

double VZSDKSLResultSet::doubleForColumnIndex(int columnIdx) const {
    sqlite3_stmt* stmt = column(columnIdx);
    return stmt ? sqlite3_column_double(stmt, columnIdx) : 0;
}

std::optional<std::string> VZSDKSLResultSet::stringForColumnIndex(int columnIdx) const {
    if (columnIndexIsNull(columnIdx)) return std::nullopt;
    sqlite3_stmt* stmt = handle();
    // Text is asked for before its length, because SQLite may convert the value to UTF-8 here and
    // the byte count must be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, columnIdx));
    if (!text) return std::nullopt;
    // Built with a length, so NUL bytes inside the text are kept.
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, columnIdx)));
}

std::optional<NSDate> VZSDKSLResultSet::dateForColumnIndex(int columnIdx) const {
    if (columnIndexIsNull(columnIdx)) return std::nullopt;
    // The stored number goes in as it is, with no change of unit or starting point, so it must
    // have been written on NSDate's own scale.
    return NSDate{doubleForColumnIndex(columnIdx)};
}

std::optional<Data> VZSDKSLResultSet::dataForColumnIndex(int columnIdx) const {
    auto bytes = dataNoCopyForColumnIndex(columnIdx);
    if (!bytes) return std::nullopt;
    return Data(bytes->data(), bytes->size());
}

// The span points into SQLite's memory: it ends with the next next() or close(), or when the same
// column is read as another type.
std::optional<std::span<const uint8_t>> VZSDKSLResultSet::dataNoCopyForColumnIndex(
    int columnIdx) const {
    if (columnIndexIsNull(columnIdx)) return std::nullopt;
    sqlite3_stmt* stmt = handle();
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, columnIdx));
    const int length = sqlite3_column_bytes(stmt, columnIdx);
    // SQLite returns a null pointer for a zero-length blob, so this case gives an empty span,
    // distinct from the nullopt of NULL.
    if (!bytes || length <= 0) return std::span<const uint8_t>();
    return std::span<const uint8_t>(bytes, static_cast<size_t>(length));
}

// The pointer is SQLite's and ends with the next step or close(); copy the text to keep it.
const char* VZSDKSLResultSet::UTF8StringForColumnIndex(int columnIdx) const {
    if (columnIndexIsNull(columnIdx)) return nullptr;
    return reinterpret_cast<const char*>(sqlite3_column_text(handle(), columnIdx));
}

Value VZSDKSLResultSet::objectForColumnIndex(int columnIdx) const {
    sqlite3_stmt* stmt = column(columnIdx);
    if (!stmt) return Value();
    // Chosen by the type of the value in this row, not the column's declared type, so one column
    // can give different kinds from row to row.
    switch (sqlite3_column_type(stmt, columnIdx)) {
        case SQLITE_INTEGER:
            return Value(static_cast<int64_t>(longLongIntForColumnIndex(columnIdx)));
        case SQLITE_FLOAT:
            return Value(doubleForColumnIndex(columnIdx));
        case SQLITE_BLOB: {
            auto data = dataForColumnIndex(columnIdx);
            return data ? Value(std::move(*data)) : Value();
        }
        // Takes text and NULL; for NULL stringForColumnIndex answers nullopt, which becomes an
        // empty Value.
        default: {
            auto text = stringForColumnIndex(columnIdx);
            return text ? Value(std::move(*text)) : Value();
        }
    }
}

// ---- Whole rows

bool VZSDKSLResultSet::hasNoColumns() const {
    sqlite3_stmt* stmt = handle();
    // sqlite3_data_count is 0 when no row is current, so the dictionary methods also give nullopt
    // before the first next().
    if (stmt && sqlite3_data_count(stmt) > 0) return false;
    NSLog("Warning: There seem to be no columns in this set.");
    return true;
}

// Keys keep the case the query gave them, and NULL columns are present with an empty Value.
std::optional<Value::Dictionary> VZSDKSLResultSet::resultDictionary() const {
    if (hasNoColumns()) return std::nullopt;
    Value::Dictionary row;
    const int count = columnCount();
    for (int i = 0; i < count; ++i) row.set(columnNameForIndex(i), objectForColumnIndex(i));
    return row;
}

// Goes through the name map, so a column named Id appears as "id" here but as "Id" in
// resultDictionary().
std::optional<Value::Dictionary> VZSDKSLResultSet::resultDict() const {
    if (hasNoColumns()) return std::nullopt;
    Value::Dictionary row;
    for (const auto& [name, index] : columnNameToIndexMap())
        row.set(name, objectForColumnIndex(index));
    return row;
}

std::optional<Value::Dictionary> VZSDKSLResultSet::stringResultDict() const {
    if (hasNoColumns()) return std::nullopt;
    Value::Dictionary row;
    for (const auto& [name, index] : columnNameToIndexMap()) {
        // Numbers arrive as SQLite's text, 5 as "5". A NULL has no text, so its key is absent.
        if (auto text = stringForColumnIndex(index)) row.set(name, std::move(*text));
    }
    return row;
}

void VZSDKSLResultSet::kvcMagic(
    const std::function<void(const std::string& key, const std::string& value)>& setValueForKey)
    const {
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        // NULL columns are skipped, so the receiver keeps whatever it held for that key. Text is
        // passed as a C string and ends at its first NUL byte.
        if (const char* text = UTF8StringForColumnIndex(i))
            setValueForKey(columnNameForIndex(i), text);
    }
}
