/*
 * Builds share requests and converts them and their responses to and from dictionaries. The store,
 * load and validate overrides run the base class first and then deal with their own part. A
 * request writes its message as a nested dictionary, while a response flattens its login into four
 * dotted keys and rebuilds it from them.
 */
#include "sdk/vozo/VZSendMessageToVozoRequest.h"

#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"

std::shared_ptr<VZSendMessageToVozoRequest> VZSendMessageToVozoRequest::requestWithMessage(
    std::shared_ptr<VZMessageObject> message) {
    auto made = request();
    made->message = std::move(message);
    return made;
}

std::shared_ptr<VZSendMessageToVozoRequest> VZSendMessageToVozoRequest::requestWithMessage(
    std::shared_ptr<VZMessageObject> message, std::shared_ptr<VZAuthorizeRequest> authInfo,
    std::optional<std::string> access_token) {
    auto made = requestWithMessage(std::move(message));
    made->authRequest = std::move(authInfo);
    made->access_token = std::move(access_token);
    // Makes openAppWithTransferObject() choose the composer screen over the install offer when the
    // Vozo app cannot take the share.
    made->shouldShowComposerIfCannotShareInVZApp = true;
    return made;
}

const VZTransferClass& VZSendMessageToVozoRequest::associateResponseClass() const {
    return VZTransferClass::of<VZSendMessageToVozoResponse>();
}

std::optional<std::string> VZSendMessageToVozoRequest::validate() const {
    // A base error wins; the message is examined after that, and the null test must stay ahead of
    // the dereference.
    if (auto error = VZBaseRequest::validate()) return error;
    if (!message) return std::string("请求中的消息体不能为空");
    return message->validate();
}

void VZSendMessageToVozoRequest::storeToDictionary(Value::Dictionary& d) const {
    VZBaseRequest::storeToDictionary(d);
    if (message) d.set("message", VZMessageObject::dictionaryWithMessage(*message));
}

void VZSendMessageToVozoRequest::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseRequest::loadFromDictionary(d);
    const Value* form = VZDictionaryReader::dictionary(d, "message");
    // A dictionary without a usable "message" clears the old one, so reloading leaves no stale
    // message behind and validate() then reports its absence.
    message = form ? VZMessageObject::messageWithDictionary(*form) : nullptr;
}

void VZSendMessageToVozoResponse::storeToDictionary(Value::Dictionary& d) const {
    VZBaseResponse::storeToDictionary(d);
    if (!authResponse) return;
    VZDictionaryReader::put(d, "authResponse.userID", authResponse->userID);
    VZDictionaryReader::put(d, "authResponse.accessToken", authResponse->accessToken);
    VZDictionaryReader::put(d, "authResponse.expirationDate", authResponse->expirationDate);
    VZDictionaryReader::put(d, "authResponse.refreshToken", authResponse->refreshToken);
}

void VZSendMessageToVozoResponse::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseResponse::loadFromDictionary(d);
    // The user ID key stands for the whole login: without it the other three keys are ignored even
    // when present.
    if (authResponse || !d.contains("authResponse.userID")) return;
    authResponse = VZAuthorizeResponse::response();
    authResponse->userID = VZDictionaryReader::text(d, "authResponse.userID");
    authResponse->accessToken = VZDictionaryReader::text(d, "authResponse.accessToken");
    authResponse->expirationDate = VZDictionaryReader::date(d, "authResponse.expirationDate");
    authResponse->refreshToken = VZDictionaryReader::text(d, "authResponse.refreshToken");
}
