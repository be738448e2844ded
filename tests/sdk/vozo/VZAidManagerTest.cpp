// VZAidManager against a fake service on loopback HTTPS. Groups: registration with and
// without a stored aid; replies (aid and sub, error, not JSON); retries of a failing
// fetch; one fetch for many threads; the fingerprint read back with the test's own key
// on each system; the encryption's chunks and the Base64 text.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <thread>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/SecCertificate.h"
#include "platform/security/SecKey.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "sdk/vozo/NSData+VZSDKBase64.h"
#include "sdk/vozo/VZAidManager.h"
#include "sdk/vozo/VZMFPRSA.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/TrustedTestChain.h"

namespace {

// A 1024-bit RSA key made by the test, its self-signed certificate in a DER file and the
// private key for reading fingerprints back.
struct MfpKeyPair {
    std::shared_ptr<SecKey> privateKey;
    std::string certificatePath;
    TemporaryDirectory folder;

    MfpKeyPair() {
        // 1024 bits make cipher blocks of 128 bytes, the size that the chunk test further down
        // counts with.
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(1024), &EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
        // The field counts from zero, so 2 means an X.509 version 3 certificate.
        X509_set_version(cert.get(), 2);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
        X509_set_pubkey(cert.get(), key.get());
        // Signed last, since the signature covers the fields set above. Signing with the key that
        // the certificate carries makes it self-signed.
        X509_sign(cert.get(), key.get(), EVP_sha256());
        // Given a null pointer, i2d_X509 allocates the buffer itself, and the caller must free it
        // with OPENSSL_free.
        unsigned char* out = nullptr;
        int length = i2d_X509(cert.get(), &out);
        certificatePath = folder.file("mfp.cer");
        FILE* file = std::fopen(certificatePath.c_str(), "wb");
        std::fwrite(out, 1, static_cast<size_t>(length), file);
        std::fclose(file);
        OPENSSL_free(out);
        // Must be null again: the pointer still holds the freed address, and i2d_PrivateKey would
        // write there instead of allocating.
        out = nullptr;
        length = i2d_PrivateKey(key.get(), &out);
        privateKey = SecKey::createPrivateKeyWithData(Data(out, static_cast<size_t>(length)));
        OPENSSL_free(out);
    }
};

const MfpKeyPair& mfpKeys() {
    // Made on the first call and kept until the program ends, so the tests share one key pair, and
    // the folder object of the certificate file lives as long as they do.
    static const MfpKeyPair keys;
    return keys;
}

// Real seconds to wait for the test server's replies: a sanitizer build on a busy
// machine can take several seconds per exchange, and the wait ends as soon as they came.
constexpr NSTimeInterval kAidWait = 60;

class VZAidManagerTest : public VirtualTimeTest {
protected:
    // The server must exist before its address can go into the settings, and both must be in place
    // before a test starts a fetch. The two observers are registered under this fixture and store
    // each aid and each error in order of arrival.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        systemTrustedChain();
        server_ = std::make_unique<TestHTTPServer>(systemTrustedChain());
        VZSDKSettings settings;
        settings.oauth2APIHost = server_->baseURL();
        VZSDKSettings::setOverride(settings);
        VozovAVA::hooks() = {};  // the library's own aid manager
        manager()->setPubKeyFilePath(mfpKeys().certificatePath);
        auto center = NSNotificationCenter::defaultCenter();
        center->addObserver(
            this,
            [this](const NSNotification& n) { aids_.push_back(n.object.value()->asString()); },
            VZAidManager::kSuccessNotification);
        center->addObserver(
            this,
            [this](const NSNotification& n) { failures_.push_back(*n.object.get<NSError>()); },
            VZAidManager::kFailNotification);
    }
    void TearDown() override {
        // The observer blocks hold this fixture's address, so they must go before the fixture
        // does; otherwise a later notification would write into a dead object.
        NSNotificationCenter::defaultCenter()->removeObserver(this);
        VZSDKSettings::setOverride(std::nullopt);
        server_.reset();
        VirtualTimeTest::TearDown();
    }
    static std::shared_ptr<VZAidManager> manager() { return VZAidManager::sharedInstance(); }
    // Lets replies come in for a little real time.
    void settle() {
        // The condition is never true, so this runs for the whole 0.3 seconds. A request count
        // checked afterwards can thus also catch a request sent late.
        clock_.runUntil([] { return false; }, 0.3);
    }
    Value::Dictionary lastQuery() const {
        // Takes the newest request; there must be at least one, as back() on an empty list is
        // undefined.
        return VozovAVA::queryDictionaryOfURLQuery(server_->requests().back().query,
                                                   NSUTF8StringEncoding);
    }

