/*
 * Runs the keychain's add, find, update and delete operations on dictionaries of attributes. Each
 * call first checks its dictionaries and sorts their keys into filters or values to store and
 * return flags, so a malformed request is refused before the keychain file is opened. The work
 * then happens in a callback given to KeychainFile::perform, which hands over the item list and a
 * changed flag; the callbacks set that flag only once their edit has succeeded. No two items may
 * share both service and account, and add and update check this before they report success.
 */
#include "platform/security/SecItem.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/security/Keychain.h"
#include "platform/security/detail/KeychainAttributes.h"
#include "platform/security/detail/KeychainFile.h"

namespace {

// A parsed request: filters are the attributes an item must have, and the flags say what the
// caller wants back. The defaults ask for no result and a limit of one.
struct Query {
    std::vector<std::pair<std::string, Value>> filters;
    bool returnData = false;
    bool returnAttributes = false;
    bool limitAll = false;
};

// A missing or non-string class is a malformed request, while a well-formed class other than
// generic password is reported as not offered.
OSStatus checkClass(const Value& dictionary) {
    const Value* cls = dictionary.find(kSecClass);
    if (!cls || !cls->isString()) return errSecParam;
    return cls->asString() == kSecClassGenericPassword ? errSecSuccess : errSecUnimplemented;
}

// Reads the return and limit keys; false when the key is one of them but its value
// is not a flag or limit. *handled tells whether it was one of them.
bool readReturnKey(const std::string& key, const Value& value, Query* query, bool* handled) {
    *handled = true;
    if (key == kSecReturnData || key == kSecReturnAttributes) {
        if (!value.isNumber()) return false;
        (key == kSecReturnData ? query->returnData : query->returnAttributes) = value.boolValue();
        return true;
    }
    if (key == kSecMatchLimit) {
        if (value == Value(kSecMatchLimitOne))
            query->limitAll = false;
        else if (value == Value(kSecMatchLimitAll))
            query->limitAll = true;
        else
            return false;
        return true;
    }
    *handled = false;
    return true;
}

OSStatus parseQuery(const Value& dictionary, Query* query) {
    if (!dictionary.isDictionary()) return errSecParam;
    if (const OSStatus status = checkClass(dictionary); status != errSecSuccess) return status;
    for (const auto& [key, value] : dictionary.asDictionary()) {
        if (key == kSecClass) continue;
        bool handled = false;
        // Tried before the attribute check so that return and limit keys do not become filters,
        // which no item would match.
        if (!readReturnKey(key, value, query, &handled)) return errSecParam;
        if (handled) continue;
        // Items are found by their attributes, never by their secret.
        if (key == kSecValueData || !KeychainAttributes::isStoredAttribute(key, value))
            return errSecParam;
        query->filters.emplace_back(key, value);
    }
    return errSecSuccess;
}

// An item must have each filter with an equal value; a missing attribute is a mismatch. With no
// filters, everything matches, so a query holding only the class selects all items.
bool matches(const Value& item, const Query& query) {
    for (const auto& [key, value] : query.filters) {
        const Value* own = item.find(key);
        if (!own || *own != value) return false;
    }
    return true;
}

Value resultFor(const Value& item, const Query& query) {
    // Data alone gives the bare secret, attributes alone give the dictionary without the secret,
    // and both together give the dictionary with it.
    if (!query.returnAttributes) return query.returnData ? item[kSecValueData] : Value();
    Value out = item;
    // Removes the secret from the copy; the stored item keeps its own.
    if (!query.returnData) out.mutableDictionary().remove(kSecValueData);
    return out;
}

Value resultsFor(const std::vector<const Value*>& found, const Query& query) {
    if (!query.returnData && !query.returnAttributes) return Value();
    // Reads the first element, so callers must pass a non-empty list. Under limit-all the answer
    // is an array even when just one item was found.
    if (!query.limitAll) return resultFor(*found.front(), query);
    Value::Array all;
    for (const Value* item : found) all.push_back(resultFor(*item, query));
    return Value(std::move(all));
}

bool keysAreUnique(const KeychainFile::Items& items) {
    // The pair is kept as two strings, since joining them would confuse service "a", account "bc"
    // with service "ab", account "c".
    std::set<std::pair<std::string, std::string>> keys;
    for (const Value& item : items) {
        if (!keys.emplace(item[kSecAttrService].asString(), item[kSecAttrAccount].asString())
                 .second)
            return false;
    }
    return true;
}

KeychainFile mainKeychain() { return KeychainFile(Keychain::path()); }

}  // namespace

