#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSRange.h"
#include "platform/foundation/Value.h"

// Writes a graph of objects as the platform's keyed archive: a binary property list
// {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {...}, "$objects":
// ["$null", ...]} where objects refer to each other by UID (index into "$objects").
//
// Encodings, as the platform writes them, so another app's unarchiver reads them:
//   string, integer, real, boolean, data   the plain value in "$objects"
//   date       {"NS.time": seconds since 2001, "$class": NSDate}
//   null       {"$class": NSNull}
//   array      {"NS.objects": [UID...], "$class": NSMutableArray}
//   dictionary {"NS.keys": [UID...], "NS.objects": [UID...], "$class": NSMutableDictionary}
//   NSCoding   the keys its encodeWithCoder wrote, with "$class" {"$classname": name,
//              "$classes": [name, superclasses...]}
// bool, int32, int64 and double encodings sit in the object's own dictionary, not in
// "$objects". Keys that begin with "$" are written with one more "$" in front, as the
// platform does, and read back without it. The same object (the same shared_ptr)
// encoded twice is written once and referred to twice; equal strings are written once.
//
// A graph nested deeper than kMaxDepth, or holding text that is not UTF-8, cannot
// be archived: encodedData() is then nullopt (and so is archivedDataWithRootObject).
// Use one archiver on one thread.
class NSKeyedArchiver {
public:
    using ObjectArray = std::vector<std::shared_ptr<const NSCoding>>;
    using ObjectDictionary = std::vector<std::pair<std::string, std::shared_ptr<const NSCoding>>>;

    static constexpr const char* NSKeyedArchiveRootObjectKey = "root";
    static constexpr int64_t kVersion = 100000;
    // Nesting of objects and containers; the unarchiver reads no deeper.
    static constexpr size_t kMaxDepth = 256;

    // The archive of one root object under "root".
    static std::optional<Data> archivedDataWithRootObject(const Value& rootObject);
    static std::optional<Data> archivedDataWithRootObject(
        const std::shared_ptr<const NSCoding>& rootObject);
    template <class T>
    static std::optional<Data> archivedDataWithRootObject(
        const std::vector<std::shared_ptr<T>>& rootObject) {
        NSKeyedArchiver archiver;
        archiver.encodeObject(rootObject, NSKeyedArchiveRootObjectKey);
        return archiver.encodedData();
    }

    NSKeyedArchiver();

    // Objects by key: written into "$objects" and referred to by UID. A null Value is
    // NSNull; an empty shared_ptr is nil ("$null").
    void encodeObject(const Value& object, std::string_view key);
    void encodeObject(const std::shared_ptr<const NSCoding>& object, std::string_view key);
    // An array (NSMutableArray) of coded objects; empty entries are left out.
    template <class T>
    void encodeObject(const std::vector<std::shared_ptr<T>>& objects, std::string_view key) {
        ObjectArray items(objects.begin(), objects.end());
        encodeObjectArray(items, key);
    }
    // A dictionary (NSMutableDictionary) of coded objects; empty entries are left out.
    template <class T>
    void encodeObject(const std::vector<std::pair<std::string, std::shared_ptr<T>>>& objects,
                      std::string_view key) {
        ObjectDictionary items(objects.begin(), objects.end());
        encodeObjectDictionary(items, key);
    }
    void encodeString(std::string_view text, std::string_view key) {
        encodeObject(Value(text), key);
    }
    void encodeData(const Data& data, std::string_view key) { encodeObject(Value(data), key); }

    // Plain values in the current object's dictionary.
    void encodeBool(bool value, std::string_view key);
    void encodeInt32(int32_t value, std::string_view key);
    void encodeInt64(int64_t value, std::string_view key);
    void encodeInteger(NSInteger value, std::string_view key) { encodeInt64(value, key); }
    void encodeDouble(double value, std::string_view key);

    // Ends encoding; later encode calls are ignored.
    void finishEncoding();
    // The archive (finishing encoding first), or nullopt when the graph could not be
    // archived.
    std::optional<Data> encodedData();

private:
    void encodeObjectArray(const ObjectArray& objects, std::string_view key);
    void encodeObjectDictionary(const ObjectDictionary& objects, std::string_view key);

    // Each returns the UID of what it wrote.
    uint64_t add(const Value& value);
    uint64_t addObject(const std::shared_ptr<const NSCoding>& object);
    uint64_t addObjectArray(const ObjectArray& objects);
    uint64_t addObjectDictionary(const ObjectDictionary& objects);
    uint64_t addClass(const std::string& name, const std::vector<std::string>& superclasses);
    uint64_t reserve();
    void put(std::string_view key, Value value);
    bool enter();
    void leave() { --depth_; }

    Value::Array objects_;
    // Dictionaries of the objects being encoded, innermost last; the first is "$top".
    std::vector<Value::Dictionary> stack_;
    std::unordered_map<const void*, uint64_t> written_;
    std::unordered_map<std::string, uint64_t> strings_;
    std::unordered_map<std::string, uint64_t> classes_;
    // The encoded objects stay alive while the archiver runs, so their addresses in
    // written_ cannot be reused by other objects.
    std::vector<std::shared_ptr<const NSCoding>> keepAlive_;
    size_t depth_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    std::optional<Data> data_;
};
