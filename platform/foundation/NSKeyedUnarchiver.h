#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSRange.h"
#include "platform/foundation/Value.h"

// Reads a keyed archive (see NSKeyedArchiver.h for the layout) back into values and
// objects.
//
// Archives come from outside too (pasteboards, other apps, files that may be
// damaged), so nothing in one is trusted: the property list is read by the hardened
// reader, every UID is checked against "$objects", nesting is capped at
// NSKeyedArchiver::kMaxDepth, values produced are capped at kMaxValues (a shared
// object counted per reference), and an object that refers back to itself while it
// is being decoded is damage. Damage is sticky: error() keeps the first, and the
// one-shot reads (unarchiveObjectWithData, unarchivedObjectOfClass...) then answer
// nil. A class name that is not registered decodes to nil without damage, and so
// does an object whose initWithCoder answers false.
//
// Classes: the platform's values decode without registration (NSString,
// NSMutableString, NSNumber, NSData, NSMutableData, NSDate, NSNull, NSArray,
// NSMutableArray, NSSet, NSMutableSet, NSOrderedSet, NSDictionary,
// NSMutableDictionary); an NSCoding class registers once under its archive name with
// setClass before it is decoded (registration is process-wide and thread-safe).
//
// Use one unarchiver on one thread. Decoders run on the thread that decodes.
class NSKeyedUnarchiver {
public:
    // Makes an object from the coder positioned on its dictionary; nullptr for nil.
    using Decoder = std::function<std::shared_ptr<NSCoding>(NSKeyedUnarchiver& coder)>;

    static constexpr int64_t NSCoderReadCorruptError = 4864;
    static constexpr uint64_t kMaxValues = uint64_t(1) << 21;

    // Registers (or replaces) how objects archived under className are made.
    static void setClass(std::string className, Decoder decoder);
    // The usual registration: make_shared<T>() then initWithCoder.
    template <class T>
    static void setClass(std::string className) {
        setClass(std::move(className), [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
            auto object = std::make_shared<T>();
            if (!object->initWithCoder(coder)) return nullptr;
            return object;
        });
    }

    // The root ("root") as a value; nullopt for nil, a damaged archive, or a root that
    // is a coded object or holds one.
    static std::optional<Value> unarchiveObjectWithData(const Data& data, NSError* error = nullptr);
    // The root as a T; nullptr for nil, damage, an unknown class or another class.
    template <class T>
    static std::shared_ptr<T> unarchivedObjectOfClass(const Data& data, NSError* error = nullptr) {
        auto coder = unarchiverForReadingFromData(data, error);
        if (!coder) return nullptr;
        auto object = coder->decodeObjectOfClass<T>(kRootKey);
        return coder->finish(error) ? object : nullptr;
    }
    // The root as an array whose every element is a T; nullopt otherwise.
    template <class T>
    static std::optional<std::vector<std::shared_ptr<T>>> unarchivedArrayOfObjectsOfClass(
        const Data& data, NSError* error = nullptr) {
        auto coder = unarchiverForReadingFromData(data, error);
        if (!coder) return std::nullopt;
        auto objects = coder->decodeArrayOfObjectsOfClass<T>(kRootKey);
        if (!coder->finish(error)) return std::nullopt;
        return objects;
    }

    // An unarchiver positioned on "$top"; nullptr (and error) when the data is no
    // keyed archive.
    static std::unique_ptr<NSKeyedUnarchiver> unarchiverForReadingFromData(
        const Data& data, NSError* error = nullptr);

