#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/push/PXTlvPair.h"

class PXTlvField;

// One entry of a record class's field table, parsed from a field declaration:
// "tlvv2_p_" tag "_" flag "_" name, optionally followed by "__b0x9i_" ext.
class PXTlvPropertyInfo {
public:
    int64_t tag = 0;
    bool flag = false;                     // required
    std::string name;                      // the access key: "tlv_" and the declared name
    std::string type;                      // the value type code: "I", "q", "@\"NSString\"", ...
    std::shared_ptr<const PXTlvPair> ext;  // the container description, when declared

    // Resolved when the table is built: the member the field reads and writes, and
    // what a reader expects for it (the ext, else the class named in the type).
    const PXTlvField* field = nullptr;
    PXTlvDescription readAs = static_cast<const PXTlvClass*>(nullptr);
    // How the type code is carried on the wire, classified once when the table is built:
    // an integer, a double, a float, an object ("@..."), or none of these, which the
    // codec refuses.
    enum class Carried : uint8_t { Integer, Double, Float, Object, Refused };
    Carried carried = Carried::Refused;

    static PXTlvPropertyInfo propertyInfo() { return PXTlvPropertyInfo(); }

    // -1, 0 or 1 as this tag is smaller than, equal to or greater than the other's.
    int compareWithTag(const PXTlvPropertyInfo& other) const {
        return tag < other.tag ? -1 : tag > other.tag ? 1 : 0;
    }
    // "{\n    tag      : 7\n    required : 0\n    name     : tlv_deviceType\n ...}\n"
    std::string description() const;
};

// A record class's fields in ascending tag order.
using PXTlvPropertyTable = std::vector<PXTlvPropertyInfo>;
