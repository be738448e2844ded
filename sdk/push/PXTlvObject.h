#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/Data.h"
#include "sdk/push/PXTlvInputStream.h"
#include "sdk/push/PXTlvOutputStream.h"
#include "sdk/push/PXTlvPair.h"
#include "sdk/push/PXTlvPropertyInfo.h"
#include "sdk/push/PXTlvValue.h"

// Records: classes whose fields are Tlv fields, encoded and decoded by walking a
// field table built from their declarations, never by hand-written code.
//
// A record class derives from PXTlvRecord<itself>, keeps its fields as public
// members named "tlv_" and the field's name, and lists them once as declarations
// bound to those members:
//
//     class PXAppInfo : public PXTlvRecord<PXAppInfo> {
//     public:
//         static constexpr const char* kClassName = "PXAppInfo";
//         static constexpr const char* kTlvType = "TP_CLIENT_PROTOCOL.AppInfo";
//         static PXTlvFieldList tlvFields() {
//             return {tlvField("tlvv2_p_0_r_accessId", &PXAppInfo::tlv_accessId),
//                     tlvField("tlvv2_p_1_r_accessKey", &PXAppInfo::tlv_accessKey)};
//         }
//         uint32_t tlv_accessId = 0;
//         std::optional<std::string> tlv_accessKey = std::string();
//     };
//
// A declaration is "tlvv2_p_" tag "_" flag "_" name, with "__b0x9i_" and a container
// description after it for lists and maps ("tlvv2_p_1_o_list__b0x9i_VOPXTpPushMsg").
// Flag "r" is required; anything else optional. The type code comes from the
// member's C++ type:
//   int8_t c, uint8_t C, int16_t s, uint16_t S, int32_t i, uint32_t I, int64_t q,
//   uint64_t Q (refused), bool B, float f, double d;
//   std::optional<std::string> "NSString", std::optional<Data> "NSData",
//   std::optional<PXTlvNumber> "NSNumber", std::shared_ptr<Record> the record's class,
//   std::optional<std::vector<E>> "NSArray", std::optional<std::map<K, V>> "NSDictionary"
//   (E, K and V: std::string, Data, PXTlvNumber, PXTlvValue, std::shared_ptr<Record>,
//   std::vector, std::map, PXTlvList, PXTlvMap).
// A record's table is parsed once, on first use, and kept; a class whose
// declarations do not parse fails each time it is used.
//
// On the wire: fields go out in ascending tag order. Scalars are always written; an
// object field is left out when it holds no value (an empty optional, a null
// pointer) unless it is required, in which case the encoding fails. Decoding reads
// the fields in the same order; a missing optional field keeps its value, a missing
// required one fails.
//
// Failures raise NSException "TlvSerializableException" inside the codec; toData()
// and decode() are the boundary that catches them, logs them and answers nothing.

class PXTlvObject;

// One declared field: its declaration and the member it is bound to.
class PXTlvField {
public:
    explicit PXTlvField(const char* declaration) : declaration_(declaration) {}
    virtual ~PXTlvField() = default;

    const char* declaration() const { return declaration_; }
    virtual std::string typeCode() const = 0;

    // Scalar members.
    virtual PXTlvNumber number(const PXTlvObject&) const { return PXTlvNumber(); }
    virtual void setNumber(PXTlvObject&, const PXTlvNumber&) const {}
    // Object members: writes the field unless it holds no value, which fails when
    // required ("0", as writeAnything:tag:required: says of no value).
    virtual void pack(const PXTlvObject&, PXTlvOutputStream&, int32_t /*tag*/, bool /*required*/) const {}
    // Stores a value read for the field; false when it does not fit the member.
    virtual bool setValue(PXTlvObject&, PXTlvValue&&) const { return false; }
    // The member as a value, for dumps; none when it holds no value.
    virtual std::optional<PXTlvValue> value(const PXTlvObject&) const { return std::nullopt; }

private:
    const char* declaration_;
};

using PXTlvFieldList = std::vector<std::shared_ptr<const PXTlvField>>;

// The field table of the declarations: "[strs count] >= 5" for a declaration of
// fewer than five pieces, and the ext's own failures.
PXTlvPropertyTable PXTlvBuildPropertyTable(const PXTlvFieldList& fields);

// The abstract record.
class PXTlvObject {
public:
    virtual ~PXTlvObject() = default;

    virtual std::string_view className() const { return "PXTlvObject"; }
    // The protocol's type name of the record ("TP_CLIENT_PROTOCOL.TpRegisterReq");
    // none in the bases.
    virtual std::optional<std::string> tlvType() const { return std::nullopt; }

    // The record's encoding; none, logged, when it cannot be encoded.
    std::optional<Data> toData() const;
    // Fills the record from the encoding: false, logged, when it cannot be decoded
    // (fields read before the failure keep what they read).
    bool decode(const Data& data);

