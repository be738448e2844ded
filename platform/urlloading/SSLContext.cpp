// How the engine runs. OpenSSL reads from one memory BIO and writes into another; the
// caller's I/O functions move bytes between those and the network.
//  (1) Input: when OpenSSL wants bytes, fillInput() asks the read function for a chunk
//      and feeds what came into the input BIO; OpenSSL is asked again after any bytes.
//  (2) Output: after every OpenSSL call, flushOutput() drains the output BIO into
//      pendingOut and hands pendingOut to the write function. What the write function
//      does not take stays in pendingOut and goes first on the next call, so bytes are
//      never reordered or lost while the network is full.
//  (3) The handshake runs in OpenSSL with its own verification off; the server's chain
//      is judged here once OpenSSL is done, through SecTrust (the kit's trust), or by
//      the caller at the errSSLPeerAuthCompleted pause. No application bytes move before
//      that verdict, because read() and write() refuse until the phase is Connected.
//  (4) A failure is sticky: every later call answers it.
//  (5) Sessions for resumption are kept per peer id in one process-wide table, filled by
//      OpenSSL's new-session callback (which also sees TLS 1.3 tickets) and bounded.
#include "platform/urlloading/SSLContext.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/urlloading/SecPolicy.h"
#include "platform/urlloading/detail/X509Certificate.h"

namespace {

constexpr size_t kInputChunk = 16384;
constexpr size_t kMaxResumableSessions = 64;

// ---- (5) resumable sessions by peer id ----

std::mutex& tlsSessionMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, SSL_SESSION*>& tlsSessionsByPeerID() {
    static auto* sessions = new std::map<std::string, SSL_SESSION*>();  // lives for the process
    return *sessions;
}

bool isIPAddressText(const std::string& name) {
    unsigned char address[16];
    return inet_pton(AF_INET, name.c_str(), address) == 1 ||
           inet_pton(AF_INET6, name.c_str(), address) == 1;
}

int openSSLVersion(SSLProtocol version) {
    switch (version) {
        case kTLSProtocol13:
            return TLS1_3_VERSION;
        case kTLSProtocol12:
            return TLS1_2_VERSION;
        case kTLSProtocol11:
            return TLS1_1_VERSION;
        case kTLSProtocol1:
            return TLS1_VERSION;
        case kSSLProtocol3:
            return SSL3_VERSION;
        default:
            return 0;
    }
}

}  // namespace

struct SSLContext::Impl {
    enum class Phase { SettingUp, Handshaking, PausedForAuth, Connected, Failed, Closed };

    ~Impl() {
        if (ssl) SSL_free(ssl);  // frees both BIOs
        if (ctx) SSL_CTX_free(ctx);
    }

    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    BIO* input = nullptr;   // owned by ssl
    BIO* output = nullptr;  // owned by ssl
    std::vector<uint8_t> pendingOut;
    size_t pendingOutStart = 0;
    std::optional<std::string> peerName;
    std::optional<std::string> peerID;
    bool breakOnServerAuth = false;
    Phase phase = Phase::SettingUp;
    OSStatus failure = errSecSuccess;
};

namespace {

int rememberTLSSession(SSL* ssl, SSL_SESSION* session) {  // (5)
    const auto* peerID = static_cast<const std::optional<std::string>*>(SSL_get_app_data(ssl));
    if (!peerID || !*peerID) return 0;
    std::lock_guard lk(tlsSessionMutex());
    auto& sessions = tlsSessionsByPeerID();
    auto existing = sessions.find(**peerID);
    if (existing != sessions.end()) {
        SSL_SESSION_free(existing->second);
        sessions.erase(existing);
    } else if (sessions.size() >= kMaxResumableSessions) {
        SSL_SESSION_free(sessions.begin()->second);
        sessions.erase(sessions.begin());
    }
    sessions.emplace(**peerID, session);
    return 1;  // the table keeps the reference
}

}  // namespace

