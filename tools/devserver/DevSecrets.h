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

    // Looks for the text whose MD5 is a given hex digest among many candidates,
    // quickly: one digest context serves every candidate.
    class MD5Search {
    public:
        // An invalid search (the digest is not 32 hex digits) matches nothing.
        explicit MD5Search(std::string_view hexDigest);
        ~MD5Search();
        MD5Search(const MD5Search&) = delete;
        MD5Search& operator=(const MD5Search&) = delete;
        bool matches(std::string_view text);

    private:
        unsigned char wanted_[16] = {};
        bool valid_ = false;
        struct evp_md_ctx_st* context_ = nullptr;
        struct evp_md_st* md5_ = nullptr;
    };
};
