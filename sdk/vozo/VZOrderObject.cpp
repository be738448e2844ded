/*
 * Checks a payment order and carries its parameter string through a dictionary marked with
 * "__class".
 */
#include "sdk/vozo/VZOrderObject.h"

#include "sdk/vozo/detail/VZDictionaryReader.h"

std::optional<std::string> VZOrderObject::validate() const {
    if (!orderString) return std::string("必须传递订单参数串");
    return std::nullopt;
}

Value VZOrderObject::dictionaryWithOrder(const VZOrderObject& order) {
    Value form = Value::emptyDictionary();
    Value::Dictionary& d = form.mutableDictionary();
    VZDictionaryReader::put(d, "orderString", order.orderString);
    d.set("__class", Value(kClassName));
    return form;
}

std::shared_ptr<VZOrderObject> VZOrderObject::orderWithDictionary(const Value& dictionary) {
    const Value::Dictionary& d = dictionary.asDictionary();
    auto orderString = VZDictionaryReader::text(d, "orderString");
    // Both conditions are settled before an object is made, so an order read from a dictionary has
    // its string and passes validate().
    if (VZDictionaryReader::text(d, "__class") != kClassName || !orderString) return nullptr;
    auto made = order();
    made->orderString = std::move(orderString);
    return made;
}