std::shared_ptr<SSLContext> SSLContext::create(SSLProtocolSide side, SSLConnectionType type) {
    if (type != kSSLStreamType) return nullptr;
    auto context = std::shared_ptr<SSLContext>(new SSLContext(side));
    Impl& impl = *context->impl_;
    impl.ctx = SSL_CTX_new(TLS_method());
    if (!impl.ctx) return nullptr;
    SSL_CTX_set_min_proto_version(impl.ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(impl.ctx, SSL_VERIFY_NONE, nullptr);  // (3)
    if (side == kSSLClientSide) {
        SSL_CTX_set_session_cache_mode(impl.ctx,
                                       SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(impl.ctx, rememberTLSSession);
    }
    impl.ssl = SSL_new(impl.ctx);
    impl.input = BIO_new(BIO_s_mem());
    impl.output = BIO_new(BIO_s_mem());
    if (!impl.ssl || !impl.input || !impl.output) {
        BIO_free(impl.input);
        BIO_free(impl.output);
        return nullptr;
    }
    BIO_set_mem_eof_return(impl.input, -1);  // empty input means "wait", not "end"
    SSL_set_bio(impl.ssl, impl.input, impl.output);
    SSL_set_app_data(impl.ssl, &impl.peerID);
    if (side == kSSLClientSide) {
        SSL_set_connect_state(impl.ssl);
    } else {
        SSL_set_accept_state(impl.ssl);
    }
    return context;
}

SSLContext::SSLContext(SSLProtocolSide side) : side_(side), impl_(std::make_unique<Impl>()) {}

SSLContext::~SSLContext() = default;

bool SSLContext::settingUp() const { return impl_->phase == Impl::Phase::SettingUp; }

// ---- set-up ----

OSStatus SSLContext::setIOFuncs(SSLReadFunc read, SSLWriteFunc write) {
    if (!settingUp() || !read || !write) return errSecParam;
    readFunc_ = std::move(read);
    writeFunc_ = std::move(write);
    return errSecSuccess;
}

OSStatus SSLContext::setConnection(SSLConnectionRef connection) {
    if (!settingUp()) return errSecParam;
    connection_ = connection;
    return errSecSuccess;
}

OSStatus SSLContext::setPeerDomainName(const std::string& name) {
    if (!settingUp()) return errSecParam;
    impl_->peerName = name;
    // Server name indication carries host names only, never addresses.
    if (side_ == kSSLClientSide && !name.empty() && !isIPAddressText(name) &&
        SSL_set_tlsext_host_name(impl_->ssl, name.c_str()) != 1)
        return errSecParam;
    return errSecSuccess;
}

OSStatus SSLContext::setCertificate(const std::shared_ptr<SecIdentity>& identity,
                                    const std::vector<std::shared_ptr<SecCertificate>>& chain) {
    if (!settingUp() || !identity) return errSecParam;
    auto leaf = detail::x509FromCertificate(*identity->certificate());
    const Data& keyDER = identity->privateKeyDER();
    const unsigned char* keyBytes = keyDER.bytes();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        d2i_AutoPrivateKey(nullptr, &keyBytes, static_cast<long>(keyDER.length())), &EVP_PKEY_free);
    if (!leaf || !key || SSL_use_certificate(impl_->ssl, leaf.get()) != 1 ||
        SSL_use_PrivateKey(impl_->ssl, key.get()) != 1 || SSL_check_private_key(impl_->ssl) != 1)
        return errSecParam;
    for (const auto& certificate : chain) {
        if (!certificate) return errSecParam;
        auto x509 = detail::x509FromCertificate(*certificate);
        if (!x509 || SSL_add1_chain_cert(impl_->ssl, x509.get()) != 1) return errSecParam;
    }
    return errSecSuccess;
}

OSStatus SSLContext::setPeerID(const Data& peerID) {
    if (!settingUp() || peerID.empty()) return errSecParam;
    impl_->peerID = peerID.toString();
    return errSecSuccess;
}

OSStatus SSLContext::setProtocolVersionMin(SSLProtocol version) {
    if (!settingUp()) return errSecParam;
    const int v = openSSLVersion(version);
    if (v == 0 && version != kSSLProtocolUnknown) return errSecParam;
    // Nothing below TLS 1.2 is offered, whatever was asked.
    SSL_set_min_proto_version(impl_->ssl, std::max(v, TLS1_2_VERSION));
    return errSecSuccess;
}

OSStatus SSLContext::setProtocolVersionMax(SSLProtocol version) {
    if (!settingUp()) return errSecParam;
    const int v = openSSLVersion(version);
    // No maximum: the newest the engine has. One below TLS 1.2 would leave nothing to offer.
    if (version != kSSLProtocolUnknown && v < TLS1_2_VERSION) return errSecParam;
    return SSL_set_max_proto_version(impl_->ssl, v) == 1 ? errSecSuccess : errSecParam;
}

OSStatus SSLContext::setSessionOption(SSLSessionOption option, bool value) {
    if (!settingUp()) return errSecParam;
    switch (option) {
        case kSSLSessionOptionBreakOnServerAuth:
            if (side_ != kSSLClientSide) return errSecParam;
            impl_->breakOnServerAuth = value;
            return errSecSuccess;
        case kSSLSessionOptionFalseStart:
        case kSSLSessionOptionSendOneByteRecord:
            return errSecSuccess;
    }
    return errSecParam;
}

OSStatus SSLContext::setEnabledCiphers(const std::vector<uint16_t>& ciphers) {
    if (!settingUp()) return errSecParam;
    std::string tls12, tls13;
    for (uint16_t id : ciphers) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(id >> 8),
                                        static_cast<unsigned char>(id)};
        const SSL_CIPHER* cipher = SSL_CIPHER_find(impl_->ssl, bytes);
        if (!cipher) continue;
        std::string& list =
            std::string_view(SSL_CIPHER_get_version(cipher)) == "TLSv1.3" ? tls13 : tls12;
        if (!list.empty()) list += ':';
        list += SSL_CIPHER_get_name(cipher);
    }
    if (tls12.empty() && tls13.empty()) return errSSLBadCipherSuite;
    // A version left without suites is not offered.
    if (tls12.empty()) {
        SSL_set_min_proto_version(impl_->ssl, TLS1_3_VERSION);
    } else if (SSL_set_cipher_list(impl_->ssl, tls12.c_str()) != 1) {
        return errSSLBadCipherSuite;
    }
    if (tls13.empty()) {
        SSL_set_max_proto_version(impl_->ssl, TLS1_2_VERSION);
    } else if (SSL_set_ciphersuites(impl_->ssl, tls13.c_str()) != 1) {
        return errSSLBadCipherSuite;
    }
    return errSecSuccess;
}

