#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/Data.h"

// Message digests: the platform's CC_MD5 / CC_SHA1 family, one call or incremental.
//
// The one-call forms take bytes or text (the text's bytes as they are; callers that
// must stop at a zero byte cut the text first). The incremental form is one object
// per digest, used on one thread at a time; final() may be called once, after which
// the object is spent and further update() calls are ignored.
class CCDigest {
public:
    enum class Algorithm { MD5, SHA1 };
    static constexpr size_t kMD5DigestLength = 16;   // CC_MD5_DIGEST_LENGTH
    static constexpr size_t kSHA1DigestLength = 20;  // CC_SHA1_DIGEST_LENGTH

    static Data md5(const void* bytes, size_t length);
    static Data md5(std::string_view text) { return md5(text.data(), text.size()); }
    static Data md5(const Data& data) { return md5(data.bytes(), data.length()); }
    static Data sha1(const void* bytes, size_t length);
    static Data sha1(std::string_view text) { return sha1(text.data(), text.size()); }
    static Data sha1(const Data& data) { return sha1(data.bytes(), data.length()); }

    explicit CCDigest(Algorithm algorithm);
    ~CCDigest();
    CCDigest(const CCDigest&) = delete;
    CCDigest& operator=(const CCDigest&) = delete;

    void update(const void* bytes, size_t length);
    void update(std::string_view text) { update(text.data(), text.size()); }
    void update(const Data& data) { update(data.bytes(), data.length()); }
    // The digest of everything given so far; empty when called a second time.
    Data final();

    static size_t digestLength(Algorithm algorithm);

private:
    struct Context;
    Algorithm algorithm_;
    std::unique_ptr<Context> context_;
};
