/*
 * Turns a record's field declarations into a table sorted by tag, and packs and unpacks records by
 * walking that table. toData and decode are the outer entry points: each makes a stream, hands it
 * to the virtual pack or unpack, and turns a serialization failure into a logged empty result or
 * false. The base record refuses both calls, while PXTlvObjectV2 carries them out field by field,
 * choosing a route from the kind the table recorded. Keyed archiving wraps the same bytes under a
 * single key. The text description walks the raw field list instead of the table, so it also shows
 * fields that are never sent.
 */
#include "sdk/push/PXTlvObject.h"

#include <map>

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "sdk/push/PXTlvException.h"

namespace {

constexpr std::string_view kDeclarationPrefix = "tlvv2_p_";
constexpr std::string_view kExtMarker = "__b0x9i_";

std::string recordIndent(int level) {
    // A negative level counts as 0, since casting it to size_t would ask for an enormous string.
    return std::string(static_cast<size_t>(level > 0 ? level : 0) * 4, ' ');
}

// A code missing here that is not d, f or @ becomes Refused in the table, so pack and unpack raise
// on that field.
bool isIntegerCode(char code) {
    switch (code) {
        case 'B':
        case 'C':
        case 'I':
        case 'L':
        case 'S':
        case 'c':
        case 'i':
        case 'l':
        case 'q':
        case 's':
            return true;
        default:
            return false;
    }
}

// The class named between the quotes of an object type code (@"PXAppInfo").
const PXTlvClass* classOfTypeCode(std::string_view type) {
    // The size test keeps size() - 3 from wrapping. @"PXAppInfo" has 12 characters, so the name is
    // the 9 starting at index 2.
    if (type.size() < 3 || type[0] != '@' || type[1] != '"' || type.back() != '"') return nullptr;
    return PXTlvClass::named(type.substr(2, type.size() - 3));
}

// The reason is passed as an argument, so a percent sign in it is not taken for a format.
void logCaught(const NSException& exception) { NSLog("%s", exception.reason().c_str()); }

}  // namespace

// Field tables. A declaration reads
//   tlvv2_p_<tag>_<flag>_<name>[__b0x9i_<ext>]
// The ext is everything after the first "__b0x9i_"; the rest splits at every "_":
// piece 2 is the tag, piece 3 "r" marks a required field, and pieces 4 and on, joined
// by "_" again, are the name (which may hold underscores). Tags are unique within a
// record; the table is kept in ascending tag order, the order of the wire.
PXTlvPropertyTable PXTlvBuildPropertyTable(const PXTlvFieldList& fields) {
    constexpr const char* kWhere = "-[PXTlvObjectV2 tlvPropsDescription]";
    std::map<int64_t, PXTlvPropertyInfo> byTag;
    for (const auto& field : fields) {
        std::string_view name = field->declaration();
        // A field without the prefix stays out of the table: it is neither packed nor unpacked.
        if (!name.starts_with(kDeclarationPrefix)) continue;
        PXTlvPropertyInfo info;
        info.type = field->typeCode();
        info.field = field.get();
        // The ext comes off before the split, because its own underscores would otherwise add
        // pieces to the name.
        if (const size_t marker = name.find(kExtMarker); marker != std::string_view::npos) {
            info.ext = PXTlvPair::pairFromExtStr(name.substr(marker + kExtMarker.size()));
            name = name.substr(0, marker);
        }
        // For example tlvv2_p_3_r_app_id splits into tlvv2, p, 3, r, app and id, giving tag 3,
        // required, and the name tlv_app_id.
        const std::vector<std::string> pieces = NSString::componentsSeparatedByString(name, "_");
        PXTlvCheck(pieces.size() >= 5, kWhere, "[strs count] >= 5");
        info.tag = NSString::longLongValue(pieces[2]);
        info.flag = pieces[3] == "r";
        info.name = "tlv_" + pieces[4];
        for (size_t i = 5; i < pieces.size(); ++i) info.name += "_" + pieces[i];
        const char code = info.type.empty() ? '\0' : info.type[0];
        // An unsupported or empty type code does not fail here; the error waits until the field is
        // packed or unpacked.
        info.carried = isIntegerCode(code) ? PXTlvPropertyInfo::Carried::Integer
                       : code == 'd'       ? PXTlvPropertyInfo::Carried::Double
                       : code == 'f'       ? PXTlvPropertyInfo::Carried::Float
                       : code == '@'       ? PXTlvPropertyInfo::Carried::Object
                                           : PXTlvPropertyInfo::Carried::Refused;
        // An ext takes precedence over the class in the type code. With neither, readAs gets the
        // null that classOfTypeCode returns.
        if (info.ext)
            info.readAs = info.ext;
        else
            info.readAs = classOfTypeCode(info.type);
        // Should two declarations share a tag, the later one replaces the earlier.
        byTag.insert_or_assign(info.tag, std::move(info));
    }
    PXTlvPropertyTable table;
    table.reserve(byTag.size());
    for (auto& [tag, info] : byTag) table.push_back(std::move(info));
    return table;
}

