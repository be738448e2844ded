/*
 * Turns values and coded objects into a binary property list whose parts are linked by index. An
 * encodeObject call adds its argument to objects_ through add, addObject or a collection helper,
 * and put then stores the returned index under the key in the innermost dictionary of stack_;
 * scalars go straight to put. An object's encodeWithCoder calls back into the same archiver, so
 * encoding recurses. Failure travels in failed_, not in return values: a helper that gives up
 * returns 0 and finishEncoding then writes nothing. Finishing moves the tables out, so it has to
 * come last.
 */
#include "platform/foundation/NSKeyedArchiver.h"

#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/detail/BinaryPropertyList.h"

// How the archive is built. "$objects" grows as objects are met; an object's UID is
// taken (reserve) before its children are encoded, so parents come before children
// as in the platform's archives, and a graph that leads back to an object being
// encoded refers to its UID instead of encoding it again. Each object's dictionary
// is built on stack_ while its encodeWithCoder runs, then stored at its UID.

namespace {

// A reference is a dictionary with kUIDKey as its one key, so 3 becomes {kUIDKey: 3}.
// NSKeyedUnarchiver::uidOf accepts just this shape.
Value uid(uint64_t n) {
    Value::Dictionary d;
    d.set(BinaryPropertyList::kUIDKey, Value(static_cast<int64_t>(n)));
    return Value(std::move(d));
}

// A caller's "$class" becomes "$$class" and so cannot collide with the "$class" that addObject
// sets in the same dictionary. NSKeyedUnarchiver::lookup adds the same prefix.
std::string escapedKey(std::string_view key) {
    return key.starts_with("$") ? "$" + std::string(key) : std::string(key);
}

}  // namespace

NSKeyedArchiver::NSKeyedArchiver() {
    // Index 0 stands for nil. It is not entered in strings_, so a real string "$null" gets an
    // index of its own and reads back as text.
    objects_.push_back(Value("$null"));
    stack_.emplace_back();
}

std::optional<Data> NSKeyedArchiver::archivedDataWithRootObject(const Value& rootObject) {
    NSKeyedArchiver archiver;
    archiver.encodeObject(rootObject, NSKeyedArchiveRootObjectKey);
    return archiver.encodedData();
}

std::optional<Data> NSKeyedArchiver::archivedDataWithRootObject(
    const std::shared_ptr<const NSCoding>& rootObject) {
    NSKeyedArchiver archiver;
    archiver.encodeObject(rootObject, NSKeyedArchiveRootObjectKey);
    return archiver.encodedData();
}

// The 256th nested level passes, the 257th sets failed_, which is never reset, so later containers
// stop here too. depth_ is raised even on failure, which is why callers also call leave() when
// this returns false.
bool NSKeyedArchiver::enter() {
    if (++depth_ > kMaxDepth) failed_ = true;
    return !failed_;
}

// Callers keep the index, not a reference to the slot: encoding children appends to objects_ and
// may move its elements.
uint64_t NSKeyedArchiver::reserve() {
    objects_.push_back(Value());
    return objects_.size() - 1;
}

void NSKeyedArchiver::put(std::string_view key, Value value) {
    if (finished_) return;
    stack_.back().set(escapedKey(key), std::move(value));
}

// The first call for a name fixes its superclass chain; later calls with that name get the same
// index whatever chain they pass.
uint64_t NSKeyedArchiver::addClass(const std::string& name,
                                   const std::vector<std::string>& superclasses) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    Value::Array chain{Value(name)};
    for (const std::string& s : superclasses) chain.push_back(Value(s));
    Value::Dictionary d;
    d.set("$classes", Value(std::move(chain)));
    d.set("$classname", name);
    objects_.push_back(Value(std::move(d)));
    classes_.emplace(name, objects_.size() - 1);
    return objects_.size() - 1;
}

// Strings share one slot through strings_, dictionary keys included; other scalars do not, so [7,
// 7] takes two slots for its numbers. In a fresh archiver {"a": 1} gives the dictionary index 1,
// the key 2, the number 3 and the class 4.
uint64_t NSKeyedArchiver::add(const Value& value) {
    switch (value.type()) {
        case Value::Type::String: {
            auto it = strings_.find(value.asString());
            if (it != strings_.end()) return it->second;
            objects_.push_back(value);
            strings_.emplace(value.asString(), objects_.size() - 1);
            return objects_.size() - 1;
        }
        case Value::Type::Bool:
        case Value::Type::Integer:
        case Value::Type::Real:
        case Value::Type::Data:
            objects_.push_back(value);
            return objects_.size() - 1;
        case Value::Type::Null: {
            Value::Dictionary d;
            d.set("$class", uid(addClass("NSNull", {"NSObject"})));
            objects_.push_back(Value(std::move(d)));
            return objects_.size() - 1;
        }
        case Value::Type::Date: {
            Value::Dictionary d;
            d.set("NS.time", Value(value.dateValue() - BinaryPropertyList::kEpochOffset));
            d.set("$class", uid(addClass("NSDate", {"NSObject"})));
            objects_.push_back(Value(std::move(d)));
            return objects_.size() - 1;
        }
        case Value::Type::Array:
        case Value::Type::Dictionary:
            break;
    }
    const uint64_t self = reserve();
    if (!enter()) {
        leave();
        return 0;
    }
    Value::Dictionary d;
    if (value.isArray()) {
        Value::Array refs;
        refs.reserve(value.size());
        for (const Value& item : value.asArray()) refs.push_back(uid(add(item)));
        d.set("NS.objects", Value(std::move(refs)));
        d.set("$class", uid(addClass("NSMutableArray", {"NSArray", "NSObject"})));
    } else {
        Value::Array keys, refs;
        keys.reserve(value.size());
        refs.reserve(value.size());
        // Both loops walk the same unchanged dictionary, so keys[i] and refs[i] belong together.
        for (const auto& [key, item] : value.asDictionary()) keys.push_back(uid(add(Value(key))));
        for (const auto& [key, item] : value.asDictionary()) refs.push_back(uid(add(item)));
        d.set("NS.keys", Value(std::move(keys)));
        d.set("NS.objects", Value(std::move(refs)));
        d.set("$class", uid(addClass("NSMutableDictionary", {"NSDictionary", "NSObject"})));
    }
    leave();
    objects_[self] = Value(std::move(d));
    return self;
}

