/*
 * Renders one field table entry as multi-line text.
 */
#include "sdk/push/PXTlvPropertyInfo.h"

#include "platform/foundation/NSString.h"

std::string PXTlvPropertyInfo::description() const {
    const std::string extText = ext ? ext->description() : "(null)";
    // The 64-bit tag is narrowed to int because %d reads an int.
    return NSString::format(
        "{\n    tag      : %d\n    required : %d\n    name     : %s\n    type     : %s\n    ext    "
        "  : %s\n}\n",
        static_cast<int>(tag), flag ? 1 : 0, name.c_str(), type.c_str(), extText.c_str());
}
