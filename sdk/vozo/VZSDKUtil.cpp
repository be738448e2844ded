/*
 * Hashes text through the platform's digest class.
 */
#include "sdk/vozo/VZSDKUtil.h"

#include "platform/security/CCDigest.h"

std::string VZSDKUtil::md5(std::string_view text) {
    // Without a zero byte, find() gives npos and everything is hashed.
    return CCDigest::md5(text.substr(0, text.find('\0'))).hexString();
}
