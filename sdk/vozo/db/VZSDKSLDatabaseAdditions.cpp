// Queries that read one value, and schema queries, of VZSDKSLDatabase.
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/VZSDKSLResultSet.h"

namespace {

// The value read from the first row, after which the result set is closed and let go.
template <class Read>
auto vzsdkSingleValue(const std::shared_ptr<VZSDKSLResultSet>& rs, Read read)
    -> decltype(read(*rs)) {
    // The braces give the empty value of whatever read returns: 0 for the numbers, false for bool,
    // nullopt for the optionals. A query that could not start (null rs) gets the same answer as
    // one without rows.
    if (!rs || !rs->next()) return {};  // no row: the result set closed itself
    // Read before close(): closing resets the statement, and the column memory SQLite lent for the
    // row ends with it.
    auto value = read(*rs);
    rs->close();
    return value;
}

}  // namespace

std::shared_ptr<VZSDKSLResultSet> VZSDKSLDatabase::firstRow(
    std::string_view sql, std::initializer_list<SLArgument> args) {
    return executeQuery(sql, nullptr, nullptr, SLArgumentList(args.begin(), args.size()));
}

// nullopt means either no row or a NULL in the first column; a stored empty string comes back as
// an empty string.
std::optional<std::string> VZSDKSLDatabase::stringForQuery(std::string_view sql,
                                                           std::initializer_list<SLArgument> args) {
    return vzsdkSingleValue(firstRow(sql, args),
                            [](auto& rs) { return rs.stringForColumnIndex(0); });
}

// No row, a NULL and a stored 0 all answer 0. SQLite keeps just the low 32 bits for this read, so
// 4294967297 comes back as 1; longForQuery reads the whole value.
int VZSDKSLDatabase::intForQuery(std::string_view sql, std::initializer_list<SLArgument> args) {
    return vzsdkSingleValue(firstRow(sql, args), [](auto& rs) { return rs.intForColumnIndex(0); });
}

int64_t VZSDKSLDatabase::longForQuery(std::string_view sql,
                                      std::initializer_list<SLArgument> args) {
    return vzsdkSingleValue(firstRow(sql, args), [](auto& rs) { return rs.longForColumnIndex(0); });
}

bool VZSDKSLDatabase::boolForQuery(std::string_view sql, std::initializer_list<SLArgument> args) {
    return vzsdkSingleValue(firstRow(sql, args), [](auto& rs) { return rs.boolForColumnIndex(0); });
}

double VZSDKSLDatabase::doubleForQuery(std::string_view sql,
                                       std::initializer_list<SLArgument> args) {
    return vzsdkSingleValue(firstRow(sql, args),
                            [](auto& rs) { return rs.doubleForColumnIndex(0); });
}

// A zero-length blob gives an empty Data, while NULL or no row gives nullopt.
std::optional<Data> VZSDKSLDatabase::dataForQuery(std::string_view sql,
                                                  std::initializer_list<SLArgument> args) {
    return vzsdkSingleValue(firstRow(sql, args), [](auto& rs) { return rs.dataForColumnIndex(0); });
}

std::optional<NSDate> VZSDKSLDatabase::dateForQuery(std::string_view sql,
                                                    std::initializer_list<SLArgument> args) {
    return vzsdkSingleValue(firstRow(sql, args), [](auto& rs) { return rs.dateForColumnIndex(0); });
}

// Keys are lower-cased column names and NULL columns are left out, so a row of NULLs gives an
// empty dictionary, and no row gives nullopt.
std::optional<Value::Dictionary> VZSDKSLDatabase::stringDictForQuery(
    std::string_view sql, std::initializer_list<SLArgument> args) {
    return vzsdkSingleValue(firstRow(sql, args), [](auto& rs) { return rs.stringResultDict(); });
}

std::optional<Value::Dictionary> VZSDKSLDatabase::stringDictForQuery(
    std::string_view sql, const std::vector<Value>& args) {
    return vzsdkSingleValue(executeQuery(sql, args),
                            [](auto& rs) { return rs.stringResultDict(); });
}

// ---- Schema

bool VZSDKSLDatabase::tableExists(std::string_view tableName) {
    // Both sides are lower-cased, so "Users" finds a table created as USERS. Views do not match
    // the type test, and temporary tables are not listed in sqlite_master.
    auto rs =
        executeQuery("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?",
                     {NSString::lowercaseString(tableName)});
    const bool found = rs && rs->next();
    if (rs) rs->close();
    return found;
}

// Temporary objects are included, unlike in tableExists. Within one tbl_name the descending type
// puts triggers first, then the table, then its indexes.
std::shared_ptr<VZSDKSLResultSet> VZSDKSLDatabase::getSchema() {
    return executeQuery(
        "SELECT type, name, tbl_name, rootpage, sql FROM (SELECT * FROM sqlite_master UNION ALL "
        "SELECT * FROM "
        "sqlite_temp_master) WHERE type != 'meta' AND name NOT LIKE 'sqlite_%' ORDER BY tbl_name, "
        "type DESC, name");
}

std::shared_ptr<VZSDKSLResultSet> VZSDKSLDatabase::getTableSchema(std::string_view tableName) {
    std::string quoted;
    for (char c : tableName) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';  // a string literal: any name, and none changes the statement
    }
    return executeQuery("PRAGMA table_info('" + quoted + "')");
}

bool VZSDKSLDatabase::columnExists(std::string_view tableName, std::string_view columnName) {
    auto rs = getTableSchema(NSString::lowercaseString(tableName));
    if (!rs) return false;
    const std::string wanted = NSString::lowercaseString(columnName);
    bool found = false;
    // The loop stops at the first match, leaving the set open on that row. Without a match next()
    // has closed it already, and the close() below then finds nothing to do. A table that does not
    // exist yields no rows, hence false.
    while (!found && rs->next()) {
        found = NSString::lowercaseString(rs->stringForColumn("name").value_or("")) == wanted;
    }
    rs->close();
    return found;
}

// Compiles the statement without stepping it, so nothing in it is carried out. On success *error
// is left untouched.
bool VZSDKSLDatabase::validateSQL(std::string_view sql, NSError* error) {
    if (!db_) {  // SQLite would read a null connection
        if (error)
            *error =
                NSError::withDescription(NSCocoaErrorDomain, SQLITE_MISUSE, lastErrorMessage());
        return false;
    }
    // The view need not end in a NUL, and the length of -1 makes SQLite read up to one, hence the
    // copy.
    const std::string text(sql);
    sqlite3_stmt* statement = nullptr;
    int retries = 0;
    int rc = sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr);
    while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // Finalized before the next prepare overwrites the pointer; finalizing null does nothing.
        sqlite3_finalize(statement);
        statement = nullptr;
        // Stops once the busy lines are logged: a database busy for good answers false.
        if (!waitWhileBusy(retries,
                           "-[VZSDKSLDatabase(VZSDKSLDatabaseAdditions) validateSQL:error:]",
                           __LINE__)) {
            // rc still holds the busy or locked code here, so the result below is false and the
            // error gets filled.
            break;
        }
        rc = sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr);
    }
    const bool ok = rc == SQLITE_OK;
    if (!ok && error) {
        *error = NSError::withDescription(NSCocoaErrorDomain, lastErrorCode(), lastErrorMessage());
    }
    sqlite3_finalize(statement);
    return ok;
}
