#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/foundation/Data.h"
#include "sdk/push/PXTlvInputStream.h"
#include "sdk/push/PXTlvOutputStream.h"
#include "sdk/push/PXTlvPropertyInfo.h"
#include "sdk/push/PXTlvValue.h"

// How a record's declared fields reach its members (see PXTlvObject.h for the
// declarations themselves). A field binds one declaration name to one member; the
// member's C++ type gives the field's type code and how its value is written, read
// back and shown.

class PXTlvObject;

// Whether the record's own class is the type itself, not a class derived from it.
bool PXTlvIsExactly(const PXTlvObject* record, const std::type_info& type);

// One declared field: its declaration and the member it is bound to.
class PXTlvField {
public:
    explicit PXTlvField(std::string declaration) : declaration_(std::move(declaration)) {}
    virtual ~PXTlvField() = default;

    const std::string& declaration() const { return declaration_; }
    virtual std::string typeCode() const = 0;

    // Scalar members.
    virtual PXTlvNumber number(const PXTlvObject&) const { return PXTlvNumber(); }
    virtual void setNumber(PXTlvObject&, const PXTlvNumber&) const {}
    // Reads the scalar field at the tag, when it is there, and stores it.
    virtual void unpackNumber(PXTlvObject& record, PXTlvInputStream& stream, int32_t tag,
                              bool required) const = 0;
    // For an integer member: stores an integer read for it, as unpackNumber stores one,
    // through a plain function, so that a record's reader reads the number in its own
    // loop and makes one small call to store it. Null for any other member.
    using IntegerStore = void (*)(const PXTlvField& field, PXTlvObject& record, int64_t integer);
    IntegerStore integerStore() const { return integerStore_; }
    // For a text member read as a text (no container description): stores a text read
    // for it, as unpack stores one, in the same way. Null for any other member.
    using TextStore = void (*)(const PXTlvField& field, PXTlvObject& record, std::string_view text);
    TextStore textStore() const { return textStore_; }
    // Object members: writes the field unless it holds no value, which fails when
    // required ("0", as writeAnything:tag:required: says of no value).
    virtual void pack(const PXTlvObject&, PXTlvOutputStream&, int32_t /*tag*/,
                      bool /*required*/) const {}
    // Stores a value read for the field; false when it does not fit the member.
    virtual bool setValue(PXTlvObject&, PXTlvValue&&) const { return false; }
    // Reads the field as its table entry describes it (info.readAs) and stores what
    // arrived; false when that does not fit the member.
    virtual bool unpack(PXTlvObject& record, PXTlvInputStream& stream,
                        const PXTlvPropertyInfo& info) const {
        auto value = stream.readAnything(static_cast<int32_t>(info.tag), info.flag, info.readAs);
        return !value || setValue(record, std::move(*value));
    }
    // The member as a value, for dumps; none when it holds no value.
    virtual std::optional<PXTlvValue> value(const PXTlvObject&) const { return std::nullopt; }

protected:
    IntegerStore integerStore_ = nullptr;
    TextStore textStore_ = nullptr;

private:
    std::string declaration_;
};

using PXTlvFieldList = std::vector<std::shared_ptr<const PXTlvField>>;

// A text field: "" by default (declared with {std::in_place}, which makes the empty
// text without measuring a literal), none (left out of the encoding) when reset.
using PXTlvString = std::optional<std::string>;

// A list of records of one class, absent until set.
template <class Record>
using PXTlvRecordList = std::optional<std::vector<std::shared_ptr<Record>>>;

// How a member's value meets the codec. Each kind says its type code, whether a
// value is absent, how it is written at a tag, and how it is made from a value read.
template <class T>
struct PXTlvTraits;

// A kind the value holds as it is: a string, bytes, a number, a list or a map.
template <class T>
struct PXTlvHeldTraits {
    static bool absent(const T&) { return false; }
    static std::optional<PXTlvValue> toValue(const T& v) { return PXTlvValue(v); }
    static bool fromValue(PXTlvValue&& value, T& out) {
        T* held = value.getIf<T>();
        if (!held) return false;
        out = std::move(*held);
        return true;
    }
};

