/*
 * Builds calling-code records, either from literal values or from a decoded JSON list; the list
 * path alone also derives the pinyin key and section letter that the country picker's sorting and
 * grouping read.
 */
#include "sdk/vozo/ui/VZSDKCountryCode.h"

#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/ui/NSString+VZSDKPinyin.h"

std::shared_ptr<VZSDKCountryCode> VZSDKCountryCode::make(std::string country, std::string code,
                                                         std::vector<int64_t> mcc) {
    auto record = std::make_shared<VZSDKCountryCode>();
    record->country = std::move(country);
    record->code = std::move(code);
    record->mcc = std::move(mcc);
    return record;
}

std::vector<std::shared_ptr<VZSDKCountryCode>>
VZSDKCountryCode::objectsWithJSONCountryCodeDictionary(const VZSDKJNObject& object) {
    std::vector<std::shared_ptr<VZSDKCountryCode>> records;
    const VZSDKJNDictionary* list = object.dictionary();
    if (!list) return records;
    records.reserve(list->count());
    for (const auto& entry : *list) {
        // Checked per member, so a malformed entry costs just itself and the rest of the list
        // still loads.
        if (!entry.key.isString() || !entry.object.isDictionary()) continue;
        auto record = std::make_shared<VZSDKCountryCode>();
        record->country = std::string(entry.key.stringValue());
        record->code = std::string(entry.object.objectForKey("code").stringValue());
        // The lookups are chained unchecked and the final array is tested once, so a missing link
        // leaves mcc empty.
        if (const VZSDKJNArray* mccs =
                entry.object.objectForKey("rule").objectForKey("mcc").array()) {
            for (const auto& mcc : *mccs)
                if (mcc.isNumber()) record->mcc.push_back(mcc.longLongValue());
        }
        // Both keys derive from the displayed name, so country has to be filled in first.
        record->sortName = vzsdk_firstPinyinLettersOfEachWord(record->country);
        record->sortSectionName = vzsdk_firstPinyinLetter(record->country);
        records.push_back(std::move(record));
    }
    return records;
}
