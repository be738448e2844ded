/*
 * Reads a keyed archive back into values and coded objects, on demand.
 * unarchiverForReadingFromData checks the outer shape of the property list; each decode call then
 * looks its key up in the innermost dictionary of stack_ and, unless it wants a plain number,
 * follows the reference through decodeKey and decode. A registered Decoder calls the same methods
 * while its object's dictionary is on top, so decoding recurses through it. Decoded carries the
 * kind of result, and public methods answer nil for a kind they cannot return. Damage stays in
 * error_, so callers must ask finish() before relying on results.
 */
#include "platform/foundation/NSKeyedUnarchiver.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/detail/BinaryPropertyList.h"

// How decoding stays bounded (see the header for what counts as damage):
//  (1) decode(uid) is the only way from a reference to an object; it checks the UID
//      against "$objects", refuses an object that is still being decoded (active_),
//      and caps nesting at kMaxDepth through active_'s size.
//  (2) Every UID decodes at most once; later references reuse the result (the same
//      shared object, as on the platform) and add its expanded size to produced_,
//      which is capped at kMaxValues.
//  (3) After the first damage every decode answers nil at once, so a damaged archive
//      costs no more work and leaves no half-made graph for the caller.

namespace {

// A function-local static, like the registry below, is built on first use, so setClass also works
// from static initialisers in other source files.
std::mutex& registryLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::string, NSKeyedUnarchiver::Decoder>& registry() {
    static std::unordered_map<std::string, NSKeyedUnarchiver::Decoder> r;
    return r;
}

NSError corrupt(std::string why) {
    return NSError(
        NSCocoaErrorDomain, NSKeyedUnarchiver::NSCoderReadCorruptError,
        {{NSLocalizedDescriptionKey,
          std::string("The data couldn’t be read because it isn’t in the correct format.")},
         {NSDebugDescriptionErrorKey, std::move(why)}});
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

}  // namespace

// Registering a name again replaces its decoder. The built-in names tested in
// decodeDictionaryObject are matched before the registry, so a decoder set for "NSArray" or
// "NSDate" is not reached.
void NSKeyedUnarchiver::setClass(std::string className, Decoder decoder) {
    std::lock_guard guard(registryLock());
    registry()[std::move(className)] = std::move(decoder);
}

std::unique_ptr<NSKeyedUnarchiver> NSKeyedUnarchiver::unarchiverForReadingFromData(const Data& data,
                                                                                   NSError* error) {
    NSError plistError;
    auto plist = NSPropertyListSerialization::propertyListWithData(data, 0, nullptr, &plistError);
    // Doubles as the failure flag: each failing branch sets a non-empty text. The branches are
    // ordered so that the type of a part is tested before its contents, such as the size of
    // "$objects" before its element 0.
    std::string why;
    if (!plist) {
        why = "not a property list: " + plistError.stringForKey(NSDebugDescriptionErrorKey);
    } else if (!plist->isDictionary() || (*plist)["$archiver"].asString() != "NSKeyedArchiver") {
        why = "not a keyed archive";
    } else if (!(*plist)["$version"].isInteger() ||
               (*plist)["$version"].integerValue() != NSKeyedArchiver::kVersion) {
        why = "unknown archive version";
    } else if (!(*plist)["$top"].isDictionary()) {
        why = "no $top dictionary";
    } else if (!(*plist)["$objects"].isArray() || (*plist)["$objects"].size() == 0 ||
               (*plist)["$objects"][0] != Value("$null")) {
        why = "no $objects array starting with $null";
    }
    if (!why.empty()) {
        if (error) *error = corrupt(why);
        return nullptr;
    }
    return std::make_unique<NSKeyedUnarchiver>(std::move(*plist));
}

// objects_ and stack_ point into archive_, so archive_ must not be changed or replaced while this
// object is in use. The factory has already checked that both entries have the right type.
NSKeyedUnarchiver::NSKeyedUnarchiver(Value archive) : archive_(std::move(archive)) {
    objects_ = &archive_["$objects"].asArray();
    stack_.push_back(&archive_["$top"].asDictionary());
}

// An empty result does not always come with an error: if the root is missing, or is a coded object
// and not a Value, finish() succeeds and *error is left untouched.
std::optional<Value> NSKeyedUnarchiver::unarchiveObjectWithData(const Data& data, NSError* error) {
    auto coder = unarchiverForReadingFromData(data, error);
    if (!coder) return std::nullopt;
    auto value = coder->decodeObjectForKey(kRootKey);
    if (!coder->finish(error)) return std::nullopt;
    return value;
}

bool NSKeyedUnarchiver::finish(NSError* error) const {
    if (!error_) return true;
    if (error) *error = *error_;
    return false;
}

// Keeps the first cause, since later failures are often just its consequences. Returning an empty
// Decoded lets callers write "return damaged(...)".
NSKeyedUnarchiver::Decoded NSKeyedUnarchiver::damaged(std::string why) {
    if (!error_) error_ = corrupt(std::move(why));
    return Decoded{};
}

const Value* NSKeyedUnarchiver::lookup(std::string_view key) const {
    if (key.starts_with("$")) return stack_.back()->find("$" + std::string(key));
    return stack_.back()->find(key);
}

// Gives nullopt in two cases: something that is not a reference, which is no damage by itself, and
// an index outside "$objects", which is. With 5 objects, 0 to 4 are accepted. Callers that allow
// inline values rely on the first case being silent.
std::optional<uint64_t> NSKeyedUnarchiver::uidOf(const Value& reference) {
    if (!reference.isDictionary() || reference.size() != 1) return std::nullopt;
    const Value* n = reference.find(BinaryPropertyList::kUIDKey);
    if (!n || !n->isInteger()) return std::nullopt;
    if (n->integerValue() < 0 || static_cast<uint64_t>(n->integerValue()) >= objects_->size()) {
        damaged("reference out of range");
        return std::nullopt;
    }
    return static_cast<uint64_t>(n->integerValue());
}

bool NSKeyedUnarchiver::containsValueForKey(std::string_view key) const {
    return lookup(key) != nullptr;
}

// A missing key, or a value stored inline instead of as a reference, is nil without an error.
NSKeyedUnarchiver::Decoded NSKeyedUnarchiver::decodeKey(std::string_view key) {
    if (error_) return Decoded{};
    const Value* reference = lookup(key);
    if (!reference) return Decoded{};
    auto uid = uidOf(*reference);
    if (!uid) return Decoded{};
    return decode(*uid);
}

NSKeyedUnarchiver::Decoded NSKeyedUnarchiver::decode(uint64_t uid) {  // (1)
    if (error_ || uid == 0) return Decoded{};
    if (auto it = decoded_.find(uid); it != decoded_.end()) {  // (2)
        // A reused result is charged at its full size, because callers copy it. An array of two
        // integers costs 3 on first decoding and 3 more at each further reference; without this
        // charge, a short chain of arrays that each hold the previous one twice would double in
        // size at every level.
        produced_ += it->second.values;
        if (produced_ > kMaxValues) return damaged("too many values");
        return it->second;
    }
    if (active_.contains(uid)) return damaged("an object refers to itself");
    if (active_.size() >= NSKeyedArchiver::kMaxDepth) return damaged("nesting too deep");

    const Value& object = (*objects_)[uid];
    Decoded result;
    switch (object.type()) {
        case Value::Type::String:
        case Value::Type::Integer:
        case Value::Type::Real:
        case Value::Type::Bool:
        case Value::Type::Data:
        case Value::Type::Date:
            result.kind = Decoded::Kind::Value;
            result.value = object;
            result.values = 1;
            if (++produced_ > kMaxValues) return damaged("too many values");
            break;
        case Value::Type::Dictionary:
            if (object.size() == 1 && object.find(BinaryPropertyList::kUIDKey))
                return damaged("a reference where an object belongs");
            // Only dictionary objects enter active_, as they alone can lead to further objects.
            // The erase below also runs when decoding failed, because failures come back as return
            // values.
            active_.insert(uid);
            result = decodeDictionaryObject(object.asDictionary());
            active_.erase(uid);
            break;
        case Value::Type::Null:
        case Value::Type::Array:
            return damaged("an object of no known form");
    }
    if (error_) return Decoded{};
    // Nil results are stored too, so a class decoder that refuses an object is not run again for
    // the same UID.
    decoded_.emplace(uid, result);
    return result;
}

NSKeyedUnarchiver::Decoded NSKeyedUnarchiver::decodeDictionaryObject(
    const Value::Dictionary& object) {
    const Value* classReference = object.find("$class");
    auto classUID = classReference ? uidOf(*classReference) : std::nullopt;
    if (!classUID || *classUID == 0) return damaged("an object without a class");
    // The class entry is read straight from "$objects" and not through decode, so it takes no
    // nesting level and adds nothing to produced_.
    const Value& classInfo = (*objects_)[*classUID];
    if (!classInfo["$classname"].isString()) return damaged("a class without a name");
    const std::string& name = classInfo["$classname"].asString();

    auto valueResult = [&](Value v) {
        Decoded d;
        d.kind = Decoded::Kind::Value;
        d.value = std::move(v);
        d.values = 1;
        if (++produced_ > kMaxValues) return damaged("too many values");
        return d;
    };
    // A member that the platform writes either inline or as a reference.
    auto member = [&](std::initializer_list<const char*> keys) -> std::optional<Value> {
        // The first key that is present decides, even if its reference decodes to nil. An
        // out-of-range reference falls through to the inline return, but error_ is then set and
        // decode discards the result.
        for (const char* key : keys) {
            const Value* v = object.find(key);
            if (!v) continue;
            if (auto ref = uidOf(*v)) {
                Decoded d = decode(*ref);
                if (d.kind == Decoded::Kind::Value) return d.value;
                return std::nullopt;
            }
            return *v;
        }
        return std::nullopt;
    };

    // Sets come back as arrays in stored order, without removing duplicates.
    if (isOneOf(name, {"NSArray", "NSMutableArray", "NSSet", "NSMutableSet", "NSOrderedSet",
                       "NSMutableOrderedSet"}))
        return decodeCollection(object, false);
    if (isOneOf(name, {"NSDictionary", "NSMutableDictionary"}))
        return decodeCollection(object, true);
    if (isOneOf(name, {"NSString", "NSMutableString"})) {
        auto text = member({"NS.string"});
        if (!text || !text->isString()) return damaged("a string without text");
        return valueResult(*text);
    }
    if (isOneOf(name, {"NSData", "NSMutableData"})) {
        auto bytes = member({"NS.data", "NS.bytes"});
        if (!bytes || !bytes->isData()) return damaged("data without bytes");
        return valueResult(*bytes);
    }
    if (name == "NSDate") {
        const Value* time = object.find("NS.time");
        if (!time || !(time->isReal() || time->isInteger()))
            return damaged("a date without a time");
        // Reverses the subtraction in NSKeyedArchiver::add, which stores the time relative to the
        // archive's epoch.
        return valueResult(Value::date(time->doubleValue() + BinaryPropertyList::kEpochOffset));
    }
    if (name == "NSNull") return valueResult(Value());

    // The decoder is copied under the lock and run after its release. It may decode nested coded
    // objects, which take the same non-recursive mutex and would deadlock if it were still held.
    Decoder decoder;
    {
        std::lock_guard guard(registryLock());
        auto it = registry().find(name);
        if (it != registry().end()) decoder = it->second;
    }
    if (!decoder) return Decoded{};  // an unknown class: nil
    if (++produced_ > kMaxValues) return damaged("too many values");
    // While the decoder runs, its decode calls read this object's dictionary; the pop gives the
    // parent its own keys back.
    stack_.push_back(&object);
    std::shared_ptr<NSCoding> made = decoder(*this);
    stack_.pop_back();
    Decoded d;
    // An object made while damage was found is dropped, since some of its members may have been
    // answered with nil.
    if (made && !error_) {
        d.kind = Decoded::Kind::Object;
        d.object = std::move(made);
        d.values = 1;
    }
    return d;
}

// Decodes all elements first and picks the result kind afterwards, because a Value can hold only
// values and an object list only objects. Problems in the structure are damage; an unsuitable mix
// of elements is not.
NSKeyedUnarchiver::Decoded NSKeyedUnarchiver::decodeCollection(const Value::Dictionary& object,
                                                               bool isDictionary) {
    const Value* items = object.find("NS.objects");
    const Value* keys = isDictionary ? object.find("NS.keys") : nullptr;
    if (!items || !items->isArray()) return damaged("a collection without NS.objects");
    if (isDictionary && (!keys || !keys->isArray() || keys->size() != items->size()))
        return damaged("a dictionary whose keys do not match its objects");

    std::vector<Decoded> elements;
    elements.reserve(items->size());
    std::vector<std::string> names;
    bool allValues = true, allObjects = true, textKeys = true;
    // Starts at 1 for the collection itself and sums the expanded sizes of keys and elements, the
    // amount charged when this collection is referenced again.
    uint64_t values = 1;
    for (size_t i = 0; i < items->size(); ++i) {
        if (isDictionary) {
            auto keyUID = uidOf((*keys)[i]);
            if (!keyUID) return damaged("a dictionary key that is no reference");
            Decoded key = decode(*keyUID);
            if (error_) return Decoded{};
            if (key.kind != Decoded::Kind::Value)
                return damaged("a dictionary key that is nil or an object");
            // A key that is not text does not stop the loop, so damage in later elements is still
            // found. The result then becomes Mixed and names is not used.
            textKeys = textKeys && key.value.isString();
            names.push_back(key.value.asString());
            values += key.values;
        }
        auto itemUID = uidOf((*items)[i]);
        if (!itemUID) return damaged("a collection element that is no reference");
        if (*itemUID == 0) return damaged("a collection holding nil");
        // An element of an unknown class, or one its class refused, is nil: the
        // collection then holds what no Value or object list can, but is not damage.
        Decoded element = decode(*itemUID);
        if (error_) return Decoded{};
        allValues = allValues && element.kind == Decoded::Kind::Value;
        allObjects = allObjects && element.kind == Decoded::Kind::Object;
        values += element.values;
        elements.push_back(std::move(element));
    }
    if (++produced_ > kMaxValues) return damaged("too many values");

    Decoded result;
    result.values = values;
    // [1, coded object] clears both flags and ends here. An empty collection leaves both set and
    // takes the next branch.
    if (!textKeys || (!allValues && !allObjects)) {
        result.kind = Decoded::Kind::Mixed;  // holds what a Value cannot: not damage
    } else if (allValues) {                  // includes the empty collection
        result.kind = Decoded::Kind::Value;
        if (isDictionary) {
            Value::Dictionary d;
            d.reserve(elements.size());
            for (size_t i = 0; i < elements.size(); ++i)
                d.set(names[i], std::move(elements[i].value));
            result.value = Value(std::move(d));
        } else {
            Value::Array a;
            a.reserve(elements.size());
            for (Decoded& e : elements) a.push_back(std::move(e.value));
            result.value = Value(std::move(a));
        }
    } else if (isDictionary) {
        result.kind = Decoded::Kind::ObjectDictionary;
        // Pairs are appended in archive order, so a repeated key stays in the list twice.
        for (size_t i = 0; i < elements.size(); ++i)
            result.dictionary.emplace_back(names[i], elements[i].object);
    } else {
        result.kind = Decoded::Kind::Objects;
        for (Decoded& e : elements) result.objects.push_back(std::move(e.object));
    }
    return result;
}

// Nil covers an absent key, a coded object, a collection of coded objects and a Mixed one.
// containsValueForKey tells an absent key from the others.
std::optional<Value> NSKeyedUnarchiver::decodeObjectForKey(std::string_view key) {
    Decoded d = decodeKey(key);
    if (error_ || d.kind != Decoded::Kind::Value) return std::nullopt;
    return d.value;
}

std::optional<std::string> NSKeyedUnarchiver::decodeStringForKey(std::string_view key) {
    auto v = decodeObjectForKey(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->asString();
}

std::optional<Data> NSKeyedUnarchiver::decodeDataForKey(std::string_view key) {
    auto v = decodeObjectForKey(key);
    if (!v || !v->isData()) return std::nullopt;
    return v->asData();
}

std::shared_ptr<NSCoding> NSKeyedUnarchiver::decodeCodedObjectForKey(std::string_view key) {
    Decoded d = decodeKey(key);
    if (error_ || d.kind != Decoded::Kind::Object) return nullptr;
    return d.object;
}

std::optional<std::vector<std::shared_ptr<NSCoding>>> NSKeyedUnarchiver::decodeCodedArrayForKey(
    std::string_view key) {
    Decoded d = decodeKey(key);
    if (error_) return std::nullopt;
    if (d.kind == Decoded::Kind::Objects) return d.objects;
    // An empty array carries no sign of what it was meant to hold and decodes as a Value, so it is
    // accepted here as an empty object list. A non-empty array of plain values is nil.
    if (d.kind == Decoded::Kind::Value && d.value.isArray() && d.value.size() == 0)
        return std::vector<std::shared_ptr<NSCoding>>{};
    return std::nullopt;
}

std::optional<std::vector<std::pair<std::string, std::shared_ptr<NSCoding>>>>
NSKeyedUnarchiver::decodeCodedDictionaryForKey(std::string_view key) {
    Decoded d = decodeKey(key);
    if (error_) return std::nullopt;
    if (d.kind == Decoded::Kind::ObjectDictionary) return d.dictionary;
    // The same rule for dictionaries: an empty one arrives as a Value.
    if (d.kind == Decoded::Kind::Value && d.value.isDictionary() && d.value.size() == 0)
        return std::vector<std::pair<std::string, std::shared_ptr<NSCoding>>>{};
    return std::nullopt;
}

// Like the numeric methods below, reads a number stored inline in the current dictionary and does
// not follow references. An absent key and a stored false or 0 look alike; containsValueForKey
// separates them.
bool NSKeyedUnarchiver::decodeBoolForKey(std::string_view key) const {
    const Value* v = lookup(key);
    return v && v->isNumber() && v->boolValue();
}

int32_t NSKeyedUnarchiver::decodeInt32ForKey(std::string_view key) const {
    const Value* v = lookup(key);
    return v && v->isNumber() ? v->intValue() : 0;
}

int64_t NSKeyedUnarchiver::decodeInt64ForKey(std::string_view key) const {
    const Value* v = lookup(key);
    return v && v->isNumber() ? v->integerValue() : 0;
}

double NSKeyedUnarchiver::decodeDoubleForKey(std::string_view key) const {
    const Value* v = lookup(key);
    return v && v->isNumber() ? v->doubleValue() : 0;
}