// ---- running ----

OSStatus SSLContext::prepare() {
    if (!readFunc_ || !writeFunc_) return errSecParam;
    if (side_ == kSSLClientSide && impl_->peerID) {
        std::lock_guard lk(tlsSessionMutex());
        auto found = tlsSessionsByPeerID().find(*impl_->peerID);
        if (found != tlsSessionsByPeerID().end()) SSL_set_session(impl_->ssl, found->second);
    }
    impl_->phase = Impl::Phase::Handshaking;
    return errSecSuccess;
}

OSStatus SSLContext::flushOutput() {  // (2)
    Impl& impl = *impl_;
    char* bytes = nullptr;
    const long pending = BIO_get_mem_data(impl.output, &bytes);
    if (pending > 0) {
        impl.pendingOut.insert(impl.pendingOut.end(), bytes, bytes + pending);
        (void)BIO_reset(impl.output);
    }
    while (impl.pendingOutStart < impl.pendingOut.size()) {
        size_t length = impl.pendingOut.size() - impl.pendingOutStart;
        const OSStatus status =
            writeFunc_(connection_, impl.pendingOut.data() + impl.pendingOutStart, &length);
        impl.pendingOutStart += std::min(length, impl.pendingOut.size() - impl.pendingOutStart);
        if (status == errSecSuccess && length > 0) continue;
        if (status == errSecSuccess || status == errSSLWouldBlock) return errSSLWouldBlock;
        return status;
    }
    impl.pendingOut.clear();
    impl.pendingOutStart = 0;
    return errSecSuccess;
}

