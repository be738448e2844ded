/*
 * Judges a certificate chain with OpenSSL and keeps the outcome for later questions. The
 * certificates as given stay fixed as the input of each evaluation, while a second list holds what
 * callers may look at: the given chain at first, the built path after a success. Policies, anchors
 * and the verify date are only stored by their setters and take effect at the next evaluation. One
 * mutex guards this state and is held through a whole evaluation.
 */
#include "platform/urlloading/SecTrust.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "platform/foundation/Clock.h"
#include "platform/urlloading/detail/X509Certificate.h"

namespace {

struct StoreDeleter {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxDeleter {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
// Frees the stack alone: its certificates are borrowed from the parsed copies, which free them.
struct StackDeleter {
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};
// Also drops a reference on each certificate, for stacks that own theirs.
struct ChainDeleter {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using detail::X509Ptr;
using StorePtr = std::unique_ptr<X509_STORE, StoreDeleter>;

}  // namespace

// The system roots, loaded once (OpenSSL's default paths, which SSL_CERT_FILE and
// SSL_CERT_DIR can move): reading the bundle costs milliseconds, and a store is safe
// to share between threads for lookups. The loader checks TLS peers against the
// same store, so "trusted by the system" means one thing everywhere.
X509_STORE* SecTrustSystemRoots() {
    // A function-local static is initialised once even when several threads arrive together; the
    // store is kept until the process ends.
    static X509_STORE* store = [] {
        X509_STORE* s = X509_STORE_new();
        X509_STORE_set_default_paths(s);
        // Errors left in the thread's queue by the loading could be taken for those of a later
        // OpenSSL call.
        ERR_clear_error();
        return s;
    }();
    return store;
}

namespace {

bool isIPAddressHost(const std::string& host) {
    // Sixteen bytes hold the longer of the two forms, an IPv6 address; IPv4 fills four.
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

OSStatus SecTrust::createWithCertificates(std::vector<std::shared_ptr<SecCertificate>> certificates,
                                          std::vector<std::shared_ptr<const SecPolicy>> policies,
                                          std::shared_ptr<SecTrust>* trust) {
    if (!trust) return errSecParam;
    // Nulls go first, so a list of nothing but nulls counts as empty and the leaf is a real
    // certificate.
    std::erase(certificates, nullptr);
    if (certificates.empty()) return errSecParam;
    std::erase(policies, nullptr);
    auto made = std::shared_ptr<SecTrust>(new SecTrust());
    made->presented_ = std::move(certificates);
    // Lets the count and index calls answer before any evaluation has run.
    made->chain_ = made->presented_;
    made->policies_ =
        policies.empty() ? std::vector{SecPolicy::createBasicX509()} : std::move(policies);
    *trust = std::move(made);
    return errSecSuccess;
}

// The status can be dropped because a failure leaves the pointer null. A null policy is erased on
// the way and basic X.509 takes its place.
std::shared_ptr<SecTrust> SecTrust::create(
    std::vector<std::shared_ptr<SecCertificate>> certificates,
    std::shared_ptr<const SecPolicy> policy) {
    std::shared_ptr<SecTrust> trust;
    createWithCertificates(std::move(certificates), {std::move(policy)}, &trust);
    return trust;
}

OSStatus SecTrust::setPolicies(std::vector<std::shared_ptr<const SecPolicy>> policies) {
    // Erasing before the test refuses a list of nulls too, and the policies in force stay.
    std::erase(policies, nullptr);
    if (policies.empty()) return errSecParam;
    std::lock_guard lock(mutex_);
    policies_ = std::move(policies);
    return errSecSuccess;
}

std::vector<std::shared_ptr<const SecPolicy>> SecTrust::copyPolicies() const {
    std::lock_guard lock(mutex_);
    return policies_;
}

OSStatus SecTrust::setAnchorCertificates(std::vector<std::shared_ptr<SecCertificate>> anchors) {
    std::erase(anchors, nullptr);
    std::lock_guard lock(mutex_);
    // An empty list still sets the optional, so evaluation uses an empty store instead of the
    // system's roots.
    anchors_ = std::move(anchors);
    anchorsOnly_ = true;
    return errSecSuccess;
}

OSStatus SecTrust::setAnchorCertificatesOnly(bool anchorCertificatesOnly) {
    std::lock_guard lock(mutex_);
    // Matters only once anchors are set; without them evaluation does not read the flag.
    anchorsOnly_ = anchorCertificatesOnly;
    return errSecSuccess;
}

OSStatus SecTrust::setVerifyDate(const NSDate& date) {
    std::lock_guard lock(mutex_);
    verifyDate_ = date;
    return errSecSuccess;
}

// A status other than success leaves the result invalid and the previous verify error and chain as
// they were.
OSStatus SecTrust::evaluate(SecTrustResultType* result) {
    if (!result) return errSecParam;
    std::lock_guard lock(mutex_);
    *result = kSecTrustResultInvalid;

    // The store: the system's, or one made of the anchors (plus the system's roots
    // when the anchors are not the only ones).
    StorePtr owned;
    X509_STORE* store = SecTrustSystemRoots();
    if (anchors_) {
        owned.reset(X509_STORE_new());
        if (!owned) return errSecAllocate;
        // The system's roots are added to this private store, so the shared one never gains a
        // caller's anchors.
        if (!anchorsOnly_) X509_STORE_set_default_paths(owned.get());
        for (const auto& anchor : *anchors_) {
            // An anchor that does not parse is skipped. The store takes its own reference, so the
            // parsed copy may go at the end of the turn.
            if (X509Ptr x509 = detail::x509FromCertificate(*anchor))
                X509_STORE_add_cert(owned.get(), x509.get());
        }
        ERR_clear_error();
        store = owned.get();
    }
    // Certificates are kept as DER; OpenSSL gets parsed copies for this evaluation.
    std::vector<X509Ptr> parsed;
    // Reads the certificates as given, not the path of an earlier success, so repeated evaluations
    // start from the same input.
    for (const auto& certificate : presented_) {
        parsed.push_back(detail::x509FromCertificate(*certificate));
        if (!parsed.back()) return errSecDecode;
    }
    std::unique_ptr<STACK_OF(X509), StackDeleter> untrusted(sk_X509_new_null());
    if (!untrusted) return errSecAllocate;
    // The leaf is handed over separately below: of three certificates, indexes 1 and 2 go here.
    // They only help to build a path and are not trusted for being present.
    for (size_t i = 1; i < parsed.size(); ++i) sk_X509_push(untrusted.get(), parsed[i].get());

    std::unique_ptr<X509_STORE_CTX, StoreCtxDeleter> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store, parsed[0].get(), untrusted.get()) != 1)
        return errSecAllocate;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    const NSTimeInterval when =
        verifyDate_ ? verifyDate_->timeIntervalSince1970 : Clock::wallTime();
    // The cast drops the fraction: 1000.9 is checked as second 1000.
    X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(when));
    // An anchor may be an intermediate or the leaf itself (pinning): the path ends
    // at the first certificate the store holds.
    if (anchors_) X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
    for (const auto& policy : policies_) {
        // A basic policy asks nothing beyond the chain.
        if (!policy->isSSL()) continue;
        X509_STORE_CTX_set_purpose(
            ctx.get(), policy->isServer() ? X509_PURPOSE_SSL_SERVER : X509_PURPOSE_SSL_CLIENT);
        if (const auto& host = policy->hostname()) {
            // OpenSSL matches IP addresses and DNS names against different entries of the
            // certificate, so the text must go to the right setter.
            if (isIPAddressHost(*host))
                X509_VERIFY_PARAM_set1_ip_asc(param, host->c_str());
            else
                X509_VERIFY_PARAM_set1_host(param, host->c_str(), host->size());
        }
    }

