#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSCoding.h"
#include "sdk/push/PXTlvField.h"
#include "sdk/push/PXTlvInputStream.h"
#include "sdk/push/PXTlvOutputStream.h"
#include "sdk/push/PXTlvPropertyInfo.h"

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
//         PXTlvString tlv_accessKey{std::in_place};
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
//
// Archiving: a record is an NSCoding object of its class name ("$classes" the class,
// "PXTlvObjectV2", "PXTlvObject", "NSObject") holding one data item, its toData()
// bytes, under kArchiveDataKey. Unarchiving decodes those bytes into a new record of the
// class; bytes that do not decode (or are missing) give nil. Every record class the
// codec knows by name (PXTlvClass) can be unarchived.

// The field table of the declarations: "[strs count] >= 5" for a declaration of
// fewer than five pieces, and the ext's own failures.
PXTlvPropertyTable PXTlvBuildPropertyTable(const PXTlvFieldList& fields);

// The abstract record.
class PXTlvObject : public NSCoding {
public:
    static constexpr const char* kArchiveDataKey = "tlvData";

    ~PXTlvObject() override = default;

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

    // NSCoding: one data item, the record's toData() (none when it cannot be encoded).
    std::string classForKeyedArchiver() const override { return std::string(className()); }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"PXTlvObjectV2", "PXTlvObject", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;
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
        for (const auto& field : fieldList())
            types.emplace(field->declaration(), field->typeCode());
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
