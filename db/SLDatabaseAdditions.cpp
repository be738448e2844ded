// Conveniences built only on the public operations: single values, schema questions,
// the header pragmas, and SQL validation.
#include "db/SLDatabase.h"
#include "db/SLResultSet.h"
#include "platform/foundation/NSString.h"

namespace {

// SQLite compares table and column names without regard to ASCII case only, so that
// is the folding to match it ("Ä" and "ä" name different tables).
std::string asciiLowercase(std::string_view text) {
    // Works byte by byte, so the bytes of a multi-byte UTF-8 character, which lie outside 'A' to
    // 'Z', pass through unchanged: "Users" gives "users", while "Ä" stays as it is.
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// ---- Single values

std::shared_ptr<SLResultSet> SLDatabase::firstRow(std::string_view sql,
                                                  std::initializer_list<SLArgument> args) {
    std::shared_ptr<SLResultSet> rs =
        executeQuery(sql, nullptr, nullptr, SLArgumentList(args.begin(), args.size()));
    // Null covers both a query that could not run and one without rows. Otherwise the set is
    // already on its first row and still open, so the caller reads from it and then closes it.
    if (!rs || !rs->next()) return nullptr;
    return rs;
}

std::optional<std::string> SLDatabase::stringForQuery(std::string_view sql,
                                                      std::initializer_list<SLArgument> args) {
    auto rs = firstRow(sql, args);
    if (!rs) return std::nullopt;
    // The column is read before close(), because the value is only there while the statement
    // stands on the row. Rows after the first are not stepped to.
    std::optional<std::string> value = rs->stringForColumnIndex(0);
    rs->close();
    return value;
}

int SLDatabase::intForQuery(std::string_view sql, std::initializer_list<SLArgument> args) {
    auto rs = firstRow(sql, args);
    // A failed query, a missing row and a stored 0 all come back as 0; stringForQuery does tell a
    // missing row from a 0.
    if (!rs) return 0;
    const int value = rs->intForColumnIndex(0);
    rs->close();
    return value;
}

int64_t SLDatabase::longForQuery(std::string_view sql, std::initializer_list<SLArgument> args) {
    auto rs = firstRow(sql, args);
    if (!rs) return 0;
    const int64_t value = rs->longForColumnIndex(0);
    rs->close();
    return value;
}

bool SLDatabase::boolForQuery(std::string_view sql, std::initializer_list<SLArgument> args) {
    auto rs = firstRow(sql, args);
    if (!rs) return false;
    const bool value = rs->boolForColumnIndex(0);
    rs->close();
    return value;
}

double SLDatabase::doubleForQuery(std::string_view sql, std::initializer_list<SLArgument> args) {
    auto rs = firstRow(sql, args);
    if (!rs) return 0.0;
    const double value = rs->doubleForColumnIndex(0);
    rs->close();
    return value;
}

std::optional<Data> SLDatabase::dataForQuery(std::string_view sql,
                                             std::initializer_list<SLArgument> args) {
    auto rs = firstRow(sql, args);
    if (!rs) return std::nullopt;
    std::optional<Data> value = rs->dataForColumnIndex(0);
    rs->close();
    return value;
}

std::optional<NSDate> SLDatabase::dateForQuery(std::string_view sql,
                                               std::initializer_list<SLArgument> args) {
    auto rs = firstRow(sql, args);
    if (!rs) return std::nullopt;
    std::optional<NSDate> value = rs->dateForColumnIndex(0);
    rs->close();
    return value;
}

// ---- Schema

bool SLDatabase::tableExists(std::string_view tableName) {
    // SQLite's built-in lower() folds ASCII only, as asciiLowercase does, so both sides of the
    // comparison agree. sqlite_master covers the main database: temporary tables are not found,
    // nor are views, whose type is 'view'.
    auto rs =
        executeQuery("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?",
                     {asciiLowercase(tableName)});
    if (!rs) return false;
    const bool found = rs->next();
    // One row settles the question, but the set still stands on it and has to be closed to let go
    // of the statement.
    rs->close();
    return found;
}

std::shared_ptr<SLResultSet> SLDatabase::getSchema() {
    // Sorting by tbl_name keeps a table together with its indexes and triggers; type DESC then
    // puts 'trigger' before 'table' before 'index'. The caller receives the set open and
    // unstepped.
    return executeQuery(
        "SELECT type, name, tbl_name, rootpage, sql FROM (SELECT * FROM sqlite_master UNION ALL "
        "SELECT * "
        "FROM sqlite_temp_master) WHERE type != 'meta' AND name NOT LIKE 'sqlite_%' ORDER BY "
        "tbl_name, "
        "type DESC, name");
}

std::shared_ptr<SLResultSet> SLDatabase::getTableSchema(std::string_view tableName) {
    // A pragma takes no bound arguments, so the name goes into the text, quoted.
    const std::string name = NSString::stringByReplacingOccurrencesOfString(tableName, "'", "''");
    return executeQuery("pragma table_info('" + name + "')");
}

bool SLDatabase::columnExistsInTableWithName(std::string_view columnName,
                                             std::string_view tableName) {
    const std::string column = asciiLowercase(columnName);
    auto rs = getTableSchema(asciiLowercase(tableName));
    if (!rs) return false;
    while (rs->next()) {
        std::optional<std::string> name = rs->stringForColumn("name");
        if (name && asciiLowercase(*name) == column) {
            // A match can come before the last row, so the set is closed by hand here.
            rs->close();
            return true;
        }
    }
    return false;  // the result set closed itself after its last row
}

// ---- Header pragmas

uint32_t SLDatabase::readHeaderPragma(std::string_view sql) {
    auto rs = executeQuery(sql);
    if (!rs) return 0;
    uint32_t value = 0;
    // SQLite keeps these header fields as signed 32-bit numbers. The cast wraps negatives back to
    // the unsigned value: -1 is returned as 4294967295.
    if (rs->next()) value = static_cast<uint32_t>(rs->longLongIntForColumnIndex(0));
    rs->close();
    return value;
}

void SLDatabase::runHeaderPragma(const std::string& sql) {
    auto rs = executeQuery(sql);
    if (!rs) return;
    rs->next();
    rs->close();
}

uint32_t SLDatabase::applicationID() { return readHeaderPragma("pragma application_id"); }

void SLDatabase::setApplicationID(uint32_t appID) {
    runHeaderPragma(NSString::format("pragma application_id=%d", static_cast<int32_t>(appID)));
}

uint32_t SLDatabase::userVersion() { return readHeaderPragma("pragma user_version"); }

void SLDatabase::setUserVersion(uint32_t version) {
    runHeaderPragma(NSString::format("pragma user_version = %d", static_cast<int32_t>(version)));
}

// ---- Validation

bool SLDatabase::validateSQL(std::string_view sql, NSError* error) {
    sqlite3_stmt* statement = nullptr;
    // Preparing compiles the text against the current schema without running it. Only the first
    // statement is compiled, and text after it is not checked. The length is passed because a
    // string_view need not end in a zero byte.
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    const bool valid = rc == SQLITE_OK;
    if (!valid && error)
        *error = NSError::withDescription(NSCocoaErrorDomain, lastErrorCode(), lastErrorMessage());
    // After a failed prepare the statement is null, which sqlite3_finalize accepts as a no-op.
    sqlite3_finalize(statement);
    return valid;
}
