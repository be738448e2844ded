#pragma once

#include <string>
#include <string_view>

// The few secrets the devserver handles, in their safe forms: passwords are kept
// only as salted PBKDF2-HMAC-SHA256 digests, session and platform tokens only as
// SHA-256 digests, and every comparison of secret material takes constant time.
class DevSecrets {
public:
    static constexpr int kPasswordIterations = 100'000;

    // "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>" with a fresh random salt.
    static std::string passwordDigest(std::string_view password,
                                      int iterations = kPasswordIterations);
    // Whether password gives the stored digest; false for a malformed digest.
    static bool passwordMatches(std::string_view password, std::string_view stored);

    // A fresh session token: 32 random bytes as lower-case hex.
    static std::string newToken();
    // Lower-case hex SHA-256 of a token: what the database keeps.
    static std::string tokenDigest(std::string_view token);

    // Lower-case hex MD5 of the UTF-8 bytes: the client's login and session digests.
    static std::string md5Hex(std::string_view text);

    static bool equalInConstantTime(std::string_view a, std::string_view b);
};
