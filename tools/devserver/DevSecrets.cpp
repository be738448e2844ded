/*
 * Makes and checks the digests that stand in for passwords and tokens, and tests texts against an
 * MD5 digest. passwordDigest writes the iteration count and salt beside the result, and
 * passwordMatches reads them back to repeat the same derivation, so digests made with different
 * counts can be checked side by side. Tokens are random already and get a plain SHA-256. MD5Search
 * holds its OpenSSL objects across calls so that many texts can be tried against one digest.
 */
#include "tools/devserver/DevSecrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/security/CCDigest.h"
#include "platform/security/SecRandom.h"

namespace {

constexpr size_t kSaltBytes = 16;
// The length of one SHA-256 output. passwordMatches demands exactly twice this many hex digits, so
// changing it makes it refuse the digests already stored.
constexpr size_t kDigestBytes = 32;
constexpr int kMaxIterations = 10'000'000;  // a stored digest cannot make a login spin

std::string hex(const unsigned char* bytes, size_t length) {
    return Data(bytes, length).hexString();
}

// Empty text gives an empty vector, not nullopt.
std::optional<std::vector<unsigned char>> unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto [end, ec] =
            std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
        // The end is checked as well because from_chars stops quietly at a bad second digit: "4g"
        // would otherwise read as 4.
        if (ec != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
    }
    return bytes;
}

std::vector<unsigned char> pbkdf2(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations) {
    std::vector<unsigned char> out(kDigestBytes);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                      static_cast<int>(salt.size()), iterations, EVP_sha256(),
                      static_cast<int>(out.size()), out.data());
    return out;
}

}  // namespace

// A fresh salt makes two digests of one password differ. The form is "pbkdf2-sha256$1000$", 32 hex
// digits of salt, "$" and 64 of digest. Keep iterations between 1 and kMaxIterations, or
// passwordMatches refuses the result.
std::string DevSecrets::passwordDigest(std::string_view password, int iterations) {
    Data saltData = SecRandom::bytes(kSaltBytes);
    std::vector<unsigned char> salt(saltData.bytes(), saltData.bytes() + saltData.length());
    std::vector<unsigned char> digest = pbkdf2(password, salt, iterations);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + hex(salt.data(), salt.size()) +
           "$" + hex(digest.data(), digest.size());
}

bool DevSecrets::passwordMatches(std::string_view password, std::string_view stored) {
    constexpr std::string_view kScheme = "pbkdf2-sha256$";
    if (!stored.starts_with(kScheme)) return false;
    stored.remove_prefix(kScheme.size());
    size_t first = stored.find('$');
    // With no first "$" the second is npos too, so the one test below covers both.
    size_t second = first == std::string_view::npos ? first : stored.find('$', first + 1);
    if (second == std::string_view::npos) return false;
    int iterations = 0;
    auto [end, ec] = std::from_chars(stored.data(), stored.data() + first, iterations);
    // The number must fill its field, so "1000x" is refused; "-5" parses but falls below 1, and an
    // overflow sets ec.
    if (ec != std::errc() || end != stored.data() + first || iterations < 1 ||
        iterations > kMaxIterations)
        return false;
    auto salt = unhex(stored.substr(first + 1, second - first - 1));
    std::string_view expected = stored.substr(second + 1);
    if (!salt || salt->empty() || expected.size() != 2 * kDigestBytes) return false;
    std::vector<unsigned char> digest = pbkdf2(password, *salt, iterations);
    // The hex text is compared, so the stored digits must be in the letter case that hex writes.
    return equalInConstantTime(hex(digest.data(), digest.size()), expected);
}

std::string DevSecrets::newToken() { return SecRandom::bytes(32).hexString(); }

// Unsalted on purpose of lookup: the same token gives the same digest each time, so a stored
// digest can be found from the token.
std::string DevSecrets::tokenDigest(std::string_view token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    return hex(digest, sizeof digest);
}

std::string DevSecrets::md5Hex(std::string_view text) { return CCDigest::md5(text).hexString(); }

// The lengths are compared first because CRYPTO_memcmp reads a.size() bytes from both sides.
bool DevSecrets::equalInConstantTime(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Text that is not exactly one digest in hex returns early, leaving valid_, context_ and md5_ at
// their initial values.
DevSecrets::MD5Search::MD5Search(std::string_view hexDigest) {
    if (hexDigest.size() != 2 * sizeof wanted_) return;
    for (size_t i = 0; i < sizeof wanted_; ++i) {
        auto [end, ec] =
            std::from_chars(hexDigest.data() + 2 * i, hexDigest.data() + 2 * i + 2, wanted_[i], 16);
        if (ec != std::errc() || end != hexDigest.data() + 2 * i + 2) return;
    }
    context_ = EVP_MD_CTX_new();
    // Fetched once here so that matches need not look the algorithm up for each text. If OpenSSL
    // offers no MD5 this is null, and matches then answers false.
    md5_ = EVP_MD_fetch(nullptr, "MD5", nullptr);
    valid_ = context_ && md5_;
}

// Both calls accept null, so a search that was only partly set up can be destroyed too.
DevSecrets::MD5Search::~MD5Search() {
    EVP_MD_CTX_free(context_);
    EVP_MD_free(md5_);
}

// Initialising again resets the shared context, so calls are independent of each other but must
// not overlap on one object.
bool DevSecrets::MD5Search::matches(std::string_view text) {
    if (!valid_) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    return EVP_DigestInit_ex(context_, md5_, nullptr) == 1 &&
           EVP_DigestUpdate(context_, text.data(), text.size()) == 1 &&
           EVP_DigestFinal_ex(context_, digest, &length) == 1 && length == sizeof wanted_ &&
           std::memcmp(digest, wanted_, sizeof wanted_) == 0;
}
