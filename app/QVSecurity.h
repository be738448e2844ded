#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

// The toolkit's digests and codings: MD5 in lower-case hex with the toolkit's salt or a
// caller's salt string, unpadded Base64, and AES-256 of text under a key derived from a key
// string. The salt (also the default AES key string) is the app setting
// AppSettings::kSecuritySalt. Class operations only; safe from any thread. Nothing here logs.
class QVSecurity {
public:
    // MD5 of the text (up to its first zero byte), followed by the toolkit salt when the
    // lowest bit of withSalt is set; 32 lower-case hex digits.
    static std::string md5OfStringWithSalt(std::string_view text, int withSalt);
    // MD5 of salt + text + salt; nullopt when either is missing.
    static std::optional<std::string> md5OfStringWithSaltStr(std::optional<std::string_view> text,
                                                             std::optional<std::string_view> salt);

    // Base64 of the bytes in the standard alphabet, without "=" padding.
    static std::string newStringInBase64FromData(const Data& data);
    // The bytes of a Base64 text. White space (space, tab, LF, VT, FF, CR) and "=" are
    // skipped wherever they stand; any other character outside the alphabet, or a last group
    // of a single character, gives nullopt.
    static std::optional<Data> dataFromBase64String(std::optional<std::string_view> text);

    // AES-256-CBC with a zero IV and PKCS#7 padding of the text's bytes, as unpadded Base64.
    // The key is the 32 ASCII hex digits of the unsalted MD5 of the key string (the toolkit
    // salt when none is given). nullopt when the cipher fails.
    static std::optional<std::string> AES256EncryptString(std::string_view text,
                                                          std::optional<std::string_view> key);
    // The reverse; nullopt when the text is no Base64, the cipher or padding fails, or the
    // plain bytes are not UTF-8.
    static std::optional<std::string> AES256DecryptString(std::string_view base64,
                                                          std::optional<std::string_view> key);
};