// Compares the dynamic type, so a record of a derived class gives false. A null record throws
// std::bad_typeid.
bool PXTlvIsExactly(const PXTlvObject* record, const std::type_info& type) {
    return typeid(*record) == type;
}

std::optional<Data> PXTlvObject::toData() const {
    try {
        // The stream is local, so a failure halfway through drops the bytes already written.
        PXTlvOutputStream stream;
        pack(stream);
        return stream.data();
    } catch (const NSException& exception) {
        if (!PXTlvIsSerializableException(exception)) throw;
        logCaught(exception);
        return std::nullopt;
    }
}

bool PXTlvObject::decode(const Data& data) {
    try {
        PXTlvInputStream stream(data);
        // Fields are stored as they are read, so after a failure the record keeps those that came
        // before it.
        unpack(stream);
        return true;
    } catch (const NSException& exception) {
        if (!PXTlvIsSerializableException(exception)) throw;
        logCaught(exception);
        return false;
    }
}

void PXTlvObject::encodeWithCoder(NSKeyedArchiver& coder) const {
    // A record that cannot be packed leaves the key unwritten.
    if (auto data = toData()) coder.encodeData(*data, kArchiveDataKey);
}

bool PXTlvObject::initWithCoder(NSKeyedUnarchiver& coder) {
    const std::optional<Data> data = coder.decodeDataForKey(kArchiveDataKey);
    return data && decode(*data);
}

void PXTlvObject::pack(PXTlvOutputStream&) const {
    PXTlvRaise("-[PXTlvObject __pack:]", "__objc_no");
}

void PXTlvObject::unpack(PXTlvInputStream&) { PXTlvRaise("-[PXTlvObject __unpack:]", "__objc_no"); }

std::string PXTlvObject::descriptionAtLevel(int) const {
    std::string text = "<";
    text += className();
    return text += ">";
}

void PXTlvObjectV2::pack(PXTlvOutputStream& stream) const {
    // Ascending tag order matters: the reader looks only at the next head, so a field written out
    // of order would count as absent.
    for (const PXTlvPropertyInfo& info : tlvPropsDescription()) {
        const auto tag = static_cast<int32_t>(info.tag);
        switch (info.carried) {
            case PXTlvPropertyInfo::Carried::Integer:
                // Numbers are written whatever the required flag says; only object fields are
                // given it.
                stream.writeInt(info.field->number(*this).longLongValue(), tag);
                break;
            case PXTlvPropertyInfo::Carried::Double:
                stream.writeDouble(info.field->number(*this).doubleValue(), tag);
                break;
            case PXTlvPropertyInfo::Carried::Float:
                stream.writeFloat(info.field->number(*this).floatValue(), tag);
                break;
            case PXTlvPropertyInfo::Carried::Object:
                info.field->pack(*this, stream, tag, info.flag);
                break;
            case PXTlvPropertyInfo::Carried::Refused:
                PXTlvRaise("-[PXTlvObjectV2 __pack:]", "0");
        }
    }
}