OSStatus SSLContext::fillInput() {  // (1)
    uint8_t chunk[kInputChunk];
    size_t length = sizeof chunk;
    const OSStatus status = readFunc_(connection_, chunk, &length);
    length = std::min(length, sizeof chunk);
    if (length > 0) {
        BIO_write(impl_->input, chunk, static_cast<int>(length));
        return errSecSuccess;
    }
    return status == errSecSuccess ? errSSLWouldBlock : status;
}

// What an OpenSSL call's failure means; sticky unless it is a wait (4).
OSStatus SSLContext::statusAfter(int result) {
    const int error = SSL_get_error(impl_->ssl, result);
    ERR_clear_error();
    if (error == SSL_ERROR_ZERO_RETURN) {
        impl_->phase = Impl::Phase::Closed;
        return errSSLClosedGraceful;
    }
    impl_->phase = Impl::Phase::Failed;
    impl_->failure = errSSLProtocol;
    return impl_->failure;
}

OSStatus SSLContext::handshake() {
    Impl& impl = *impl_;
    auto fail = [&impl](OSStatus status) {
        impl.phase = Impl::Phase::Failed;
        impl.failure = status;
        return status;
    };
    switch (impl.phase) {
        case Impl::Phase::Failed:
            return impl.failure;
        case Impl::Phase::Closed:
            return errSSLClosedGraceful;
        case Impl::Phase::Connected:
            return errSecSuccess;
        case Impl::Phase::SettingUp:
            if (const OSStatus status = prepare(); status != errSecSuccess) return status;
            break;
        case Impl::Phase::PausedForAuth: {
            // The caller judged the trust and goes on.
            const OSStatus out = flushOutput();
            if (out == errSSLWouldBlock) return out;
            if (out != errSecSuccess) return fail(out);
            impl.phase = Impl::Phase::Connected;
            return errSecSuccess;
        }
        case Impl::Phase::Handshaking:
            break;
    }

    for (;;) {
        const int result = SSL_do_handshake(impl.ssl);
        const OSStatus out = flushOutput();
        if (out != errSecSuccess && out != errSSLWouldBlock) return fail(out);
        if (result == 1) {
            if (out == errSSLWouldBlock) return out;  // done once the last bytes are out
            break;
        }
        if (SSL_get_error(impl.ssl, result) != SSL_ERROR_WANT_READ) {
            ERR_clear_error();
            return fail(errSSLProtocol);
        }
        if (out == errSSLWouldBlock) return out;
        const OSStatus in = fillInput();
        if (in == errSecSuccess) continue;
        if (in == errSSLWouldBlock) return in;
        return fail(in == errSSLClosedGraceful ? errSSLClosedAbort : in);  // cut off mid-handshake
    }

    if (side_ == kSSLClientSide) {  // (3)
        if (impl.breakOnServerAuth) {
            impl.phase = Impl::Phase::PausedForAuth;
            return errSSLPeerAuthCompleted;
        }
        std::shared_ptr<SecTrust> trust;
        if (copyPeerTrust(&trust) != errSecSuccess) return fail(errSSLXCertChainInvalid);
        if (!trust->evaluateWithError(nullptr)) {
            const long reason = trust->lastVerifyError();
            return fail(reason == X509_V_ERR_HOSTNAME_MISMATCH ||
                                reason == X509_V_ERR_IP_ADDRESS_MISMATCH
                            ? errSSLHostNameMismatch
                            : errSSLXCertChainInvalid);
        }
    }
    impl.phase = Impl::Phase::Connected;
    return errSecSuccess;
}