OSStatus SecItem::add(const Value& attributes, Value* result) {
    if (!attributes.isDictionary()) return errSecParam;
    if (const OSStatus status = checkClass(attributes); status != errSecSuccess) return status;
    Query returns;
    // Defaults that the caller's attributes overwrite below. As service and account default to
    // empty strings, two adds that name the same service and no account collide as duplicates.
    Value item = Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                    {kSecAttrService, ""},
                                    {kSecAttrAccount, ""},
                                    {kSecAttrAccessible, kSecAttrAccessibleWhenUnlocked},
                                    {kSecValueData, Data()}});
    for (const auto& [key, value] : attributes.asDictionary()) {
        if (key == kSecClass) continue;
        bool handled = false;
        if (!readReturnKey(key, value, &returns, &handled)) return errSecParam;
        if (handled) continue;
        if (!KeychainAttributes::isSettableAttribute(key, value)) return errSecParam;
        item.set(key, value);
    }
    // One clock reading serves both dates, so a new item's creation and modification times are
    // equal. They are set after the loop and so replace any dates the caller gave.
    const Value now = Value::date(Clock::wallTime());
    item.set(kSecAttrCreationDate, now);
    item.set(kSecAttrModificationDate, now);

    const OSStatus status = mainKeychain().perform([&](KeychainFile::Items& items, bool* changed) {
        items.push_back(item);
        // The list is checked with the new item already in it, so a clash with an existing service
        // and account shows up as a repeated pair.
        if (!keysAreUnique(items)) return errSecDuplicateItem;
        *changed = true;
        return errSecSuccess;
    });
    if (status == errSecSuccess && result && (returns.returnData || returns.returnAttributes)) {
        // An add makes one item, so its result is that item's value and not an array, even if the
        // caller passed limit-all.
        returns.limitAll = false;
        *result = resultsFor({&item}, returns);
    }
    return status;
}

OSStatus SecItem::copyMatching(const Value& query, Value* result) {
    Query parsed;
    if (const OSStatus status = parseQuery(query, &parsed); status != errSecSuccess) return status;
    return mainKeychain().perform([&](KeychainFile::Items& items, bool*) {
        std::vector<const Value*> found;
        for (const Value& item : items) {
            if (!matches(item, parsed)) continue;
            found.push_back(&item);
            // With a limit of one, the first match in stored order wins and the rest are not
            // examined.
            if (!parsed.limitAll) break;
        }
        if (found.empty()) return errSecItemNotFound;
        // The pointers in found refer to the callback's item list, so the result is built here,
        // before the callback returns. When nothing was asked for, *result is left as it was.
        if (result && (parsed.returnData || parsed.returnAttributes))
            *result = resultsFor(found, parsed);
        return errSecSuccess;
    });
}

OSStatus SecItem::update(const Value& query, const Value& attributesToUpdate) {
    Query parsed;
    if (const OSStatus status = parseQuery(query, &parsed); status != errSecSuccess) return status;
    if (!attributesToUpdate.isDictionary()) return errSecParam;
    for (const auto& [key, value] : attributesToUpdate.asDictionary()) {
        // All new attributes are checked before the file is opened, so one bad key refuses the
        // whole update.
        if (!KeychainAttributes::isSettableAttribute(key, value)) return errSecParam;
    }
    return mainKeychain().perform([&](KeychainFile::Items& items, bool* changed) {
        // Edits go to a copy, so an update that fails leaves the list as it was. For example,
        // giving two items of one service the same account fails the uniqueness check below, and
        // neither is changed.
        KeychainFile::Items updated = items;
        const Value now = Value::date(Clock::wallTime());
        bool any = false;
        // Each match is updated; a limit key in the query is accepted but has no effect here or in
        // deleteItems.
        for (Value& item : updated) {
            if (!matches(item, parsed)) continue;
            any = true;
            for (const auto& [key, value] : attributesToUpdate.asDictionary()) item.set(key, value);
            // Set after the caller's attributes so that the real time of the change wins over a
            // date among them.
            item.set(kSecAttrModificationDate, now);
        }
        if (!any) return errSecItemNotFound;
        if (!keysAreUnique(updated)) return errSecDuplicateItem;
        items = std::move(updated);
        *changed = true;
        return errSecSuccess;
    });
}

OSStatus SecItem::deleteItems(const Value& query) {
    Query parsed;
    if (const OSStatus status = parseQuery(query, &parsed); status != errSecSuccess) return status;
    return mainKeychain().perform([&](KeychainFile::Items& items, bool* changed) {
        const size_t before = items.size();
        // Removes all matching items, so a query with the class and a service clears that
        // service's accounts together.
        std::erase_if(items, [&](const Value& item) { return matches(item, parsed); });
        // An unchanged count means nothing matched; the flag then stays unset and the caller
        // learns that there was no such item.
        if (items.size() == before) return errSecItemNotFound;
        *changed = true;
        return errSecSuccess;
    });
}
