#pragma once

#include <string>
#include <string_view>

#include "sdk/vozo/VZHttpParams.h"

// The signature of the Vozo library's requests.
//
// signedParams() adds the device identity as "aid" (when the library holds one), the
// kit clock's whole seconds since 1970 as "oauth_timestamp" and, when the parameters
// carry a credential ("refresh_token", else "phone", else "access_token") and an app is
// registered, "oauth_sign": signOfText() of aid + credential + app key + salt +
// timestamp, written without separators (the aid only when held). Caller values of
// "aid" (while the library holds one) and "oauth_timestamp" are replaced.
class VZSDKSignature {
public:
    static VZHttpParams signedParams(const VZHttpParams& params);
    // Seven lower-case hex digits: the last six of the MD5 text of the signing text,
    // then the last digit of the MD5 text of those six followed by their first four.
    static std::string signOfText(std::string_view signingText);
};