    // The record's own fields, without a head. Here they fail ("__objc_no").
    virtual void pack(PXTlvOutputStream& stream) const;
    virtual void unpack(PXTlvInputStream& stream);

    // A readable dump: "\r{\r", one "name: value\r" per field, "}\r", nested records
    // one level (four spaces) deeper.
    std::string description() const { return descriptionAtLevel(0); }
    virtual std::string descriptionAtLevel(int level) const;
};

// The reflective record: encodes and decodes by its field table.
class PXTlvObjectV2 : public PXTlvObject {
public:
    // The class's field table, built on first use.
    virtual const PXTlvPropertyTable& tlvPropsDescription() const = 0;
    virtual const PXTlvFieldList& tlvFieldList() const = 0;

    void pack(PXTlvOutputStream& stream) const override;
    void unpack(PXTlvInputStream& stream) override;
    std::string descriptionAtLevel(int level) const override;
};

// What every record class gets from being one.
template <class Derived>
class PXTlvRecord : public PXTlvObjectV2 {
public:
    // A new record with its defaults.
    static std::shared_ptr<Derived> object() { return std::make_shared<Derived>(); }
    // A record decoded from the data; nullptr for no or empty data, or data that does
    // not decode.
    static std::shared_ptr<Derived> fromData(const Data& data) {
        if (data.empty()) return nullptr;
        auto record = object();
        return record->decode(data) ? record : nullptr;
    }
    static std::shared_ptr<Derived> fromData(const std::optional<Data>& data) {
        return data ? fromData(*data) : nullptr;
    }
    // One shared record with the defaults, made on first use. Read-only.
    static const std::shared_ptr<const Derived>& tlvRefObject() {
        static const std::shared_ptr<const Derived> shared = object();
        return shared;
    }
    // Declaration name to type code, for every declared field.
    static std::map<std::string, std::string> tlvPropertiesWithEncodedTypes() {
        std::map<std::string, std::string> types;
        for (const auto& field : fieldList()) types.emplace(field->declaration(), field->typeCode());
        return types;
    }
    static const PXTlvPropertyTable& propertyTable() {
        // A declaration that does not parse throws out of the initialiser, which then
        // runs again on the next use: a class is never left with half a table.
        static const PXTlvPropertyTable table = PXTlvBuildPropertyTable(fieldList());
        return table;
    }

    std::string_view className() const override { return Derived::kClassName; }
    std::optional<std::string> tlvType() const override {
        if constexpr (requires { Derived::kTlvType; })
            return std::string(Derived::kTlvType);
        else
            return std::nullopt;
    }
    const PXTlvPropertyTable& tlvPropsDescription() const override { return propertyTable(); }
    const PXTlvFieldList& tlvFieldList() const override { return fieldList(); }

private:
    static const PXTlvFieldList& fieldList() {
        static const PXTlvFieldList fields = Derived::tlvFields();
        return fields;
    }
};

// A text field: "" by default, none (left out of the encoding) when reset.
using PXTlvString = std::optional<std::string>;

// A list of records of one class, absent until set.
template <class Record>
using PXTlvRecordList = std::optional<std::vector<std::shared_ptr<Record>>>;

// How a member's value meets the codec. Each kind says its type code, whether a
// value is absent, how it is written at a tag, and how it is made from a value read.
template <class T>
struct PXTlvTraits;

template <>
struct PXTlvTraits<std::string> {
    static std::string typeCode() { return "@\"NSString\""; }
    static bool absent(const std::string&) { return false; }
    static void write(PXTlvOutputStream& stream, const std::string& v, int32_t tag) { stream.writeString(v, tag); }
    static std::optional<PXTlvValue> toValue(const std::string& v) { return PXTlvValue(v); }
    static bool fromValue(PXTlvValue&& value, std::string& out) {
        if (std::string* text = value.asString()) return out = std::move(*text), true;
        return false;
    }
};

template <>
struct PXTlvTraits<Data> {
    static std::string typeCode() { return "@\"NSData\""; }
    static bool absent(const Data&) { return false; }
    static void write(PXTlvOutputStream& stream, const Data& v, int32_t tag) { stream.writeData(v, tag); }
    static std::optional<PXTlvValue> toValue(const Data& v) { return PXTlvValue(v); }
    static bool fromValue(PXTlvValue&& value, Data& out) {
        if (Data* bytes = value.asData()) return out = std::move(*bytes), true;
        return false;
    }
};

template <>
struct PXTlvTraits<PXTlvNumber> {
    static std::string typeCode() { return "@\"NSNumber\""; }
    static bool absent(const PXTlvNumber&) { return false; }
    static void write(PXTlvOutputStream& stream, const PXTlvNumber& v, int32_t tag) { stream.writeNumber(v, tag); }
    static std::optional<PXTlvValue> toValue(const PXTlvNumber& v) { return PXTlvValue(v); }
    static bool fromValue(PXTlvValue&& value, PXTlvNumber& out) {
        if (const PXTlvNumber* number = value.asNumber()) return out = *number, true;
        return false;
    }
};

