#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"

class QVJsonBaseProtocol;

// What a property of an object holds, as QVJsonKit reads and sets it: nothing (nil), a plain
// value, or a nested object that adopts QVJsonBaseProtocol.
using QVJsonPropertyValue =
    std::variant<std::monostate, Value, std::shared_ptr<QVJsonBaseProtocol>>;

// One property in a class's table: its name, the platform-style type attribute text (T@"User"
// for an object of class User, T@"NSString" for text, Ti, Tq, Td, TB for numbers), and how to
// read and set it. QVJsonProperty::field builds an entry from a member pointer.
struct QVJsonProperty {
    std::string name;
    std::string attributes;
    std::function<QVJsonPropertyValue(const QVJsonBaseProtocol&)> get;
    std::function<void(QVJsonBaseProtocol&, const QVJsonPropertyValue&)> set;

    // An entry for a member of T. Members may be std::string, std::optional<std::string>
    // (nullopt is nil), bool, int32_t, int64_t, double, Value (null is nil), or
    // std::shared_ptr<U> of a class U that adopts QVJsonBaseProtocol (className names U as
    // registered with QVJsonKit::registerClass). Plain values are converted to the member's
    // type when set ("12" sets an int32_t to 12); a nested object replaces the member.
    template <class T, class M>
    static QVJsonProperty field(std::string name, M T::*member, std::string className = {});
};

// A class whose objects QVJsonKit converts recursively: nested objects of such a class become
// nested dictionaries and back. The class lists the properties it declares itself, in order
// (those of its base classes are not visited), as a table that lives as long as the program.
class QVJsonBaseProtocol {
public:
    virtual ~QVJsonBaseProtocol() = default;
    virtual const std::vector<QVJsonProperty>& jsonProperties() const = 0;
};

// JSON conversion: filtering a dictionary down to what JSON can hold, text <-> dictionary, and
// object <-> dictionary through the property tables of QVJsonBaseProtocol classes.
// Class operations only; safe from any thread (registerClass takes a lock).
class QVJsonKit {
public:
    using Factory = std::function<std::shared_ptr<QVJsonBaseProtocol>()>;

    // Whether the value may stand in JSON as it is: text, a number or null. Arrays and
    // dictionaries answer false (the filters walk them); data and dates are no JSON.
    static bool isValidJsonObjectValue(const Value& value);
    // A copy of the array with nested arrays and dictionaries filtered, valid scalars kept and
    // every other element dropped; the remaining elements keep their order.
    static Value filterJsonArray(const Value& array);
    // A copy of the dictionary with the same rules applied to every value; keys whose value is
    // not valid are dropped.
    static Value filterJsonDic(const Value& dictionary);

    // The compact JSON text of the filtered dictionary; nullopt for something that is no
    // dictionary, or when the writer refuses it or yields no bytes.
    static std::optional<std::string> dictionaryToJsonString(const Value& dictionary);
    // The top-level array or object of the JSON text; nullopt for an empty text or text that
    // does not parse.
    static std::optional<Value> jsonStringToDictionary(std::string_view text);

    // Registers how to make a fresh object of a QVJsonBaseProtocol class named in property
    // attributes (T@"name"). Process-wide; a later registration replaces an earlier one.
    static void registerClass(std::string name, Factory factory);
    template <class T>
    static void registerClass(std::string name) {
        registerClass(std::move(name), [] { return std::make_shared<T>(); });
    }

