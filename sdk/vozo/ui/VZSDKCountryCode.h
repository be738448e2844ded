#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/vozo/json/VZSDKJNObject.h"

// One international calling code: the country's name as shown, its code with the "00"
// prefix ("0086"), the mobile country codes of its SIM cards, and its pinyin sort key
// and section letter (NSString+VZSDKPinyin.h), none for the built-in records. A plain
// record shared by reference: the picker and the login screen tell records apart by
// identity.
class VZSDKCountryCode {
public:
    std::string country;
    std::string code;
    std::vector<int64_t> mcc;
    std::optional<std::string> sortName;
    std::optional<std::string> sortSectionName;

    // A record without sort key or section letter.
    static std::shared_ptr<VZSDKCountryCode> make(std::string country, std::string code,
                                                  std::vector<int64_t> mcc);

    // The records of a decoded country list: one per member of the dictionary, in the
    // order it enumerates them; the member's name is the country, its value's "code"
    // the calling code, and its value's "rule" "mcc" the numbers of the array (others
    // skipped); a member whose value is not a dictionary is skipped, one without
    // "rule" or "mcc" gets no MCCs. Anything that is not a dictionary gives none.
    static std::vector<std::shared_ptr<VZSDKCountryCode>> objectsWithJSONCountryCodeDictionary(
        const VZSDKJNObject& object);
};

// The sections of the country picker: section 0 the fixed "常用" group, then one section
// per letter.
using VZSDKCountrySections = std::vector<std::vector<std::shared_ptr<VZSDKCountryCode>>>;