void PXTlvObjectV2::unpack(PXTlvInputStream& stream) {
    constexpr const char* kWhere = "-[PXTlvObjectV2 __unpack:]";
    for (const PXTlvPropertyInfo& info : tlvPropsDescription()) {
        switch (info.carried) {
            case PXTlvPropertyInfo::Carried::Integer:
                if (const PXTlvField::IntegerStore store = info.field->integerStore()) {
                    // Read here, the number stored through one small call: no virtual
                    // call and no number made for the common case.
                    int64_t integer = 0;
                    // A false return has not moved the cursor, so the general read below starts at
                    // the same head. The bytes 30 05 at the very end of the data are fewer than
                    // the nine needed here, so readIntegerNumber reads tag 3 as 5.
                    if (stream.readSmallInteger(static_cast<int32_t>(info.tag), integer)) {
                        store(*info.field, *this, integer);
                        break;
                    }
                    std::optional<PXTlvNumber> other;
                    switch (stream.readIntegerNumber(static_cast<int32_t>(info.tag), info.flag,
                                                     integer, other)) {
                        // The member keeps the value it had; a missing required field has already
                        // raised.
                        case PXTlvInputStream::NumberRead::Absent:
                            break;
                        case PXTlvInputStream::NumberRead::Integer:
                            store(*info.field, *this, integer);
                            break;
                        // The sender used a float or double head for an integer member, so the
                        // field itself takes the number.
                        case PXTlvInputStream::NumberRead::Other:
                            info.field->setNumber(*this, *other);
                            break;
                    }
                    break;
                }
                [[fallthrough]];
            case PXTlvPropertyInfo::Carried::Double:
            case PXTlvPropertyInfo::Carried::Float:
                info.field->unpackNumber(*this, stream, static_cast<int32_t>(info.tag), info.flag);
                break;
            case PXTlvPropertyInfo::Carried::Object:
                if (const PXTlvField::TextStore store =
                        info.ext ? nullptr : info.field->textStore()) {
                    // A text, read here and stored through one small call, as the field's
                    // own unpack would read and store it.
                    std::string_view small;
                    // Takes only a String1 with a tag below 15; a String4 or a two-byte head goes
                    // to readStringView.
                    if (stream.readSmallText(static_cast<int32_t>(info.tag), small)) {
                        store(*info.field, *this, small);
                        break;
                    }
                    if (auto text =
                            stream.readStringView(static_cast<int32_t>(info.tag), info.flag))
                        store(*info.field, *this, *text);
                    break;
                }
                // A false return from the field raises and so ends the reading of the whole
                // record.
                PXTlvCheck(info.field->unpack(*this, stream, info), kWhere,
                           "[[value class] isSubclassOfClass:cls]");
                break;
            case PXTlvPropertyInfo::Carried::Refused:
                PXTlvRaise(kWhere, "0");
        }
    }
}

std::string PXTlvObjectV2::descriptionAtLevel(int level) const {
    std::string text = "\r";
    text += recordIndent(level) + "{\r";
    for (const auto& field : tlvFieldList()) {
        const std::string type = field->typeCode();
        text += recordIndent(level + 1) + field->declaration() + ": ";
        if (type.size() == 1 &&
            std::string_view("iIlLqQsSBfdcC").find(type[0]) != std::string_view::npos) {
            text += field->number(*this).description();
        } else if (type.starts_with("@")) {
            auto value = field->value(*this);
            // Nested values indent one level deeper, four spaces each.
            text += value ? value->description(level + 1) : "(null)";
        } else {
            text += "???";
        }
        text += "\r";
    }
    return text + recordIndent(level) + "}\r";
}