template <>
struct PXTlvTraits<PXTlvValue> {
    static std::string typeCode() { return "@"; }
    static bool absent(const PXTlvValue&) { return false; }
    static void write(PXTlvOutputStream& stream, const PXTlvValue& v, int32_t tag) {
        stream.writeAnything(&v, tag, true);
    }
    static std::optional<PXTlvValue> toValue(const PXTlvValue& v) { return v; }
    static bool fromValue(PXTlvValue&& value, PXTlvValue& out) { return out = std::move(value), true; }
};

template <>
struct PXTlvTraits<PXTlvList> {
    static std::string typeCode() { return "@\"NSArray\""; }
    static bool absent(const PXTlvList&) { return false; }
    static void write(PXTlvOutputStream& stream, const PXTlvList& v, int32_t tag) { stream.writeArray(v, tag); }
    static std::optional<PXTlvValue> toValue(const PXTlvList& v) { return PXTlvValue(v); }
    static bool fromValue(PXTlvValue&& value, PXTlvList& out) {
        if (PXTlvList* list = value.asList()) return out = std::move(*list), true;
        return false;
    }
};

template <>
struct PXTlvTraits<PXTlvMap> {
    static std::string typeCode() { return "@\"NSDictionary\""; }
    static bool absent(const PXTlvMap&) { return false; }
    static void write(PXTlvOutputStream& stream, const PXTlvMap& v, int32_t tag) { stream.writeDictionary(v, tag); }
    static std::optional<PXTlvValue> toValue(const PXTlvMap& v) { return PXTlvValue(v); }
    static bool fromValue(PXTlvValue&& value, PXTlvMap& out) {
        if (PXTlvMap* map = value.asMap()) return out = std::move(*map), true;
        return false;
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
        if (!record) return false;
        auto typed = std::dynamic_pointer_cast<Record>(*record);
        if (!typed) return false;
        out = std::move(typed);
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
            if (!PXTlvTraits<K>::fromValue(PXTlvValue(key), k) || !PXTlvTraits<V>::fromValue(PXTlvValue(item), x))
                return false;
            converted.insert_or_assign(std::move(k), std::move(x));
        }
        out = std::move(converted);
        return true;
    }
};

// The type code of a scalar member.
template <class T>
constexpr char PXTlvScalarCode() {
    if constexpr (std::is_same_v<T, bool>) return 'B';
    else if constexpr (std::is_same_v<T, float>) return 'f';
    else if constexpr (std::is_same_v<T, double>) return 'd';
    else if constexpr (std::is_floating_point_v<T>) return 'D';  // long double: refused
    else if constexpr (std::is_signed_v<T>) return "?cs?i???q"[sizeof(T)];
    else return "?CS?I???Q"[sizeof(T)];
}

template <class Record, class T>
class PXTlvMemberField final : public PXTlvField {
public:
    PXTlvMemberField(const char* declaration, T Record::*member) : PXTlvField(declaration), member_(member) {}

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
    // would; a floating value goes to an integer toward zero, saturated.
    void setNumber(PXTlvObject& record, const PXTlvNumber& n) const override {
        if constexpr (std::is_same_v<T, bool>)
            set(record, n.isFloatingPoint() ? n.doubleValue() != 0 : n.longLongValue() != 0);
        else if constexpr (std::is_floating_point_v<T>)
            set(record, static_cast<T>(n.isFloatingPoint() ? n.doubleValue() : static_cast<double>(n.longLongValue())));
        else if constexpr (std::is_integral_v<T>)
            set(record, static_cast<T>(n.longLongValue()));
    }

    void pack(const PXTlvObject& record, PXTlvOutputStream& stream, int32_t tag, bool required) const override {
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

    std::optional<PXTlvValue> value(const PXTlvObject& record) const override {
        if constexpr (std::is_arithmetic_v<T>)
            return PXTlvValue(number(record));
        else
            return PXTlvTraits<T>::toValue(get(record));
    }

private:
    const T& get(const PXTlvObject& record) const { return static_cast<const Record&>(record).*member_; }
    void set(PXTlvObject& record, T v) const { static_cast<Record&>(record).*member_ = std::move(v); }
    T Record::*member_;
};

// Binds a declaration to a member: tlvField("tlvv2_p_0_r_accessId", &PXAppInfo::tlv_accessId).
template <class Record, class T>
std::shared_ptr<const PXTlvField> tlvField(const char* declaration, T Record::*member) {
    return std::make_shared<const PXTlvMemberField<Record, T>>(declaration, member);
}