    // The dictionary of the object's own properties in table order: the names "hash",
    // "debugDescription", "description" and "superclass" are skipped, nil values are skipped,
    // nested protocol objects become their own dictionaries.
    static Value getPropertyDictionary(const QVJsonBaseProtocol& object);
    // The factory of the class the property's attributes name (the last match of @"Name"),
    // when that class is registered; nullptr otherwise.
    static Factory getPropertyClass(const QVJsonProperty& property);
    // Fills the object from the dictionary: each key with a property of that name is set;
    // a property whose class adopts the protocol gets a fresh object filled recursively from
    // the value (left empty when the value is no dictionary); other keys are ignored. A
    // non-dictionary or empty dictionary does nothing.
    static void initObject(QVJsonBaseProtocol& object, const Value& dictionary);
    // dictionaryToJsonString of getPropertyDictionary.
    static std::optional<std::string> objectToJsonString(const QVJsonBaseProtocol& object);
    // A new T filled by initObject from jsonStringToDictionary of the text (left empty when
    // the text does not parse).
    template <class T>
    static std::shared_ptr<T> jsonStringToObject(std::string_view text) {
        auto object = std::make_shared<T>();
        if (auto dictionary = jsonStringToDictionary(text)) initObject(*object, *dictionary);
        return object;
    }
};

// Implementation of QVJsonProperty::field.
namespace qvjson_detail {

template <class M>
struct IsSharedPtr : std::false_type {};
template <class U>
struct IsSharedPtr<std::shared_ptr<U>> : std::true_type {
    using Element = U;
};

template <class M>
std::string attributesFor(const std::string& className) {
    if constexpr (std::is_same_v<M, bool>)
        return "TB";
    else if constexpr (std::is_same_v<M, int32_t>)
        return "Ti";
    else if constexpr (std::is_same_v<M, int64_t>)
        return "Tq";
    else if constexpr (std::is_same_v<M, double>)
        return "Td";
    else if constexpr (std::is_same_v<M, Value>)
        return "T@";
    else if constexpr (IsSharedPtr<M>::value)
        return "T@\"" + className + "\"";
    else
        return "T@\"NSString\"";
}

template <class M>
QVJsonPropertyValue read(const M& member) {
    if constexpr (IsSharedPtr<M>::value) {
        if (!member) return std::monostate{};
        return std::static_pointer_cast<QVJsonBaseProtocol>(member);
    } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
        if (!member) return std::monostate{};
        return Value(*member);
    } else if constexpr (std::is_same_v<M, Value>) {
        if (member.isNull()) return std::monostate{};
        return member;
    } else {
        return Value(member);
    }
}

template <class M>
void write(M& member, const QVJsonPropertyValue& value) {
    if constexpr (IsSharedPtr<M>::value) {
        using U = typename IsSharedPtr<M>::Element;
        if (std::holds_alternative<std::monostate>(value)) member.reset();
        if (auto* object = std::get_if<std::shared_ptr<QVJsonBaseProtocol>>(&value))
            if (auto typed = std::dynamic_pointer_cast<U>(*object)) member = std::move(typed);
    } else {
        const Value* plain = std::get_if<Value>(&value);
        if (!plain && !std::holds_alternative<std::monostate>(value)) return;  // an object
        const Value v = plain ? *plain : Value();
        if constexpr (std::is_same_v<M, bool>)
            member = v.boolValue();
        else if constexpr (std::is_same_v<M, int32_t>)
            member = v.intValue();
        else if constexpr (std::is_same_v<M, int64_t>)
            member = v.integerValue();
        else if constexpr (std::is_same_v<M, double>)
            member = v.doubleValue();
        else if constexpr (std::is_same_v<M, Value>)
            member = v;
        else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
            if (v.isNull())
                member.reset();
            else
                member = v.stringValue();
        } else
            member = v.stringValue();
    }
}

}  // namespace qvjson_detail

template <class T, class M>
QVJsonProperty QVJsonProperty::field(std::string name, M T::*member, std::string className) {
    static_assert(std::is_base_of_v<QVJsonBaseProtocol, T>);
    return QVJsonProperty{
        .name = std::move(name),
        .attributes = qvjson_detail::attributesFor<M>(className),
        .get = [member](const QVJsonBaseProtocol& object) -> QVJsonPropertyValue {
            return qvjson_detail::read(static_cast<const T&>(object).*member);
        },
        .set =
            [member](QVJsonBaseProtocol& object, const QVJsonPropertyValue& value) {
                qvjson_detail::write(static_cast<T&>(object).*member, value);
            },
    };
}
