#pragma once

#include <sqlite3.h>

#include <deque>
#include <string>

#include "platform/foundation/Value.h"

class NSDateFormatter;

// Binding values to statement parameters by their kind, and the store that keeps
// by-reference bindings alive.
//
// SQLite reads a text or blob bound without a copy (SQLITE_STATIC) whenever the
// statement steps, so those bytes must live until the statement is reset or
// finalized. An update binds its caller's own arguments that way (they outlive the
// call that steps); a query copies its arguments into an SLBindings that its result
// set keeps until it closes. Addresses in the store never move (deques).
class SLBindings {
public:
    // Binds value to the 1-based parameter index of statement:
    //   null -> NULL; Data -> blob (empty data -> a zero-length, non-NULL blob);
    //   Date -> text through dateFormat when given, else seconds since 1970 as a real;
    //   Bool -> 0 or 1; Integer -> 64-bit integer; Real -> real; String -> text;
    //   Array, Dictionary -> the text of their description.
    // With a store, texts and blobs are bound by reference: value must stay alive
    // until the statement is done with it, and any text made here (dates,
    // descriptions) is kept in the store. Without one, SQLite copies them.
    // Answers SQLite's result code.
    static int bind(const Value& value, int index, sqlite3_stmt* statement,
                    const NSDateFormatter* dateFormat, SLBindings* store);

    // A copy of value whose address stays valid for the life of the store.
    const Value& keep(Value value) { return values_.emplace_back(std::move(value)); }

private:
    const std::string& keepText(std::string text) { return texts_.emplace_back(std::move(text)); }

    std::deque<Value> values_;
    std::deque<std::string> texts_;
};
