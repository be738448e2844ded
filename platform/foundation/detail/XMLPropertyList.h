#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// Writes the XML form of a property list, exactly or not at all.
//
// Every value is kept as it is: reals in their shortest form that reads back the same
// (the sign of -0.0 included), text escaped where XML needs it (carriage returns as
// references, so that a parser's line-end handling keeps them). What the XML form
// cannot hold fails with the reason in problem: null, text that is not UTF-8, and
// characters that XML 1.0 refuses even as references (NUL and the other control
// characters but tab, line feed and carriage return; U+FFFE, U+FFFF). Dates carry
// whole seconds, cut toward the past, and must lie in the years 1 to 9999.
class XMLPropertyList {
public:
    static std::optional<Data> write(const Value& value, std::string* problem);
};
