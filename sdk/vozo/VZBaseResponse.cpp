/*
 * Carries a response's ids and status through its dictionary form and, on reading, rejoins it with
 * the userInfo of the request it answers. requestID is the link: it finds the request's
 * pasteboard, the cached userInfo and, on removal, the second pasteboard to clear. The status
 * decides whether validation runs at all.
 */
#include "sdk/vozo/VZBaseResponse.h"

#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"

VZBaseResponse::VZBaseResponse() : responseID(UUID()) {}

void VZBaseResponse::storeToDictionary(Value::Dictionary& dictionary) const {
    VZDataTransferObject::storeToDictionary(dictionary);
    VZDictionaryReader::put(dictionary, "responseID", responseID);
    VZDictionaryReader::put(dictionary, "requestID", requestID);
    dictionary.set("statusCode", Value(statusCode));
}

void VZBaseResponse::loadFromDictionary(const Value::Dictionary& dictionary) {
    VZDataTransferObject::loadFromDictionary(dictionary);
    responseID = VZDictionaryReader::text(dictionary, "responseID");
    requestID = VZDictionaryReader::text(dictionary, "requestID");
    const Value* status = dictionary.find("statusCode");
    // A missing statusCode reads as 0, so such a response still goes through full validation.
    statusCode = status ? status->integerValue() : VZResponseStatusCodeSuccess;
}

std::optional<std::string> VZBaseResponse::validateBeforeSend() {
    // A failure has no result to check: a login response with status -1 and no accessToken passes.
    if (statusCode != VZResponseStatusCodeSuccess) return std::nullopt;
    return VZDataTransferObject::validateBeforeSend();
}

std::optional<std::string> VZBaseResponse::validateAfterReceive() {
    if (statusCode != VZResponseStatusCodeSuccess) return std::nullopt;
    return VZDataTransferObject::validateAfterReceive();
}

void VZBaseResponse::removeFromPasteboard() {
    VZDataTransferObject::removeFromPasteboard();
    if (requestID) VZBaseRequest::removeFromPasteboardWithID(*requestID);
}

std::shared_ptr<VZBaseResponse> VZBaseResponse::objectFromPasteboardWithID(
    std::string_view id, std::string_view sdkVersion) {
    auto response = VZTransferObjectOfType::objectFromPasteboardWithID(id);
    // Without a requestID there is no request to look up, so the response is returned unpaired.
    if (!response || !response->requestID) return response;
    // From system 7 the general pasteboard holds the response now, which reads as an
    // unsupported request: that is no request found.
    auto request = VZBaseRequest::objectFromPasteboardWithID(*response->requestID, sdkVersion);
    if (request && !request->isUnsupported()) {
        response->requestUserInfo = request->userInfo();
        // The facade keeps every request's userInfo until its answer is read: this is it.
        VozovAVA::requestUserInfoCache()->remove(*response->requestID);
    } else if (!VozovAVA::canAccessPrivatePasteboard()) {
        // The cache is consulted only when private pasteboards cannot be accessed; otherwise a
        // request that is not found leaves requestUserInfo unfilled.
        const auto cache = VozovAVA::requestUserInfoCache();
        if (Value* info = cache->find(*response->requestID)) {
            // The value is moved out before the removal, because info points to the cache's own
            // entry.
            response->requestUserInfo = std::move(*info);
            cache->remove(*response->requestID);
        }
    }
    return response;
}