    TemporaryDevice device_;
    std::unique_ptr<TestHTTPServer> server_;
    std::vector<std::string> aids_;
    std::vector<NSError> failures_;
};

}  // namespace

TEST_F(VZAidManagerTest, RegistrationFetchesOnceAndStoresTheAid) {
    server_->setReply("/oauth2/getaid.json",
                      TestHTTPServer::Reply::json(R"({"aid":"01AbC","sub":"_2A"})"));
    ASSERT_TRUE(VozovAVA::registerApp("4719305862"));
    EXPECT_EQ(manager()->aidStatus(), VZAidManager::Fetching);
    EXPECT_FALSE(VozovAVA::getVozoAid());  // asking meanwhile starts nothing more
    ASSERT_TRUE(clock_.runUntil([&] { return !aids_.empty(); }, kAidWait));
    EXPECT_EQ(server_->requestCount(), 1u);
    const auto request = server_->requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/oauth2/getaid.json");
    const Value::Dictionary query = lastQuery();
    EXPECT_EQ(query.find("appkey")->stringValue(), "4719305862");
    EXPECT_EQ(query.find("packagename")->stringValue(),
              VozovAVA3rdApp::currentApp()->bundleID.value_or(""));
    EXPECT_EQ(query.find("key_hash")->stringValue(), VozovAVA::hashKey());
    EXPECT_EQ(query.find("oauth_timestamp")->stringValue(), "1420070400");
    // Just the prefix is compared here; FingerprintHoldsEachSystemsMembers decrypts the rest.
    EXPECT_TRUE(query.find("mfp")->stringValue().starts_with("01"));

    // One success shows up in every place checked here: the notification, the manager's status,
    // the user defaults, the library's getter and the current app. The sub is stored beside the
    // aid under its own key.
    EXPECT_EQ(aids_, std::vector<std::string>{"01AbC"});
    EXPECT_EQ(manager()->aidStatus(), VZAidManager::Held);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("VOZOVAVAAID"), "01AbC");
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("VOZOVAVASUB"), "_2A");
    EXPECT_EQ(VozovAVA::getVozoAid(), "01AbC");
    EXPECT_EQ(VozovAVA3rdApp::currentApp()->aid, "01AbC");

    // With an aid stored, registration gives it to the app and sends nothing.
    device_.restart();
    // Asked for anew after the restart. The request count below stays 1, so the aid that this
    // object gets must come from what was stored, not from the server.
    auto app = VozovAVA3rdApp::currentApp();
    VZAidManager::sharedInstance()->fetchAidIfNeededWithApp(app);
    EXPECT_EQ(app->aid, "01AbC");
    settle();
    EXPECT_EQ(server_->requestCount(), 1u);
}

TEST_F(VZAidManagerTest, ErrorRepliesFailAndOtherRepliesLeaveTheFetchPending) {
    server_->setReply(
        "/oauth2/getaid.json",
        TestHTTPServer::Reply::json(R"({"error":"appkey_not_known","error_code":36105})", 400));
    manager()->fetchAid(false);
    ASSERT_TRUE(clock_.runUntil([&] { return !failures_.empty(); }, kAidWait));
    // The domain is the error text of the reply, while the code is the library's constant for
    // replies of this kind.
    EXPECT_EQ(failures_[0].domain, "appkey_not_known");
    EXPECT_EQ(failures_[0].code, VZAidManager::kErrorReplyCode);
    EXPECT_EQ(manager()->aidStatus(), VZAidManager::Idle);
    settle();
    EXPECT_EQ(server_->requestCount(), 1u);  // no retry without the retry tag

    server_->setReply("/oauth2/getaid.json", TestHTTPServer::Reply::text("<html>busy</html>"));
    // Retry is allowed here, yet a reply that arrives and is not JSON causes none: the count stays
    // at 2, one from the refused fetch above and this one.
    manager()->fetchAid(true);
    ASSERT_TRUE(clock_.runUntil([&] { return server_->requestCount() == 2; }, kAidWait));
    settle();
    // The fetch still counts as running, so getVozoAid gives nothing and starts no other request,
    // as the last count shows.
    EXPECT_EQ(manager()->aidStatus(), VZAidManager::Fetching);
    EXPECT_FALSE(VozovAVA::getVozoAid());
    settle();
    EXPECT_EQ(server_->requestCount(), 2u);
}