template <>
struct PXTlvTraits<std::string> : PXTlvHeldTraits<std::string> {
    static std::string typeCode() { return "@\"NSString\""; }
    static void write(PXTlvOutputStream& stream, const std::string& v, int32_t tag) {
        stream.writeString(v, tag);
    }
};

template <>
struct PXTlvTraits<Data> : PXTlvHeldTraits<Data> {
    static std::string typeCode() { return "@\"NSData\""; }
    static void write(PXTlvOutputStream& stream, const Data& v, int32_t tag) {
        stream.writeData(v, tag);
    }
};

template <>
struct PXTlvTraits<PXTlvNumber> : PXTlvHeldTraits<PXTlvNumber> {
    static std::string typeCode() { return "@\"NSNumber\""; }
    static void write(PXTlvOutputStream& stream, const PXTlvNumber& v, int32_t tag) {
        stream.writeNumber(v, tag);
    }
};

template <>
struct PXTlvTraits<PXTlvList> : PXTlvHeldTraits<PXTlvList> {
    static std::string typeCode() { return "@\"NSArray\""; }
    static void write(PXTlvOutputStream& stream, const PXTlvList& v, int32_t tag) {
        stream.writeArray(v, tag);
    }
};

template <>
struct PXTlvTraits<PXTlvMap> : PXTlvHeldTraits<PXTlvMap> {
    static std::string typeCode() { return "@\"NSDictionary\""; }
    static void write(PXTlvOutputStream& stream, const PXTlvMap& v, int32_t tag) {
        stream.writeDictionary(v, tag);
    }
};

// Any value: written by its kind.
template <>
struct PXTlvTraits<PXTlvValue> {
    static std::string typeCode() { return "@"; }
    static bool absent(const PXTlvValue&) { return false; }
    static void write(PXTlvOutputStream& stream, const PXTlvValue& v, int32_t tag) {
        stream.writeAnything(&v, tag, true);
    }
    static std::optional<PXTlvValue> toValue(const PXTlvValue& v) { return v; }
    static bool fromValue(PXTlvValue&& value, PXTlvValue& out) {
        out = std::move(value);
        return true;
    }
};

template <class Record>
struct PXTlvTraits<std::shared_ptr<Record>> {
    static_assert(std::is_base_of_v<PXTlvObject, Record>, "a shared_ptr field holds a record");
    static std::string typeCode() { return std::string("@\"") + Record::kClassName + "\""; }
    static bool absent(const std::shared_ptr<Record>& v) { return !v; }
    static void write(PXTlvOutputStream& stream, const std::shared_ptr<Record>& v, int32_t tag) {
        stream.writeObject(*v, tag);
    }
    static std::optional<PXTlvValue> toValue(const std::shared_ptr<Record>& v) {
        if (!v) return std::nullopt;
        return PXTlvValue(std::shared_ptr<PXTlvObject>(v));
    }
    static bool fromValue(PXTlvValue&& value, std::shared_ptr<Record>& out) {
        auto* record = value.asRecord();
        return record && take(std::move(*record), out);
    }
    // Moves the record into out when it is one of Record (no count is touched).
    static bool take(std::shared_ptr<PXTlvObject>&& record, std::shared_ptr<Record>& out) {
        if (!record) return false;
        // A record of exactly the class, as the reader makes them, needs no search of
        // the class tree.
        auto* typed = PXTlvIsExactly(record.get(), typeid(Record))
                          ? static_cast<Record*>(record.get())
                          : dynamic_cast<Record*>(record.get());
        if (!typed) return false;
        out = std::shared_ptr<Record>(std::move(record), typed);
        return true;
    }
};

template <class T>
struct PXTlvTraits<std::optional<T>> {
    static std::string typeCode() { return PXTlvTraits<T>::typeCode(); }
    static bool absent(const std::optional<T>& v) { return !v || PXTlvTraits<T>::absent(*v); }
    static void write(PXTlvOutputStream& stream, const std::optional<T>& v, int32_t tag) {
        PXTlvTraits<T>::write(stream, *v, tag);
    }
    static std::optional<PXTlvValue> toValue(const std::optional<T>& v) {
        return v ? PXTlvTraits<T>::toValue(*v) : std::nullopt;
    }
    static bool fromValue(PXTlvValue&& value, std::optional<T>& out) {
        T converted{};
        if (!PXTlvTraits<T>::fromValue(std::move(value), converted)) return false;
        out = std::move(converted);
        return true;
    }
};

