#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// The order of a payment request: the payment's parameter string. Main thread.
class VZOrderObject {
public:
    static constexpr const char* kClassName = "VZOrderObject";

    std::optional<std::string> orderString;

    static std::shared_ptr<VZOrderObject> order() { return std::make_shared<VZOrderObject>(); }

    // orderString present.
    std::optional<std::string> validate() const;

    // {"orderString" (when set), "__class"}.
    static Value dictionaryWithOrder(const VZOrderObject& order);
    // nullptr unless "__class" names the order class and "orderString" is text.
    static std::shared_ptr<VZOrderObject> orderWithDictionary(const Value& dictionary);
};