TEST_F(VZAidManagerTest, FailingFetchIsSentFourTimesThenRestsAndThreadsShareOneFetch) {
    // The reply breaks off after one of its 100 bytes, so the exchange itself fails, unlike the
    // complete error reply in the test before.
    TestHTTPServer::Reply dropped = TestHTTPServer::Reply::text(std::string(100, 'x'));
    dropped.stopAfterBytes = 1;
    server_->setReply("/oauth2/getaid.json", dropped);
    manager()->fetchAid(true);
    // One first try and three more, each with its own failure notification. The settle that
    // follows gives a fifth try time to show up.
    ASSERT_TRUE(clock_.runUntil([&] { return failures_.size() == 4; }, kAidWait));
    settle();
    EXPECT_EQ(server_->requestCount(), 4u);
    EXPECT_EQ(failures_.size(), 4u);
    EXPECT_EQ(manager()->aidStatus(), VZAidManager::Idle);

    server_->setReply("/oauth2/getaid.json", TestHTTPServer::Reply::json(R"({"aid":"01X"})"));
    std::vector<std::thread> threads;
    // Eight threads ask while no aid is held and the manager is idle, so each of them could start
    // a fetch. The count at the end must be the four failed tries plus one.
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { (void)VozovAVA::getVozoAid(); });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(clock_.runUntil([&] { return !aids_.empty(); }, kAidWait));
    settle();
    EXPECT_EQ(server_->requestCount(), 5u);
}

// The test reads the fingerprint back with its own key: "01" then Base64 of blocks.
TEST_F(VZAidManagerTest, FingerprintHoldsEachSystemsMembers) {
    struct Case {
        const char* system;
        bool udid, vendor;  // "8", "12"
    };
    // The systems sit on both sides of each change: "12" is missing on 5.1 and there from 6.1 on,
    // "8" is still there on 6.1 and gone from 7.0 on.
    for (const Case& c : {Case{"5.1", true, false}, Case{"6.1", true, true},
                          Case{"7.0", false, true}, Case{"8.1", false, true}}) {
        SCOPED_TRACE(c.system);
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.systemVersion = c.system; }));
        const auto mfp = manager()->generateMFPString();
        ASSERT_TRUE(mfp);
        ASSERT_TRUE(mfp->starts_with("01"));
        // Undoes generateMFPString from the outside in: drop the two characters of the prefix,
        // decode the Base64, decrypt with the test's private key, then parse the JSON.
        const Data cipher = vzsdk_dataFromBase64String(mfp->substr(2));
        const auto plain = VZMFPRSA::decryptUsingKey(cipher.view(), *mfpKeys().privateKey);
        ASSERT_TRUE(plain);
        const Value fingerprint = vozovava_objectFromVZSDKJSONData(*plain).toValue();
        ASSERT_TRUE(fingerprint.isDictionary());
        EXPECT_EQ(fingerprint["1"], Value(std::string("iPhone OS,") + c.system));
        EXPECT_EQ(fingerprint.find("8") != nullptr, c.udid);
        EXPECT_EQ(fingerprint.find("12") != nullptr, c.vendor);
        EXPECT_EQ(fingerprint["14"], Value("iPhone"));
        EXPECT_EQ(fingerprint["16"], Value("375*667"));
        EXPECT_EQ(fingerprint["18"], Value("iPhone"));
        EXPECT_TRUE(fingerprint["11"].isString());
    }
    // "19": "wifi" for every reachable route (cellular too), "mobile" when none is.
    struct Route {
        const char* name;
        SCNetworkReachabilityFlags flags;
        const char* member;
    };
    for (const Route& r :
         {Route{"Wi-Fi", kSCNetworkReachabilityFlagsReachable, "wifi"},
          Route{"cellular",
                kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN, "wifi"},
          Route{"none", SCNetworkReachabilityFlags(0), "mobile"}}) {
        SCOPED_TRACE(r.name);
        SCNetworkReachability::setSimulatedFlags(r.flags);
        const auto mfp = manager()->generateMFPString();
        // Taken back right after the call and before the ASSERT, which leaves the test on failure
        // and would otherwise let the simulated flags reach later tests.
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        ASSERT_TRUE(mfp);
        const auto plain = VZMFPRSA::decryptUsingKey(
            vzsdk_dataFromBase64String(mfp->substr(2)).view(), *mfpKeys().privateKey);
        ASSERT_TRUE(plain);
        EXPECT_EQ(vozovava_objectFromVZSDKJSONData(*plain).toValue()["19"], Value(r.member));
    }
    // No readable certificate: no fingerprint.
    manager()->setPubKeyFilePath(device_.path() + "/none.cer");
    EXPECT_FALSE(manager()->generateMFPString());
}

