#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// A card category or tag (public or commercial). Kept as JSON in the server-driven switch
// "CMD_VeskTag" in the form toDictionary gives. A plain value.
class VeskTag {
public:
    double tagId = 0;     // "tagid", read at single precision
    std::string tagName;  // "tagname"
    int32_t tagType = 0;  // "tagtype"

    VeskTag() = default;
    VeskTag(double id, std::string name, int32_t type)
        : tagId(id), tagName(std::move(name)), tagType(type) {}

    // A tag from a JSON text: initWithDic of what it parses to; id 0, no name and type 0
    // when it does not parse.
    void initWithJson(std::string_view json);
    // tagId, tagName and tagType from "tagid", "tagname" and "tagtype" (absent: 0 or empty).
    void initWithDic(const Value& dictionary);
    // {"tagid": tagId as a real, "tagname": tagName, "tagtype": tagType as an integer}.
    Value toDictionary() const;
};