// Writes one element or map side; an absent one fails as writeAnything does.
template <class T>
void PXTlvWriteElement(PXTlvOutputStream& stream, const T& v, int32_t tag) {
    if (PXTlvTraits<T>::absent(v))
        stream.writeAnything(nullptr, tag, true);
    else
        PXTlvTraits<T>::write(stream, v, tag);
}

template <class E>
struct PXTlvTraits<std::vector<E>> {
    static std::string typeCode() { return "@\"NSArray\""; }
    static bool absent(const std::vector<E>&) { return false; }
    static void write(PXTlvOutputStream& stream, const std::vector<E>& v, int32_t tag) {
        stream.writeListHead(v.size(), tag);
        for (const E& element : v) PXTlvWriteElement(stream, element, 0);
    }
    static std::optional<PXTlvValue> toValue(const std::vector<E>& v) {
        PXTlvList list;
        for (const E& element : v)
            if (auto value = PXTlvTraits<E>::toValue(element)) list.push_back(std::move(*value));
        return PXTlvValue(std::move(list));
    }
    static bool fromValue(PXTlvValue&& value, std::vector<E>& out) {
        PXTlvList* list = value.asList();
        if (!list) return false;
        std::vector<E> converted;
        converted.reserve(list->size());
        for (PXTlvValue& element : *list) {
            converted.emplace_back();
            if (!PXTlvTraits<E>::fromValue(std::move(element), converted.back())) return false;
        }
        out = std::move(converted);
        return true;
    }
};

template <class K, class V>
struct PXTlvTraits<std::map<K, V>> {
    static std::string typeCode() { return "@\"NSDictionary\""; }
    static bool absent(const std::map<K, V>&) { return false; }
    // In the map's own key order.
    static void write(PXTlvOutputStream& stream, const std::map<K, V>& v, int32_t tag) {
        stream.writeTag(tag, PXTlvType::Map);
        stream.writeInt(static_cast<int64_t>(v.size()), 0);
        for (const auto& [key, value] : v) {
            PXTlvWriteElement(stream, key, 0);
            PXTlvWriteElement(stream, value, 1);
        }
    }
    static std::optional<PXTlvValue> toValue(const std::map<K, V>& v) {
        PXTlvMap map;
        for (const auto& [key, value] : v) {
            auto k = PXTlvTraits<K>::toValue(key);
            auto x = PXTlvTraits<V>::toValue(value);
            if (k && x) map.insertOrAssign(std::move(*k), std::move(*x));
        }
        return PXTlvValue(std::move(map));
    }
    static bool fromValue(PXTlvValue&& value, std::map<K, V>& out) {
        const PXTlvMap* map = value.asMap();
        if (!map) return false;
        std::map<K, V> converted;
        for (const auto& [key, item] : *map) {
            K k{};
            V x{};
            if (!PXTlvTraits<K>::fromValue(PXTlvValue(key), k) ||
                !PXTlvTraits<V>::fromValue(PXTlvValue(item), x))
                return false;
            converted.insert_or_assign(std::move(k), std::move(x));
        }
        out = std::move(converted);
        return true;
    }
};

template <class T>
struct PXTlvIsRecordPointer : std::false_type {};
template <class Record>
struct PXTlvIsRecordPointer<std::shared_ptr<Record>> : std::true_type {};
template <class T>
struct PXTlvIsRecordList : std::false_type {};
template <class Record>
struct PXTlvIsRecordList<PXTlvRecordList<Record>> : std::true_type {};

// The record class of a list's elements when the description is a list of one, else null.
inline const PXTlvClass* recordElementClass(const PXTlvDescription& description) {
    const auto* pair = std::get_if<std::shared_ptr<const PXTlvPair>>(&description);
    if (!pair || !*pair || !(*pair)->isList()) return nullptr;
    const auto* cls = std::get_if<const PXTlvClass*>(&(*pair)->value());
    return cls && *cls && (*cls)->kind() == PXTlvClass::Kind::Record ? *cls : nullptr;
}

