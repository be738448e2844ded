/*
 * Gives a request its id and default answer kind, and decides whether a response fits it by kind
 * and app.
 */
#include "sdk/vozo/VZBaseRequest.h"

#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"

VZBaseRequest::VZBaseRequest() : requestID(UUID()) {}

const VZTransferClass& VZBaseRequest::associateResponseClass() const {
    return VZTransferClass::of<VZBaseResponse>();
}

bool VZBaseRequest::canAssociateWithResponse(const VZBaseResponse& response) const {
    if (!associateResponseClass().isKindOf(response)) return false;
    if (!app && !response.app) return true;
    // Reached when at least one side names an app. If only one does, the result is false without
    // calling isEqual.
    return app && response.app && app->isEqual(*response.app);
}

void VZBaseRequest::storeToDictionary(Value::Dictionary& dictionary) const {
    VZDataTransferObject::storeToDictionary(dictionary);
    VZDictionaryReader::put(dictionary, "requestID", requestID);
}

// The loaded id replaces the UUID made at construction.
void VZBaseRequest::loadFromDictionary(const Value::Dictionary& dictionary) {
    VZDataTransferObject::loadFromDictionary(dictionary);
    requestID = VZDictionaryReader::text(dictionary, "requestID");
}