    const int verified = X509_verify_cert(ctx.get());
    ERR_clear_error();
    if (verified == 1) {
        verifyError_ = 0;
        // This call gives a new stack with a reference to each certificate, hence the deleter that
        // releases both.
        std::unique_ptr<STACK_OF(X509), ChainDeleter> built(X509_STORE_CTX_get1_chain(ctx.get()));
        if (built) {
            std::vector<std::shared_ptr<SecCertificate>> chain;
            for (int i = 0; i < sk_X509_num(built.get()); ++i)
                if (auto c = detail::certificateFromX509(sk_X509_value(built.get(), i)))
                    chain.push_back(c);
            if (!chain.empty()) chain_ = std::move(chain);
        }
        *result = kSecTrustResultUnspecified;
        return errSecSuccess;
    }
    verifyError_ = X509_STORE_CTX_get_error(ctx.get());
    // Zero is reserved for trusted or not evaluated, so a failure that reports no error gets a
    // general code.
    if (verifyError_ == X509_V_OK) verifyError_ = X509_V_ERR_UNSPECIFIED;
    // Drops the path that an earlier success may have left.
    chain_ = presented_;
    // Only a bad signature, a revoked certificate or an unreadable issuer key is fatal. An expired
    // certificate, for one, takes the default and gives 5, recoverable.
    switch (verifyError_) {
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_CRL_SIGNATURE_FAILURE:
        case X509_V_ERR_CERT_REVOKED:
        case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
            *result = kSecTrustResultFatalTrustFailure;
            break;
        default:
            *result = kSecTrustResultRecoverableTrustFailure;
            break;
    }
    // The evaluation ran, so the status is success even though the verdict is not.
    return errSecSuccess;
}

bool SecTrust::evaluateWithError(NSError* error) {
    SecTrustResultType result = kSecTrustResultInvalid;
    const OSStatus status = evaluate(&result);
    if (status == errSecSuccess &&
        (result == kSecTrustResultUnspecified || result == kSecTrustResultProceed))
        return true;
    if (error) {
        // Takes the mutex again, which works because evaluate() has released it. When evaluate()
        // itself failed, this code may belong to an earlier run, so the status is reported
        // instead.
        const long code = lastVerifyError();
        *error =
            NSError::withDescription(kSecTrustErrorDomain, status != errSecSuccess ? status : code,
                                     status != errSecSuccess ? "The trust could not be evaluated."
                                                             : X509_verify_cert_error_string(code));
    }
    return false;
}

long SecTrust::lastVerifyError() const {
    std::lock_guard lock(mutex_);
    return verifyError_;
}

int64_t SecTrust::getCertificateCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int64_t>(chain_.size());
}

std::shared_ptr<SecCertificate> SecTrust::getCertificateAtIndex(int64_t index) const {
    std::lock_guard lock(mutex_);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= chain_.size()) return nullptr;
    return chain_[static_cast<size_t>(index)];
}

std::shared_ptr<SecKey> SecTrust::copyPublicKey() const {
    std::lock_guard lock(mutex_);
    // Creation refuses an empty list and nothing changes this one later, so there is a front
    // element: the leaf, whatever path was built.
    return presented_.front()->copyPublicKey();
}
