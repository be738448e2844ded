#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/SLBindings.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class SLDatabase;
class SLStatement;

// The cursor a query hands back: steps its statement row by row and reads the
// current row's columns by index or by name.
//
// Lifetime: open from creation until close(), which happens explicitly, at the end
// of the rows, on any step error, when the connection closes, or on destruction.
// While open it holds its connection and its statement strongly, keeps the values
// bound to the statement alive, and is listed by the connection. After close every
// getter answers 0, nullopt or the null Value and next() answers false.
// Thread: that of its connection; nothing here is locked.
class SLResultSet {
public:
    // A result set stepping statement (marked in use) on behalf of db.
    static std::shared_ptr<SLResultSet> resultSetWithStatement(
        std::shared_ptr<SLStatement> statement, std::shared_ptr<SLDatabase> db);
    SLResultSet(std::shared_ptr<SLStatement> statement, std::shared_ptr<SLDatabase> db);
    SLResultSet(const SLResultSet&) = delete;
    SLResultSet& operator=(const SLResultSet&) = delete;
    ~SLResultSet();

    // Steps to the next row: true on a row. At the end of the rows, and on any error
    // (logged whatever the connection's logsErrors says; error, when given, receives
    // it), the result set closes itself and answers false.
    bool next() { return nextWithError(nullptr); }
    bool nextWithError(NSError* error);
    // Whether the last step of the connection gave a row.
    bool hasAnotherRow() const;
    // Resets the statement back into the connection's cache, lets go of it, of the
    // bound values and of the connection. Safe to call twice.
    void close();

    // The connection; null once closed. Setting another one moves the result set from
    // the old connection's list of open result sets to the new one's.
    const std::shared_ptr<SLDatabase>& parentDB() const { return parentDB_; }
    void setParentDB(std::shared_ptr<SLDatabase> db);
    const std::string& query() const { return query_; }
    void setQuery(std::string query) { query_ = std::move(query); }
    const std::shared_ptr<SLStatement>& statement() const { return statement_; }
    void setStatement(std::shared_ptr<SLStatement> statement) { statement_ = std::move(statement); }
    // Keeps the values bound to the statement alive until close (the connection
    // hands them over with the result set).
    void setBindings(std::unique_ptr<SLBindings> bindings) { bindings_ = std::move(bindings); }

    // Columns. Names are matched without regard to case; when two columns share a
    // name, the later one wins.
    int columnCount() const;
    const std::unordered_map<std::string, int>& columnNameToIndexMap() const;
    // The index of the column, or -1 (logged) when there is none of that name.
    int columnIndexForName(std::string_view columnName) const;
    // The column's name as SQLite reports it, case unchanged.
    std::string columnNameForIndex(int columnIdx) const;

    // Typed getters. Numbers follow SQLite's conversions: NULL, an index out of range
    // and a missing name (index -1) read as 0.
    int intForColumnIndex(int columnIdx) const;
    int intForColumn(std::string_view columnName) const {
        return intForColumnIndex(columnIndexForName(columnName));
    }
    int64_t longForColumnIndex(int columnIdx) const;
    int64_t longForColumn(std::string_view columnName) const {
        return longForColumnIndex(columnIndexForName(columnName));
    }
    long long longLongIntForColumnIndex(int columnIdx) const;
    long long longLongIntForColumn(std::string_view columnName) const {
        return longLongIntForColumnIndex(columnIndexForName(columnName));
    }
    // The stored 64 bits read as unsigned.
    unsigned long long unsignedLongLongIntForColumnIndex(int columnIdx) const;
    unsigned long long unsignedLongLongIntForColumn(std::string_view columnName) const {
        return unsignedLongLongIntForColumnIndex(columnIndexForName(columnName));
    }
    bool boolForColumnIndex(int columnIdx) const { return intForColumnIndex(columnIdx) != 0; }
    bool boolForColumn(std::string_view columnName) const {
        return boolForColumnIndex(columnIndexForName(columnName));
    }
    double doubleForColumnIndex(int columnIdx) const;
    double doubleForColumn(std::string_view columnName) const {
        return doubleForColumnIndex(columnIndexForName(columnName));
    }

    // nullopt for a negative index or a NULL value; otherwise the value as UTF-8 text.
    std::optional<std::string> stringForColumnIndex(int columnIdx) const;
    std::optional<std::string> stringForColumn(std::string_view columnName) const {
        return stringForColumnIndex(columnIndexForName(columnName));
    }
    // nullopt for a negative index or NULL; with a date formatter on the connection the
    // text read through it, else the value as seconds since 1970.
    std::optional<NSDate> dateForColumnIndex(int columnIdx) const;
    std::optional<NSDate> dateForColumn(std::string_view columnName) const {
        return dateForColumnIndex(columnIndexForName(columnName));
    }
    // A copy of the blob; nullopt for a negative index, NULL, or a zero-length blob.
    std::optional<Data> dataForColumnIndex(int columnIdx) const;
    std::optional<Data> dataForColumn(std::string_view columnName) const {
        return dataForColumnIndex(columnIndexForName(columnName));
    }
    // SQLite's own bytes, not copied: valid only until the next step, reset or close.
    // nullopt for a negative index or NULL; a zero-length blob gives an empty span.
    std::optional<std::span<const uint8_t>> dataNoCopyForColumnIndex(int columnIdx) const;
    std::optional<std::span<const uint8_t>> dataNoCopyForColumn(std::string_view columnName) const {
        return dataNoCopyForColumnIndex(columnIndexForName(columnName));
    }
    bool columnIndexIsNull(int columnIdx) const;
    bool columnIsNull(std::string_view columnName) const {
        return columnIndexIsNull(columnIndexForName(columnName));
    }
    // SQLite's own zero-terminated text: valid only until the next step, reset or
    // close. Null for a negative index or NULL.
    const char* UTF8StringForColumnIndex(int columnIdx) const;
    const char* UTF8StringForColumnName(std::string_view columnName) const {
        return UTF8StringForColumnIndex(columnIndexForName(columnName));
    }

    // The value with its stored kind: Integer, Real, String, Data, or null (NULL and
    // zero-length blobs).
    Value objectForColumnIndex(int columnIdx) const;
    Value objectForColumnName(std::string_view columnName) const {
        return objectForColumnIndex(columnIndexForName(columnName));
    }
    Value operator[](int columnIdx) const { return objectForColumnIndex(columnIdx); }
    Value operator[](std::string_view columnName) const { return objectForColumnName(columnName); }

    // The current row keyed by column name (case kept), values as objectForColumnIndex;
    // nullopt (logged) when there is no current row.
    std::optional<Value::Dictionary> resultDictionary() const;
    // The older form: keyed by the lower-cased names.
    std::optional<Value::Dictionary> resultDict() const;
    // Hands each column whose text is not NULL to setValueForKey(column name, text):
    // key-value filling of the caller's object.
    void kvcMagic(const std::function<void(const std::string& key, const std::string& value)>&
                      setValueForKey) const;

private:
    sqlite3_stmt* handle() const;

    std::shared_ptr<SLDatabase> parentDB_;
    std::shared_ptr<SLStatement> statement_;
    std::unique_ptr<SLBindings> bindings_;
    std::string query_;
    mutable std::optional<std::unordered_map<std::string, int>>
        columnNameToIndexMap_;  // built on first use
};
