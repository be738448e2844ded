/*
 * Ties the incoming request for a message to its response class and carries the message inside
 * that response. Storing and loading run the base part first, then hand the nested form to the
 * message class.
 */
#include "sdk/vozo/VZProvideMessageForVozoRequest.h"

#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"

const VZTransferClass& VZProvideMessageForVozoRequest::associateResponseClass() const {
    return VZTransferClass::of<VZProvideMessageForVozoResponse>();
}

std::shared_ptr<VZProvideMessageForVozoResponse>
VZProvideMessageForVozoResponse::responseWithMessage(std::shared_ptr<VZMessageObject> message) {
    auto made = response();
    made->message = std::move(message);
    return made;
}

std::optional<std::string> VZProvideMessageForVozoResponse::validate() const {
    if (auto error = VZBaseResponse::validate()) return error;
    // Only validate() insists on a message; storeToDictionary() simply leaves the key out when
    // there is none.
    if (!message) return std::string("响应中的消息体不能为空");
    return message->validate();
}

void VZProvideMessageForVozoResponse::storeToDictionary(Value::Dictionary& d) const {
    VZBaseResponse::storeToDictionary(d);
    if (message) d.set("message", VZMessageObject::dictionaryWithMessage(*message));
}

void VZProvideMessageForVozoResponse::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseResponse::loadFromDictionary(d);
    const Value* form = VZDictionaryReader::dictionary(d, "message");
    // A form that the message class refuses leaves null here, replacing any earlier message.
    message = form ? VZMessageObject::messageWithDictionary(*form) : nullptr;
}