TEST(VZMFPRSATest, ChunksOfBlockSizeLessTwelveAndBase64Lines) {
    auto publicKey = VZMFPRSA(mfpKeys().certificatePath).getPublicKey();
    ASSERT_TRUE(publicKey);
    struct Case {
        size_t plain, blocks;
    };
    // Each block of 128 bytes takes 128 - 12 = 116 bytes of text. The sizes sit on both sides of
    // the borders: 116 fills one block, 117 needs a second, 232 fills two, 233 needs a third.
    // Empty text gives an empty cipher, not a failure.
    for (const Case& c :
         {Case{0, 0}, Case{58, 1}, Case{116, 1}, Case{117, 2}, Case{232, 2}, Case{233, 3}}) {
        SCOPED_TRACE(c.plain);
        const std::string text(c.plain, 'x');
        const auto cipher = VZMFPRSA::encryptUsingKey(text, *publicKey);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(cipher->length(), c.blocks * 128);
        EXPECT_EQ(VZMFPRSA::decryptUsingKey(cipher->view(), *mfpKeys().privateKey)->toString(),
                  text);
    }
    NSError error;
    // Five bytes are no whole 128-byte block, so nothing is decrypted and the error is filled in.
    EXPECT_FALSE(VZMFPRSA::decryptUsingKey("short", *mfpKeys().privateKey, &error));
    EXPECT_EQ(error.domain, "errorDomain");

    // 48 bytes make 48 / 3 * 4 = 64 characters, a full line, and no break follows it. One byte
    // more puts a CR LF pair in front of the last group.
    const std::string one = vzsdk_base64EncodedString(Data(std::vector<uint8_t>(48, 0xfb)));
    EXPECT_EQ(one.size(), 64u);
    EXPECT_EQ(one.find('\r'), std::string::npos);
    const std::string two = vzsdk_base64EncodedString(Data(std::vector<uint8_t>(49, 0xfb)));
    ASSERT_EQ(two.size(), 64u + 2 + 4);
    EXPECT_EQ(two.substr(64, 2), "\r\n");
    // The last byte 0xfb is 11111011 in bits: 111110 is 62, written +, and the other two bits
    // padded with zeros give 48, written w. This pins the standard alphabet, as the URL one has a
    // minus sign for 62.
    EXPECT_TRUE(two.ends_with("+w==")) << two;
}

TEST(VZSDKBase64Test, ReadingSkipsWhatIsNotTheAlphabet) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // Characters outside the alphabet are passed over wherever they stand, and padding is not
    // needed. What counts is the letters left in the last group: two give one byte, three give
    // two, and a single one holds just 6 bits, so it gives nothing. In TWFuTQ the full group gives
    // Man and the other two letters M.
    const Case cases[] = {
        {"TWFu", "Man"}, {"TWE=", "Ma"},      {"TWE", "Ma"},      {"TQ==", "M"},
        {"T", ""},       {"TW\r\nFu", "Man"}, {"T*W!F u", "Man"}, {"=TWFu==", "Man"},
        {"", ""},        {"TWFuTQ", "ManM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vzsdk_dataFromBase64String(c.text).toString(), c.bytes);
    }
}
