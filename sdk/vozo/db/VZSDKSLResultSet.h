#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

class VZSDKSLDatabase;
class VZSDKSLStatement;

// The cursor a VZSDKSLDatabase query hands back: steps its statement row by row, with
// the connection's busy policy, and reads the current row's columns by position or by
// name (any case).
//
// Lifetime: open from creation until close(), which comes explicitly, at the end of
// the rows, on a step error, when the connection closes, or on destruction. While
// open it holds its connection and statement. After close reads give the empty value.
// Thread: that of its connection.
class VZSDKSLResultSet {
public:
    static std::shared_ptr<VZSDKSLResultSet> resultSetWithStatement(
        std::shared_ptr<VZSDKSLStatement> statement, std::shared_ptr<VZSDKSLDatabase> db);
    VZSDKSLResultSet(std::shared_ptr<VZSDKSLStatement> statement,
                     std::shared_ptr<VZSDKSLDatabase> db);
    VZSDKSLResultSet(const VZSDKSLResultSet&) = delete;
    VZSDKSLResultSet& operator=(const VZSDKSLResultSet&) = delete;
    ~VZSDKSLResultSet();

    // Steps to the next row: true on a row. At the end, on an error (logged) and when
    // still busy after the connection's busyRetryTimeout, it closes itself: false.
    bool next();
    // Whether the connection's last step gave a row.
    bool hasAnotherRow() const;
    // Rewinds the statement (back into the cache), lets go of it and of the
    // connection, and leaves the connection's list of open result sets. Safe twice.
    void close();

    const std::shared_ptr<VZSDKSLDatabase>& parentDB() const { return parentDB_; }
    // Null detaches the result set from its connection (it leaves its list).
    void setParentDB(std::nullptr_t) { detachFromParent(); }
    const std::string& query() const { return query_; }
    void setQuery(std::string query) { query_ = std::move(query); }
    const std::shared_ptr<VZSDKSLStatement>& statement() const { return statement_; }

    int columnCount() const;
    // Lower-cased column name -> position; when two columns share a name the later wins.
    const std::unordered_map<std::string, int>& columnNameToIndexMap() const;
    // Builds the map (reads by name build it on first use).
    void setupColumnNames() const;
    // The column's position, or -1 with "Warning: I could not find the column named '…'.".
    int columnIndexForName(std::string_view columnName) const;
    // The name as SQLite gives it, case kept.
    std::string columnNameForIndex(int columnIdx) const;

    // Typed reads: a negative position, a missing name or a null column gives 0,
    // nullopt or the null Value.
    int intForColumnIndex(int columnIdx) const;
    int intForColumn(std::string_view name) const {
        return intForColumnIndex(columnIndexForName(name));
    }
    int64_t longForColumnIndex(int columnIdx) const;
    int64_t longForColumn(std::string_view name) const {
        return longForColumnIndex(columnIndexForName(name));
    }
    long long longLongIntForColumnIndex(int columnIdx) const;
    long long longLongIntForColumn(std::string_view name) const {
        return longLongIntForColumnIndex(columnIndexForName(name));
    }
    unsigned long long unsignedLongLongIntForColumnIndex(int columnIdx) const;
    unsigned long long unsignedLongLongIntForColumn(std::string_view name) const {
        return unsignedLongLongIntForColumnIndex(columnIndexForName(name));
    }
    bool boolForColumnIndex(int columnIdx) const { return intForColumnIndex(columnIdx) != 0; }
    bool boolForColumn(std::string_view name) const {
        return boolForColumnIndex(columnIndexForName(name));
    }
    double doubleForColumnIndex(int columnIdx) const;
    double doubleForColumn(std::string_view name) const {
        return doubleForColumnIndex(columnIndexForName(name));
    }
    std::optional<std::string> stringForColumnIndex(int columnIdx) const;
    std::optional<std::string> stringForColumn(std::string_view name) const {
        return stringForColumnIndex(columnIndexForName(name));
    }
    // The column's real value as seconds since 1970.
    std::optional<NSDate> dateForColumnIndex(int columnIdx) const;
    std::optional<NSDate> dateForColumn(std::string_view name) const {
        return dateForColumnIndex(columnIndexForName(name));
    }
    // A copy of the bytes (a zero-length blob gives empty data).
    std::optional<Data> dataForColumnIndex(int columnIdx) const;
    std::optional<Data> dataForColumn(std::string_view name) const {
        return dataForColumnIndex(columnIndexForName(name));
    }
    // SQLite's own bytes: valid only until the next step or close.
    std::optional<std::span<const uint8_t>> dataNoCopyForColumnIndex(int columnIdx) const;
    std::optional<std::span<const uint8_t>> dataNoCopyForColumn(std::string_view name) const {
        return dataNoCopyForColumnIndex(columnIndexForName(name));
    }
    // SQLite's own text: valid only until the next step or close; null for NULL.
    const char* UTF8StringForColumnIndex(int columnIdx) const;
    const char* UTF8StringForColumnName(std::string_view name) const {
        return UTF8StringForColumnIndex(columnIndexForName(name));
    }
    bool columnIndexIsNull(int columnIdx) const;
    bool columnIsNull(std::string_view name) const {
        return columnIndexIsNull(columnIndexForName(name));
    }
    // By the column's type: integer -> Integer, float -> Real, blob -> Data, text ->
    // String, null -> the null Value.
    Value objectForColumnIndex(int columnIdx) const;
    Value objectForColumnName(std::string_view name) const {
        return objectForColumnIndex(columnIndexForName(name));
    }

    // The row keyed by the names as SQLite gives them; nullopt (logged) without columns.
    std::optional<Value::Dictionary> resultDictionary() const;
    // The row keyed by lower-cased names.
    std::optional<Value::Dictionary> resultDict() const;
    // The row's non-null columns as text, keyed by lower-cased names.
    std::optional<Value::Dictionary> stringResultDict() const;
    // Hands each column whose text is not null to setValueForKey(name as SQLite gives
    // it, text): key-value filling of the caller's object.
    void kvcMagic(const std::function<void(const std::string& key, const std::string& value)>&
                      setValueForKey) const;

private:
    friend class VZSDKSLDatabase;
    // Leaves the connection's list and forgets the connection, without closing.
    void detachFromParent();
    sqlite3_stmt* handle() const;
    // The handle when columnIdx names a column of the current row, else null.
    sqlite3_stmt* column(int columnIdx) const;
    bool hasNoColumns() const;

    std::shared_ptr<VZSDKSLDatabase> parentDB_;
    std::shared_ptr<VZSDKSLStatement> statement_;
    std::string query_;
    mutable std::optional<std::unordered_map<std::string, int>> columnNameToIndexMap_;
};
