/*
 * Converts between objects, Value dictionaries and JSON text. On the way out, an object's property
 * table is read into a dictionary, which is filtered and then serialized. On the way in,
 * initObject walks a dictionary and writes its entries through the setters of the same table,
 * creating nested objects with factories from a process-wide registry guarded by a mutex. A nested
 * class has to be registered before an object holding it is filled; until then its member receives
 * the raw dictionary, which a shared_ptr setter built by QVJsonProperty::field ignores.
 */
#include "app/QVJsonKit.h"

#include <map>
#include <mutex>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSRegularExpression.h"
#include "platform/foundation/NSString.h"

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, QVJsonKit::Factory, std::less<>> factories;
};

Registry& registry() {
    // Built on first use, so other files can register classes during static initialization; never
    // destroyed, so lookups still work while the process exits.
    static Registry* r = new Registry();  // lives for the process
    return *r;
}

bool isSkippedName(std::string_view name) {
    return name == "hash" || name == "debugDescription" || name == "description" ||
           name == "superclass";
}

const QVJsonProperty* propertyNamed(const QVJsonBaseProtocol& object, std::string_view name) {
    for (const QVJsonProperty& property : object.jsonProperties())
        if (property.name == name) return &property;
    return nullptr;
}

}  // namespace

bool QVJsonKit::isValidJsonObjectValue(const Value& value) {
    return value.isString() || value.isNumber() || value.isNull();
}

Value QVJsonKit::filterJsonArray(const Value& array) {
    Value::Array out;
    for (const Value& element : array.asArray()) {
        // Containers are tested first because isValidJsonObjectValue refuses them. With a date d,
        // [1, [d, "a"], d] becomes [1, ["a"]], and a nested array that loses all its elements
        // stays as an empty array.
        if (element.isArray())
            out.push_back(filterJsonArray(element));
        else if (element.isDictionary())
            out.push_back(filterJsonDic(element));
        else if (isValidJsonObjectValue(element))
            out.push_back(element);
    }
    return Value(std::move(out));
}

Value QVJsonKit::filterJsonDic(const Value& dictionary) {
    Value::Dictionary out;
    for (const auto& [key, value] : dictionary.asDictionary()) {
        if (value.isArray())
            out.set(key, filterJsonArray(value));
        else if (value.isDictionary())
            out.set(key, filterJsonDic(value));
        else if (isValidJsonObjectValue(value))
            out.set(key, value);
    }
    return Value(std::move(out));
}

std::optional<std::string> QVJsonKit::dictionaryToJsonString(const Value& dictionary) {
    if (!dictionary.isDictionary()) return std::nullopt;
    // Filtering comes before writing, so an unsupported value costs only its own key and not the
    // whole text.
    auto data = NSJSONSerialization::dataWithJSONObject(filterJsonDic(dictionary));
    if (!data || data->empty()) return std::nullopt;
    return data->toString();
}

std::optional<Value> QVJsonKit::jsonStringToDictionary(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return NSJSONSerialization::JSONObjectWithData(
        text, NSJSONSerialization::NSJSONReadingMutableContainers);
}

void QVJsonKit::registerClass(std::string name, Factory factory) {
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    r.factories[std::move(name)] = std::move(factory);
}

namespace {

// Objects that refer to each other in a ring would nest without end: deeper than this, a nested
// object is left out.
constexpr size_t kMaxNesting = 64;

// depth is 0 for the outermost object. An object at depth 64 still writes its plain values but
// drops its nested objects, so an object whose one link points to itself gives 65 nested
// dictionaries.
Value propertyDictionary(const QVJsonBaseProtocol& object, size_t depth) {
    Value::Dictionary out;
    for (const QVJsonProperty& property : object.jsonProperties()) {
        if (isSkippedName(property.name)) continue;
        // The getter returns its own copy, so the plain value can be moved out below. A nil
        // property holds std::monostate, matches neither branch and leaves no key.
        QVJsonPropertyValue value = property.get(object);
        if (auto* plain = std::get_if<Value>(&value))
            out.set(property.name, std::move(*plain));
        else if (auto* nested = std::get_if<std::shared_ptr<QVJsonBaseProtocol>>(&value))
            if (depth < kMaxNesting)
                out.set(property.name, propertyDictionary(**nested, depth + 1));
    }
    return Value(std::move(out));
}

}  // namespace

Value QVJsonKit::getPropertyDictionary(const QVJsonBaseProtocol& object) {
    return propertyDictionary(object, 0);
}

QVJsonKit::Factory QVJsonKit::getPropertyClass(const QVJsonProperty& property) {
    if (property.attributes.empty()) return nullptr;
    // An at sign, a double quote and a run of word characters: the class name after T@".
    static const auto pattern = NSRegularExpression::regularExpressionWithPattern(
        "@\\\"\\w+", NSRegularExpression::NSRegularExpressionCaseInsensitive);
    auto matches = pattern->matchesInString(property.attributes);
    if (matches.empty()) return nullptr;
    // The match covers the at sign, the quote and the name. In T@"User" it starts at 1 with length
    // 6, so the name starts at 3 with length 4. Number types such as Ti have no match and returned
    // above.
    const NSRange last = matches.back().range;
    if (last.length < 2) return nullptr;
    const std::string className = NSString::substringWithRange(
        property.attributes, NSRange{last.location + 2, last.length - 2});
    // The factory is copied out under the lock and called by initObject after the lock is
    // released, so a factory may itself call registerClass without deadlocking on this
    // non-recursive mutex.
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    auto it = r.factories.find(className);
    return it == r.factories.end() ? nullptr : it->second;
}

void QVJsonKit::initObject(QVJsonBaseProtocol& object, const Value& dictionary) {
    if (!dictionary.isDictionary() || dictionary.size() == 0) return;
    for (const auto& [key, value] : dictionary.asDictionary()) {
        const QVJsonProperty* property = propertyNamed(object, key);
        if (!property) continue;
        if (Factory make = getPropertyClass(*property)) {
            std::shared_ptr<QVJsonBaseProtocol> nested = make();
            if (!nested) continue;
            // The setter shares ownership of the new object, so filling it afterwards also fills
            // what the member points to. A null value therefore leaves an empty object here, not a
            // nil member.
            property->set(object, nested);
            initObject(*nested, value);
        } else {
            property->set(object, value);
        }
    }
}

std::optional<std::string> QVJsonKit::objectToJsonString(const QVJsonBaseProtocol& object) {
    // A Value member holding data or a date passes through getPropertyDictionary unchanged and is
    // dropped by the filter in dictionaryToJsonString.
    return dictionaryToJsonString(getPropertyDictionary(object));
}
