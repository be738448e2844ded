#pragma once

#include <string>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"

// The keyed-archive form of an error (class name "NSError"), which an operation
// archives with its request and response (those two archive themselves). It keeps the
// domain, the code and the user-info entries that can be archived: texts, property-list
// values, data, integers, URLs, errors (the underlying error) and responses; other
// entries are left out.
namespace hn::detail {

class CodedError final : public NSCoding {
public:
    CodedError() = default;
    explicit CodedError(NSError coded) : error(std::move(coded)) {}
    NSError error;

    std::string classForKeyedArchiver() const override { return "NSError"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;
};

// Registers CodedError with the unarchiver (once; any thread).
void registerErrorCoding();

}  // namespace hn::detail
