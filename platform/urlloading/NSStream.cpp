#include "platform/urlloading/NSStream.h"

Value NSStream::propertyForKey(std::string_view) const { return Value(); }

bool NSStream::setProperty(const Value&, std::string_view) { return false; }

void NSStream::failWithError(NSError error) {
    if (!error_) error_ = std::move(error);
    status_ = NSStreamStatusError;
}
