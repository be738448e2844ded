/*
 * Computes MD5 and SHA-1 digests through OpenSSL's EVP interface, either in one call over a whole
 * buffer or piece by piece. Both ways take their hash function from mdFor and size their output
 * with digestLength. An object holds one EVP context: the constructor starts it, update feeds it
 * and final closes it, after which the finished flag bars further use.
 */
#include "platform/security/CCDigest.h"

#include <openssl/evp.h>

#include <cassert>
#include <new>

namespace {

const EVP_MD* mdFor(CCDigest::Algorithm algorithm) {
    return algorithm == CCDigest::Algorithm::MD5 ? EVP_md5() : EVP_sha1();
}

Data oneCall(CCDigest::Algorithm algorithm, const void* bytes, size_t length) {
    Data out;
    out.setLength(CCDigest::digestLength(algorithm));
    unsigned int written = 0;
    static const uint8_t kNothing = 0;  // EVP_Digest wants a pointer even for no bytes
    const bool ok = EVP_Digest(length ? bytes : &kNothing, length, out.mutableBytes(), &written,
                               mdFor(algorithm), nullptr) == 1;
    // Only an allocation failure inside OpenSSL can fail a digest of memory.
    assert(ok && written == out.length());
    // With assertions compiled out, a failed digest comes back as empty Data.
    if (!ok) out.setLength(0);
    return out;
}

}  // namespace

struct CCDigest::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    bool finished = false;
};

Data CCDigest::md5(const void* bytes, size_t length) {
    return oneCall(Algorithm::MD5, bytes, length);
}

Data CCDigest::sha1(const void* bytes, size_t length) {
    return oneCall(Algorithm::SHA1, bytes, length);
}

size_t CCDigest::digestLength(Algorithm algorithm) {
    return algorithm == Algorithm::MD5 ? kMD5DigestLength : kSHA1DigestLength;
}

CCDigest::CCDigest(Algorithm algorithm)
    : algorithm_(algorithm), context_(std::make_unique<Context>()) {
    // Throws rather than leave an object without a started digest.
    if (!context_->ctx || EVP_DigestInit_ex(context_->ctx.get(), mdFor(algorithm), nullptr) != 1)
        throw std::bad_alloc();
}

CCDigest::~CCDigest() = default;

void CCDigest::update(const void* bytes, size_t length) {
    if (context_->finished || length == 0) return;
    EVP_DigestUpdate(context_->ctx.get(), bytes, length);
}

Data CCDigest::final() {
    if (context_->finished) return Data();
    // Set before the OpenSSL call, so a failed final also spends the object; the context cannot
    // take more data without a new init.
    context_->finished = true;
    Data out;
    out.setLength(digestLength(algorithm_));
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(context_->ctx.get(), out.mutableBytes(), &written) != 1) return Data();
    out.setLength(written);
    return out;
}