    // Reads of the current object's keys (at first, of "$top").
    bool containsValueForKey(std::string_view key) const;
    // A value object (string, number, data, date, null, array, dictionary); nullopt
    // for nil, absence, damage, or a coded object.
    std::optional<Value> decodeObjectForKey(std::string_view key);
    // A string (NSString or NSMutableString) or data (NSData or NSMutableData) object.
    std::optional<std::string> decodeStringForKey(std::string_view key);
    std::optional<Data> decodeDataForKey(std::string_view key);
    // A coded object of class T (or derived from it); nullptr otherwise.
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
        return std::dynamic_pointer_cast<T>(decodeCodedObjectForKey(key));
    }
    // An array of coded objects, every one a T; nullopt when absent, damaged, or any
    // element is something else. An empty array is an empty vector.
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> decodeArrayOfObjectsOfClass(
        std::string_view key) {
        auto items = decodeCodedArrayForKey(key);
        if (!items) return std::nullopt;
        std::vector<std::shared_ptr<T>> out;
        out.reserve(items->size());
        for (const auto& item : *items) {
            auto typed = std::dynamic_pointer_cast<T>(item);
            if (!typed) return std::nullopt;
            out.push_back(std::move(typed));
        }
        return out;
    }
    // A dictionary from text to coded objects, every one a T; nullopt otherwise.
    template <class T>
    std::optional<std::vector<std::pair<std::string, std::shared_ptr<T>>>>
    decodeDictionaryOfObjectsOfClass(std::string_view key) {
        auto items = decodeCodedDictionaryForKey(key);
        if (!items) return std::nullopt;
        std::vector<std::pair<std::string, std::shared_ptr<T>>> out;
        out.reserve(items->size());
        for (auto& [name, item] : *items) {
            auto typed = std::dynamic_pointer_cast<T>(item);
            if (!typed) return std::nullopt;
            out.emplace_back(name, std::move(typed));
        }
        return out;
    }

    // Plain values; 0 or false when absent or of another kind. Integers saturate at
    // the bounds of the type asked for; reals are truncated toward zero.
    bool decodeBoolForKey(std::string_view key) const;
    int32_t decodeInt32ForKey(std::string_view key) const;
    int64_t decodeInt64ForKey(std::string_view key) const;
    NSInteger decodeIntegerForKey(std::string_view key) const { return decodeInt64ForKey(key); }
    double decodeDoubleForKey(std::string_view key) const;

    // The first damage met, if any.
    const std::optional<NSError>& error() const { return error_; }
    // Ends decoding; false (and *error) when the archive was damaged.
    bool finish(NSError* error = nullptr) const;

    // Use unarchiverForReadingFromData, which checks the archive's frame first.
    explicit NSKeyedUnarchiver(Value archive);

private:
    static constexpr const char* kRootKey = "root";

    // What a UID decodes to.
    struct Decoded {
        enum class Kind { Nil, Value, Object, Objects, ObjectDictionary, Mixed } kind = Kind::Nil;
        ::Value value;
        std::shared_ptr<NSCoding> object;
        std::vector<std::shared_ptr<NSCoding>> objects;
        std::vector<std::pair<std::string, std::shared_ptr<NSCoding>>> dictionary;
        uint64_t values = 0;  // values produced, counting shared ones again (kMaxValues)
    };

    std::shared_ptr<NSCoding> decodeCodedObjectForKey(std::string_view key);
    std::optional<std::vector<std::shared_ptr<NSCoding>>> decodeCodedArrayForKey(
        std::string_view key);
    std::optional<std::vector<std::pair<std::string, std::shared_ptr<NSCoding>>>>
    decodeCodedDictionaryForKey(std::string_view key);

    const Value* lookup(std::string_view key) const;
    std::optional<uint64_t> uidOf(const Value& reference);
    Decoded decodeKey(std::string_view key);
    Decoded decode(uint64_t uid);
    Decoded decodeDictionaryObject(const Value::Dictionary& object);
    Decoded decodeCollection(const Value::Dictionary& object, bool isDictionary);
    Decoded damaged(std::string why);

    Value archive_;
    const Value::Array* objects_ = nullptr;
    // Dictionaries of the objects being decoded, innermost last; the first is "$top".
    std::vector<const Value::Dictionary*> stack_;
    std::unordered_map<uint64_t, Decoded> decoded_;
    std::unordered_set<uint64_t> active_;
    uint64_t produced_ = 0;
    std::optional<NSError> error_;
};