// The type code of a scalar member.
template <class T>
constexpr char PXTlvScalarCode() {
    if constexpr (std::is_same_v<T, bool>)
        return 'B';
    else if constexpr (std::is_same_v<T, float>)
        return 'f';
    else if constexpr (std::is_same_v<T, double>)
        return 'd';
    else if constexpr (std::is_floating_point_v<T>)
        return 'D';  // long double: refused
    else if constexpr (std::is_signed_v<T>)
        return "?cs?i???q"[sizeof(T)];
    else
        return "?CS?I???Q"[sizeof(T)];
}

template <class Record, class T>
class PXTlvMemberField final : public PXTlvField {
public:
    PXTlvMemberField(std::string declaration, T Record::*member)
        : PXTlvField(std::move(declaration)), member_(member) {
        if constexpr (std::is_integral_v<T>) integerStore_ = &storeInteger;
        if constexpr (std::is_same_v<T, PXTlvString>) textStore_ = &storeText;
    }

    std::string typeCode() const override {
        if constexpr (std::is_arithmetic_v<T>)
            return std::string(1, PXTlvScalarCode<T>());
        else
            return PXTlvTraits<T>::typeCode();
    }

    PXTlvNumber number(const PXTlvObject& record) const override {
        if constexpr (std::is_same_v<T, bool>)
            return PXTlvNumber::numberWithBool(get(record));
        else if constexpr (std::is_same_v<T, float>)
            return PXTlvNumber::numberWithFloat(get(record));
        else if constexpr (std::is_floating_point_v<T>)
            return PXTlvNumber::numberWithDouble(static_cast<double>(get(record)));
        else if constexpr (std::is_integral_v<T>)
            return PXTlvNumber::numberWithLongLong(static_cast<int64_t>(get(record)));
        else
            return PXTlvNumber();
    }

    // A number stored into a scalar takes the member's width, as a C conversion
    // would; a floating value goes to an integer toward zero, saturated. A float goes
    // into a float member bit for bit.
    void setNumber(PXTlvObject& record, const PXTlvNumber& n) const override {
        if constexpr (std::is_same_v<T, bool>)
            set(record, n.isFloatingPoint() ? n.doubleValue() != 0 : n.longLongValue() != 0);
        else if constexpr (std::is_same_v<T, float>)
            set(record, n.floatValue());
        else if constexpr (std::is_floating_point_v<T>)
            set(record,
                static_cast<T>(n.isFloatingPoint() ? n.doubleValue()
                                                   : static_cast<double>(n.longLongValue())));
        else if constexpr (std::is_integral_v<T>)
            set(record, static_cast<T>(n.longLongValue()));
    }

    // Compiled for the member's type: no number is kept and no virtual call made between
    // the read and the store.
    void unpackNumber(PXTlvObject& record, PXTlvInputStream& stream, int32_t tag,
                      bool required) const override {
        if constexpr (std::is_integral_v<T>) {
            // An integer sent for an integer member is stored as setNumber would store its
            // number, without making one.
            int64_t integer = 0;
            std::optional<PXTlvNumber> other;
            switch (stream.readIntegerNumber(tag, required, integer, other)) {
                case PXTlvInputStream::NumberRead::Absent:
                    return;
                case PXTlvInputStream::NumberRead::Integer:
                    storeInteger(*this, record, integer);
                    return;
                case PXTlvInputStream::NumberRead::Other:
                    setNumber(record, *other);
                    return;
            }
        } else {
            if (auto number = stream.readNumber(tag, required)) setNumber(record, *number);
        }
    }

    void pack(const PXTlvObject& record, PXTlvOutputStream& stream, int32_t tag,
              bool required) const override {
        if constexpr (!std::is_arithmetic_v<T>) {
            const T& v = get(record);
            if (PXTlvTraits<T>::absent(v)) {
                if (required) stream.writeAnything(nullptr, tag, true);
                return;
            }
            PXTlvTraits<T>::write(stream, v, tag);
        }
    }

