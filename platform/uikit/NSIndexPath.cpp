#include "platform/uikit/NSIndexPath.h"

std::string NSIndexPath::description() const {
    return "{" + std::to_string(section_) + ", " + std::to_string(row_) + "}";
}
