#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/SLArgument.h"
#include "platform/foundation/Value.h"

// printf-like SQL turned into SQL with "?" parameters and the values to bind to them,
// so that no value is ever printed into the statement's text. Shared by the SQLite
// wrappers that offer "WithFormat" statements.
class SLFormat {
public:
    // Takes one value from values for each specifier: "%@" any value (null puts the
    // text NULL in place), "%c" one character, "%s" text, "%d" "%D" "%i" "%u" "%U" "%hi"
    // "%hu" "%ld" "%lu" "%lld" "%llu" "%qi" "%qu" integers of those widths, "%f" real,
    // "%g" float. A "%" before any other character drops the "%" and keeps the
    // character, so "%%" gives one "%". False (logged) when values run out.
    static bool extractSQL(std::string_view format, SLArgumentList values, std::string& sql,
                           std::vector<Value>& arguments);
};