OSStatus SSLContext::read(void* data, size_t length, size_t* processed) {
    size_t done = 0;
    auto answer = [&](OSStatus status) {
        if (processed) *processed = done;
        return status;
    };
    Impl& impl = *impl_;
    if (impl.phase == Impl::Phase::Failed) return answer(impl.failure);
    if (impl.phase == Impl::Phase::Closed) return answer(errSSLClosedGraceful);
    if (impl.phase != Impl::Phase::Connected || (!data && length)) return answer(errSecParam);
    auto* bytes = static_cast<uint8_t*>(data);
    while (done < length) {
        size_t got = 0;
        const int result = SSL_read_ex(impl.ssl, bytes + done, length - done, &got);
        const OSStatus out = flushOutput();  // replies the peer asked for (key updates)
        if (out != errSecSuccess && out != errSSLWouldBlock) return answer(out);
        if (result == 1) {
            done += got;
            continue;
        }
        if (SSL_get_error(impl.ssl, result) == SSL_ERROR_WANT_READ) {
            ERR_clear_error();
            const OSStatus in = fillInput();
            if (in == errSecSuccess) continue;
            return answer(in);
        }
        return answer(statusAfter(result));
    }
    return answer(errSecSuccess);
}

OSStatus SSLContext::write(const void* data, size_t length, size_t* processed) {
    if (processed) *processed = 0;
    Impl& impl = *impl_;
    if (impl.phase == Impl::Phase::Failed) return impl.failure;
    if (impl.phase == Impl::Phase::Closed) return errSSLClosedGraceful;
    if (impl.phase != Impl::Phase::Connected || (!data && length)) return errSecParam;
    // The bytes are always taken (into the output BIO); bytes kept from an earlier call
    // go out first (2), and what the network cannot take now waits in the engine.
    if (length > 0) {
        size_t written = 0;
        const int result = SSL_write_ex(impl.ssl, data, length, &written);
        if (result != 1) return statusAfter(result);
    }
    const OSStatus out = flushOutput();
    if (out != errSecSuccess && out != errSSLWouldBlock) {
        impl.phase = Impl::Phase::Failed;
        impl.failure = out;
    }
    if (out == errSecSuccess && processed) *processed = length;
    return out;
}

OSStatus SSLContext::getBufferedReadSize(size_t* size) const {
    if (!size) return errSecParam;
    // Decrypted bytes, and received bytes not yet decrypted: both are readable without
    // the network, so a caller waiting on the network must not wait for them.
    *size = static_cast<size_t>(SSL_pending(impl_->ssl)) + BIO_ctrl_pending(impl_->input);
    return errSecSuccess;
}

OSStatus SSLContext::copyPeerTrust(std::shared_ptr<SecTrust>* trust) const {
    if (!trust) return errSecParam;
    std::unique_ptr<X509, decltype(&X509_free)> leaf(SSL_get1_peer_certificate(impl_->ssl),
                                                     &X509_free);
    if (!leaf) return errSecParam;
    std::vector<std::shared_ptr<SecCertificate>> certificates{
        detail::certificateFromX509(leaf.get())};
    if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(impl_->ssl)) {
        for (int i = 0; i < sk_X509_num(chain); ++i) {
            X509* x509 = sk_X509_value(chain, i);
            if (X509_cmp(x509, leaf.get()) != 0)
                certificates.push_back(detail::certificateFromX509(x509));
        }
    }
    for (const auto& certificate : certificates) {
        if (!certificate) return errSecParam;
    }
    // A client judges a server's certificate for the name it asked for.
    auto policy = SecPolicy::createSSL(side_ == kSSLClientSide,
                                       side_ == kSSLClientSide ? impl_->peerName : std::nullopt);
    *trust = SecTrust::create(std::move(certificates), policy);
    return *trust ? errSecSuccess : errSecParam;
}

OSStatus SSLContext::close() {
    Impl& impl = *impl_;
    if (impl.phase == Impl::Phase::Connected && writeFunc_) {
        SSL_shutdown(impl.ssl);
        ERR_clear_error();
        flushOutput();  // best effort: the connection may be gone
    }
    impl.phase = Impl::Phase::Closed;
    return errSecSuccess;
}
