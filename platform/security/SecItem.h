#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/SecBase.h"

// The keychain, as the platform's SecItem functions reach it: generic-password items
// described by dictionaries of the keys below (the platform's names and values).
//
// Items belong to the running app (the main bundle's identifier) and live in its
// keychain file under the device folder (see Keychain). Only the generic-password
// class is kept. An item is identified by its service and account (an absent one
// counts as ""), so two items never share both.
//
// Attributes an item holds: kSecAttrService, kSecAttrAccount, kSecAttrLabel,
// kSecAttrDescription, kSecAttrComment (strings), kSecAttrGeneric (data),
// kSecAttrAccessible (one of the kSecAttrAccessible... values), and the dates
// kSecAttrCreationDate and kSecAttrModificationDate, which the keychain keeps.
// Its secret is kSecValueData (data).
//
// A query is kSecClass plus any of those attributes, which must all match, and for
// copyMatching the return and limit keys. A key the keychain does not know, or a
// value of the wrong kind, answers errSecParam; a class other than generic password
// errSecUnimplemented.
//
// Thread: every member may be called from any thread; each call is one atomic step
// on the file, also against other processes using the same device folder.
inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecClassGenericPassword = "genp";

inline constexpr const char* kSecAttrService = "svce";
inline constexpr const char* kSecAttrAccount = "acct";
inline constexpr const char* kSecAttrLabel = "labl";
inline constexpr const char* kSecAttrDescription = "desc";
inline constexpr const char* kSecAttrComment = "icmt";
inline constexpr const char* kSecAttrGeneric = "gena";
inline constexpr const char* kSecAttrCreationDate = "cdat";
inline constexpr const char* kSecAttrModificationDate = "mdat";
inline constexpr const char* kSecAttrAccessible = "pdmn";

inline constexpr const char* kSecAttrAccessibleWhenUnlocked = "ak";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlock = "ck";
inline constexpr const char* kSecAttrAccessibleAlways = "dk";
inline constexpr const char* kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly = "akpu";
inline constexpr const char* kSecAttrAccessibleWhenUnlockedThisDeviceOnly = "aku";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly = "cku";
inline constexpr const char* kSecAttrAccessibleAlwaysThisDeviceOnly = "dku";

inline constexpr const char* kSecValueData = "v_Data";

inline constexpr const char* kSecReturnData = "r_Data";
inline constexpr const char* kSecReturnAttributes = "r_Attributes";
inline constexpr const char* kSecMatchLimit = "m_Limit";
inline constexpr const char* kSecMatchLimitOne = "m_LimitOne";
inline constexpr const char* kSecMatchLimitAll = "m_LimitAll";

class SecItem {
public:
    // SecItemAdd. errSecDuplicateItem when an item with the same service and account
    // exists (nothing is changed). The return keys may be given, and *result (when
    // result is given) is then filled as copyMatching would fill it for the new item.
    // An item without kSecAttrAccessible gets kSecAttrAccessibleWhenUnlocked.
    static OSStatus add(const Value& attributes, Value* result = nullptr);

    // SecItemCopyMatching. errSecItemNotFound when nothing matches. With
    // kSecMatchLimitOne (the default) the first item added that matches is answered,
    // with kSecMatchLimitAll every match in the order added. *result holds per item:
    // its data (kSecReturnData alone), or a dictionary of its attributes and kSecClass
    // (kSecReturnAttributes), with kSecValueData when both are asked; an array of
    // those for kSecMatchLimitAll. Without a return key only the status tells, and
    // *result is left as it was.
    static OSStatus copyMatching(const Value& query, Value* result = nullptr);

    // SecItemUpdate: sets the attributes (and kSecValueData) of every item matching
    // the query. errSecItemNotFound when nothing matches; errSecDuplicateItem, with
    // nothing changed, when the change would give two items the same service and
    // account. Return and limit keys in the query are ignored.
    static OSStatus update(const Value& query, const Value& attributesToUpdate);

    // SecItemDelete: removes every item matching the query. errSecItemNotFound when
    // nothing matches. Return and limit keys in the query are ignored.
    static OSStatus deleteItems(const Value& query);
};
