/*
 * Adds the order to the base request and the payment result to the base response. Both classes
 * call the base method first when storing or loading, then handle their own keys; the same key
 * names must be used in both directions.
 */
#include "sdk/vozo/VZPaymentRequest.h"

#include "sdk/vozo/VZOrderObject.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"

std::shared_ptr<VZPaymentRequest> VZPaymentRequest::requestWithOrder(
    std::shared_ptr<VZOrderObject> order) {
    auto made = request();
    made->order = std::move(order);
    return made;
}

const VZTransferClass& VZPaymentRequest::associateResponseClass() const {
    return VZTransferClass::of<VZPaymentResponse>();
}

std::optional<std::string> VZPaymentRequest::validate() const {
    // The base's error wins; the null test then has to come before the order is asked to check
    // itself.
    if (auto error = VZBaseRequest::validate()) return error;
    if (!order) return std::string("请求中的订单结构不能为空");
    return order->validate();
}

void VZPaymentRequest::storeToDictionary(Value::Dictionary& d) const {
    VZBaseRequest::storeToDictionary(d);
    if (order) d.set("order", VZOrderObject::dictionaryWithOrder(*order));
}

void VZPaymentRequest::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseRequest::loadFromDictionary(d);
    const Value* form = VZDictionaryReader::dictionary(d, "order");
    // Assigned in either case, so loading into a used request clears its old order when the form
    // is absent or refused.
    order = form ? VZOrderObject::orderWithDictionary(*form) : nullptr;
}

void VZPaymentResponse::storeToDictionary(Value::Dictionary& d) const {
    VZBaseResponse::storeToDictionary(d);
    VZDictionaryReader::put(d, "payStatusCode", payStatusCode);
    VZDictionaryReader::put(d, "payStatusMessage", payStatusMessage);
}

void VZPaymentResponse::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseResponse::loadFromDictionary(d);
    payStatusCode = VZDictionaryReader::text(d, "payStatusCode");
    payStatusMessage = VZDictionaryReader::text(d, "payStatusMessage");
}