uint64_t NSKeyedArchiver::addObject(const std::shared_ptr<const NSCoding>& object) {
    if (!object) return 0;
    auto it = written_.find(object.get());
    if (it != written_.end()) return it->second;
    const uint64_t self = reserve();
    // Must come before encodeWithCoder, or a cycle would encode this object again until the depth
    // limit.
    written_.emplace(object.get(), self);
    keepAlive_.push_back(object);
    if (!enter()) {
        leave();
        return 0;
    }
    // The new dictionary receives what the object encodes. It is popped before the caller's put
    // runs, so the reference to this object lands in its parent.
    stack_.emplace_back();
    object->encodeWithCoder(*this);
    Value::Dictionary d = std::move(stack_.back());
    stack_.pop_back();
    d.set("$class",
          uid(addClass(object->classForKeyedArchiver(), object->superclassesForKeyedArchiver())));
    leave();
    objects_[self] = Value(std::move(d));
    return self;
}

uint64_t NSKeyedArchiver::addObjectArray(const ObjectArray& objects) {
    const uint64_t self = reserve();
    if (!enter()) {
        leave();
        return 0;
    }
    Value::Array refs;
    // Leaving out empty entries shifts later ones down: [a, empty, b] is written with two
    // references. The unarchiver treats UID 0 inside a collection as damage.
    for (const auto& object : objects)
        if (object) refs.push_back(uid(addObject(object)));
    Value::Dictionary d;
    d.set("NS.objects", Value(std::move(refs)));
    d.set("$class", uid(addClass("NSMutableArray", {"NSArray", "NSObject"})));
    leave();
    objects_[self] = Value(std::move(d));
    return self;
}

uint64_t NSKeyedArchiver::addObjectDictionary(const ObjectDictionary& objects) {
    const uint64_t self = reserve();
    if (!enter()) {
        leave();
        return 0;
    }
    Value::Array keys, refs;
    for (const auto& [key, object] : objects) {
        // Skipped before the key is added, so that both lists keep equal length, as the unarchiver
        // demands.
        if (!object) continue;
        keys.push_back(uid(add(Value(key))));
        refs.push_back(uid(addObject(object)));
    }
    Value::Dictionary d;
    d.set("NS.keys", Value(std::move(keys)));
    d.set("NS.objects", Value(std::move(refs)));
    d.set("$class", uid(addClass("NSMutableDictionary", {"NSDictionary", "NSObject"})));
    leave();
    objects_[self] = Value(std::move(d));
    return self;
}

void NSKeyedArchiver::encodeObject(const Value& object, std::string_view key) {
    // Checked here as well as in put, because add would otherwise append to objects_ after it was
    // moved into the archive.
    if (finished_) return;
    put(key, uid(add(object)));
}

void NSKeyedArchiver::encodeObject(const std::shared_ptr<const NSCoding>& object,
                                   std::string_view key) {
    if (finished_) return;
    put(key, uid(addObject(object)));
}

void NSKeyedArchiver::encodeObjectArray(const ObjectArray& objects, std::string_view key) {
    if (finished_) return;
    put(key, uid(addObjectArray(objects)));
}

void NSKeyedArchiver::encodeObjectDictionary(const ObjectDictionary& objects,
                                             std::string_view key) {
    if (finished_) return;
    put(key, uid(addObjectDictionary(objects)));
}

void NSKeyedArchiver::encodeBool(bool value, std::string_view key) { put(key, Value(value)); }
void NSKeyedArchiver::encodeInt32(int32_t value, std::string_view key) { put(key, Value(value)); }
void NSKeyedArchiver::encodeInt64(int64_t value, std::string_view key) { put(key, Value(value)); }
void NSKeyedArchiver::encodeDouble(double value, std::string_view key) { put(key, Value(value)); }

void NSKeyedArchiver::finishEncoding() {
    if (finished_) return;
    finished_ = true;
    keepAlive_.clear();
    written_.clear();
    // More than one dictionary on stack_ means that an object called this from its own
    // encodeWithCoder. Its graph is incomplete, so data_ stays empty.
    if (failed_ || stack_.size() != 1) return;
    Value::Dictionary root;
    root.set("$version", Value(kVersion));
    root.set("$archiver", "NSKeyedArchiver");
    root.set("$top", Value(std::move(stack_.front())));
    root.set("$objects", Value(std::move(objects_)));
    BinaryPropertyList::Limits limits;
    limits.maxDepth = NSPropertyListSerialization::kMaxDepth;
    data_ = BinaryPropertyList::write(Value(std::move(root)), true, limits);
}

// Can be called repeatedly: finished_ turns later finishEncoding calls into no-ops and the same
// result is returned.
std::optional<Data> NSKeyedArchiver::encodedData() {
    finishEncoding();
    return data_;
}
