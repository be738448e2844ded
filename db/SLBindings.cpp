/*
 * Picks the SQLite bind call from the value's type, and lets the presence of a store decide
 * whether SQLite copies bytes or reads them in place. Text made during binding has no owner
 * outside the call, so with a store it is moved there first.
 */
#include "db/SLBindings.h"

#include "platform/foundation/NSDateFormatter.h"

namespace {

// The explicit byte length keeps text after an embedded zero, and an empty string binds as empty
// text, not NULL, since data() is never null.
int bindText(sqlite3_stmt* statement, int index, const std::string& text, bool byReference) {
    return sqlite3_bind_text64(statement, index, text.data(), text.size(),
                               byReference ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

int SLBindings::bind(const Value& value, int index, sqlite3_stmt* statement,
                     const NSDateFormatter* dateFormat, SLBindings* store) {
    const bool byReference = store != nullptr;
    // A made-up text lives in the store when binding by reference, else SQLite copies it.
    auto bindMadeText = [&](std::string text) {
        // The bound address must be that of the stored string, because the parameter dies when
        // this lambda returns.
        if (store) return bindText(statement, index, store->keepText(std::move(text)), true);
        // SQLite takes its copy before the bind call returns, so the local text may go.
        return bindText(statement, index, text, false);
    };
    switch (value.type()) {
        case Value::Type::Null:
            return sqlite3_bind_null(statement, index);
        case Value::Type::Data: {
            const Data& data = value.asData();
            // An empty vector may have no buffer at all, and a null pointer binds NULL.
            if (data.empty()) return sqlite3_bind_zeroblob(statement, index, 0);
            return sqlite3_bind_blob64(statement, index, data.bytes(), data.length(),
                                       byReference ? SQLITE_STATIC : SQLITE_TRANSIENT);
        }
        case Value::Type::Date:
            if (dateFormat) {
                return bindMadeText(dateFormat->stringFromDate(NSDate{value.dateValue()}));
            }
            return sqlite3_bind_double(statement, index, value.dateValue());
        case Value::Type::Bool:
            return sqlite3_bind_int(statement, index, value.boolValue() ? 1 : 0);
        case Value::Type::Integer:
            return sqlite3_bind_int64(statement, index, value.integerValue());
        case Value::Type::Real:
            return sqlite3_bind_double(statement, index, value.doubleValue());
        case Value::Type::String:
            return bindText(statement, index, value.asString(), byReference);
        case Value::Type::Array:
        case Value::Type::Dictionary:
            return bindMadeText(value.description());
    }
    // Reached only when the type matches no case; the parameter is left unbound and the caller
    // gets an error code.
    return SQLITE_MISUSE;
}
