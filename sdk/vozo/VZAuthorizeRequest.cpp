/*
 * Checks a login request and its answer, and turns both into dictionaries and back. Each validate,
 * store and load runs the base class's step first, so a base error is reported before the ones
 * found here. Storing and loading share the same key strings, so a key changed in one must be
 * changed in the other.
 */
#include "sdk/vozo/VZAuthorizeRequest.h"

#include "platform/foundation/NSString.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"

const VZTransferClass& VZAuthorizeRequest::associateResponseClass() const {
    return VZTransferClass::of<VZAuthorizeResponse>();
}

std::optional<std::string> VZAuthorizeRequest::validate() const {
    if (auto error = VZBaseRequest::validate()) return error;
    // Absence is tested first because the length is read through the optional. 1,024 units pass,
    // 1,025 fail.
    if (!redirectURI || NSString::length(*redirectURI) > kMaxRedirectURILength)
        return std::string("认证请求中的redirectURI不能为空且长度不能大于1K");
    if (scope && NSString::length(*scope) > kMaxScopeLength)
        return std::string("认证请求中的scope长度不能大于1K");
    return std::nullopt;
}

// shouldShowWebViewForAuthIfCannotSSO is not written here, so the choice of web login does not
// travel with these keys.
void VZAuthorizeRequest::storeToDictionary(Value::Dictionary& d) const {
    VZBaseRequest::storeToDictionary(d);
    VZDictionaryReader::put(d, "redirectURI", redirectURI);
    VZDictionaryReader::put(d, "scope", scope);
}

void VZAuthorizeRequest::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseRequest::loadFromDictionary(d);
    redirectURI = VZDictionaryReader::text(d, "redirectURI");
    scope = VZDictionaryReader::text(d, "scope");
}

// validateBeforeSend and validateAfterReceive return early on a non-zero statusCode, so a refused
// login needs none of these fields.
std::optional<std::string> VZAuthorizeResponse::validate() const {
    if (auto error = VZBaseResponse::validate()) return error;
    if (!userID) return std::string("认证响应中的userID不能为空");
    if (!accessToken) return std::string("认证响应中的accessToken不能为空");
    if (!expirationDate) return std::string("认证响应中的expirationDate不能为空");
    // refreshToken is not checked, so a login without one is accepted.
    return std::nullopt;
}

void VZAuthorizeResponse::storeToDictionary(Value::Dictionary& d) const {
    VZBaseResponse::storeToDictionary(d);
    VZDictionaryReader::put(d, "userID", userID);
    VZDictionaryReader::put(d, "accessToken", accessToken);
    VZDictionaryReader::put(d, "expirationDate", expirationDate);
    VZDictionaryReader::put(d, "refreshToken", refreshToken);
}

void VZAuthorizeResponse::loadFromDictionary(const Value::Dictionary& d) {
    VZBaseResponse::loadFromDictionary(d);
    userID = VZDictionaryReader::text(d, "userID");
    accessToken = VZDictionaryReader::text(d, "accessToken");
    expirationDate = VZDictionaryReader::date(d, "expirationDate");
    refreshToken = VZDictionaryReader::text(d, "refreshToken");
}
