/*
 * Stamps a copy of a request's parameters with identity and time and, when a credential and an app
 * key are at hand, signs it with a short check made by chaining two MD5 texts.
 */
#include "sdk/vozo/VZSDKSignature.h"

#include <cmath>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSString.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VZSDKUtil.h"
#include "sdk/vozo/VozovAVA.h"

VZHttpParams VZSDKSignature::signedParams(const VZHttpParams& params) {
    VZHttpParams signedParams = params;
    const std::optional<std::string> aid = VozovAVA::getVozoAid();
    if (aid) signedParams.set("aid", *aid);
    // Truncation drops the fraction, so 1700000000.9 gives "1700000000"; the same string is sent
    // and signed, so the two cannot differ.
    const std::string timestamp =
        NSString::format("%lld", static_cast<long long>(std::trunc(Clock::wallTime())));
    signedParams.set("oauth_timestamp", timestamp);

    std::optional<std::string> credential;
    for (const char* name : {"refresh_token", "phone", "access_token"}) {
        if (!signedParams.contains(name)) continue;
        // The first name present decides: if it has no text, an empty credential is signed and
        // later names are not tried.
        credential = signedParams.text(name).value_or("");
        break;
    }
    if (!credential) return signedParams;
    const std::optional<std::string> appKey = VozovAVA::registeredAppKey();
    if (!appKey) return signedParams;
    const std::string text = aid.value_or("") + *credential + *appKey +
                             VZSDKSettings::current().signatureSalt + timestamp;
    signedParams.set("oauth_sign", signOfText(text));
    return signedParams;
}

std::string VZSDKSignature::signOfText(std::string_view signingText) {
    // An MD5 text has 32 digits, so offset 26 leaves six.
    const std::string last6 = VZSDKUtil::md5(signingText).substr(26);
    const std::string check = VZSDKUtil::md5(last6 + last6.substr(0, 4));
    return last6 + check.back();
}
