/*
 * Makes the certificate chains that TLS tests share and has OpenSSL trust two of them. A global
 * test environment, registered during static initialisation, builds both before the first test,
 * writes their roots to a temporary file and points OpenSSL's environment variables at it. Its
 * chains exist only between SetUp() and TearDown(), while the untrusted ones are made on demand
 * and kept for the process.
 */
#include "tests/support/TrustedTestChain.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/VirtualClock.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

std::unique_ptr<TestCertificateChain> gSystemChain;
std::unique_ptr<TestCertificateChain> gOtherHostChain;

// Made on the virtual clock's calendar (its own when one runs), so the certificates
// are valid in tests on virtual time.
TestCertificateChain* makeChain(const TestCertificateChain::Options& options) {
    if (Clock::isVirtual()) return new TestCertificateChain(options);
    struct Calendar final : ClockSource {
        NSTimeInterval now() override { return VirtualClock::kStartTime; }
        NSTimeInterval wallTime() override { return VirtualClock::kStartWallTime; }
    } calendar;
    // The calendar is a local object, so it must be taken off the clock again before this function
    // returns.
    Clock::setSource(&calendar);
    auto* chain = new TestCertificateChain(options);
    Clock::setSource(nullptr);
    return chain;
}

class TrustedRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        gSystemChain.reset(makeChain({}));
        TestCertificateChain::Options otherHost;
        otherHost.names = {"www.example.com"};
        gOtherHostChain.reset(makeChain(otherHost));
        folder_ = std::make_unique<TemporaryDirectory>();
        // The folder is a member because the file must last while tests may load it.
        const std::string path = folder_->file("roots.pem");
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        PEM_write_X509(file, gSystemChain->root());
        PEM_write_X509(file, gOtherHostChain->root());
        std::fclose(file);
        ::setenv("SSL_CERT_FILE", path.c_str(), 1);
        ::setenv("SSL_CERT_DIR", folder_->path().c_str(), 1);
    }

    void TearDown() override {
        gSystemChain.reset();
        gOtherHostChain.reset();
        folder_.reset();
    }

private:
    std::unique_ptr<TemporaryDirectory> folder_;
};

// GoogleTest takes ownership of the environment and runs its SetUp() inside RUN_ALL_TESTS().
[[maybe_unused]] auto* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TrustedRootEnvironment);

}  // namespace

const TestCertificateChain& systemTrustedChain() { return *gSystemChain; }

const TestCertificateChain& systemTrustedChainForAnotherHost() { return *gOtherHostChain; }

const TestCertificateChain& untrustedChain(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TestCertificateChain>> chains;
    std::lock_guard lock(mutex);
    // A new name gives an empty pointer, filled below. Entries are never removed, so returned
    // references stay valid.
    auto& chain = chains[name];
    if (!chain) {
        TestCertificateChain::Options options;
        options.names = {name};
        if (name == "127.0.0.1") options.names.push_back("localhost");
        chain.reset(makeChain(options));
    }
    return *chain;
}