    bool setValue(PXTlvObject& record, PXTlvValue&& value) const override {
        if constexpr (std::is_arithmetic_v<T>) {
            return false;
        } else {
            T converted{};
            if (!PXTlvTraits<T>::fromValue(std::move(value), converted)) return false;
            static_cast<Record&>(record).*member_ = std::move(converted);
            return true;
        }
    }

    // Texts and nested records read as their own class go straight into the member;
    // the bytes and outcomes are those of reading a value and storing it.
    bool unpack(PXTlvObject& record, PXTlvInputStream& stream,
                const PXTlvPropertyInfo& info) const override {
        const auto tag = static_cast<int32_t>(info.tag);
        if constexpr (std::is_same_v<T, PXTlvString>) {
            if (!info.ext) {
                if (auto text = stream.readStringView(tag, info.flag))
                    storeText(*this, record, *text);
                return true;
            }
        } else if constexpr (PXTlvIsRecordPointer<T>::value) {
            const auto* cls = std::get_if<const PXTlvClass*>(&info.readAs);
            if (cls && *cls) {
                auto read = stream.readObject(tag, info.flag, *cls);
                return !read ||
                       PXTlvTraits<T>::take(std::move(read), static_cast<Record&>(record).*member_);
            }
        } else if constexpr (PXTlvIsRecordList<T>::value) {
            if (const PXTlvClass* cls = recordElementClass(info.readAs)) {
                // Each record goes into the member's list as it is read, without a list of
                // records in between; one not of the element class fails once all are read,
                // as a list read whole and then stored would.
                typename T::value_type records;
                bool fits = true;
                const bool present = stream.readRecordsInto(
                    tag, info.flag, cls, [&](size_t room) { records.reserve(room); },
                    [&](std::shared_ptr<PXTlvObject>&& element) {
                        if (fits && !PXTlvTraits<typename T::value_type::value_type>::take(
                                        std::move(element), records.emplace_back()))
                            fits = false;
                    });
                if (!present) return true;
                if (!fits) return false;
                static_cast<Record&>(record).*member_ = std::move(records);
                return true;
            }
        }
        return PXTlvField::unpack(record, stream, info);
    }

    std::optional<PXTlvValue> value(const PXTlvObject& record) const override {
        if constexpr (std::is_arithmetic_v<T>)
            return PXTlvValue(number(record));
        else
            return PXTlvTraits<T>::toValue(get(record));
    }

private:
    // An integer stored into an integer member, as setNumber would store its number.
    static void storeInteger(const PXTlvField& field, PXTlvObject& record, int64_t integer) {
        if constexpr (std::is_integral_v<T>) {
            const auto& self = static_cast<const PXTlvMemberField&>(field);
            if constexpr (std::is_same_v<T, bool>)
                self.set(record, integer != 0);
            else
                self.set(record, static_cast<T>(integer));
        }
    }
    // A text read for a text member, copied straight from the bytes into it, without a
    // text in between.
    static void storeText(const PXTlvField& field, PXTlvObject& record, std::string_view text) {
        if constexpr (std::is_same_v<T, PXTlvString>) {
            T& member =
                static_cast<Record&>(record).*(static_cast<const PXTlvMemberField&>(field).member_);
            // A text is made at its size in place (a new record's members hold no room of
            // their own); only room a member already took elsewhere is written over.
            const size_t inPlace = std::string().capacity();
            if (member && member->capacity() > inPlace && text.size() <= member->capacity())
                member->assign(text);
            else
                member.emplace(text);
        }
    }
    const T& get(const PXTlvObject& record) const {
        return static_cast<const Record&>(record).*member_;
    }
    void set(PXTlvObject& record, T v) const {
        static_cast<Record&>(record).*member_ = std::move(v);
    }
    T Record::*member_;
};

// Binds a declaration to a member: tlvField("tlvv2_p_0_r_accessId", &PXAppInfo::tlv_accessId).
template <class Record, class T>
std::shared_ptr<const PXTlvField> tlvField(std::string declaration, T Record::*member) {
    return std::make_shared<const PXTlvMemberField<Record, T>>(std::move(declaration), member);
}
