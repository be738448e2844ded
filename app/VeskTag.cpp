/*
 * Converts a tag between JSON and its three fields, using the same keys in both directions.
 */
#include "app/VeskTag.h"

#include "app/QVJsonKit.h"
#include "app/QVStringKit.h"
#include "app/ServerJson.h"

void VeskTag::initWithJson(std::string_view json) {
    const std::optional<Value> parsed = QVJsonKit::jsonStringToDictionary(json);
    // Both branches end in initWithDic, so text that does not parse resets a tag already filled
    // and leaves no old values.
    if (parsed)
        initWithDic(*parsed);
    else
        initWithDic(Value::emptyDictionary());
}

void VeskTag::initWithDic(const Value& dictionary) {
    tagId = QVStringKit::getFloatFromString(ServerJson::text(dictionary["tagid"]), 0);
    tagName = ServerJson::text(dictionary["tagname"]);
    tagType = ServerJson::integer(dictionary["tagtype"]);
}

Value VeskTag::toDictionary() const {
    return Value::dictionary({{"tagid", tagId}, {"tagname", tagName}, {"tagtype", tagType}});
}
