// Groups: the defaults; custom properties from the application configuration; settings
// from the bundle.
#include <gtest/gtest.h>

#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"
#include "sdk/lumechat/stats/LMStatServiceSettings.h"
#include "tests/support/TemporaryDevice.h"

// Reads every default before the first setter runs, then shows that values set in memory are gone
// after a restart of the device.
TEST(LMStatConfigTest, FreshInstanceHoldsTheDefaults) {
    TemporaryDevice device;
    auto config = LMStatConfig::getInstance();
    EXPECT_FALSE(config->debugEnable());
    EXPECT_TRUE(config->statEnable());
    EXPECT_EQ(config->sessionTimeoutSecs(), 30u);
    EXPECT_EQ(config->maxLoadEventCount(), 30u);
    EXPECT_EQ(config->maxSendRetryCount(), 10u);
    EXPECT_EQ(config->minBatchReportCount(), 30u);
    EXPECT_EQ(config->maxStoreEventCount(), 1024u);
    EXPECT_EQ(config->sendPeriodMinutes(), 1440u);
    EXPECT_EQ(config->reportStrategy(), 3);
    EXPECT_EQ(config->maxParallelTimingEvents(), 1024u);
    EXPECT_TRUE(config->smartReporting());
    EXPECT_TRUE(config->autoExceptionCaught());
    EXPECT_EQ(config->channel(), "appstore");
    // -1 is the default here, and the setter below shows that 0 is kept as a value of its own.
    EXPECT_EQ(config->maxSessionStatReportCount(), -1);
    EXPECT_EQ(config->maxReportEventLength(), 4096u);
    EXPECT_EQ(config->accountType(), 0);
    // These texts start as absent, which is different from an empty string: a getter returning ""
    // would fail here.
    for (auto text : {config->appkey(), config->im(), config->account(), config->accountExt(),
                      config->customerUserID(), config->customerAppVersion(), config->ifa(),
                      config->pushDeviceToken(), config->statReportURL(), config->op(),
                      config->cn(), config->sp()})
        EXPECT_EQ(text, std::nullopt);

    config->setMaxSessionStatReportCount(0);
    config->setChannel(std::string("beta"));
    EXPECT_EQ(config->maxSessionStatReportCount(), 0);
    EXPECT_EQ(config->channel(), "beta");
    device.restart();  // never persisted
    EXPECT_EQ(LMStatConfig::getInstance()->channel(), "appstore");
}

// Walks the lookup through its stages: no holder yet, a holder without a record, and a holder with
// a type 2 record. The caller's default comes back until a record holds the key.
TEST(LMStatConfigTest, CustomPropertiesComeFromTheApplicationConfiguration) {
    TemporaryDevice device;
    auto config = LMStatConfig::getInstance();
    EXPECT_EQ(config->getCustomProperty("theme", Value("light")), Value("light"));
    auto holder = LMStatDataConfigHolder::initSingleton();
    EXPECT_EQ(config->getCustomProperty("theme", Value("light")), Value("light"));
    // Type 2 is the application's record. The config object was obtained before the holder
    // existed, so the lookup must consult the holder at call time.
    holder->setConfig({.type = 2, .content = R"({"theme":"dark"})", .md5 = "m", .version = 3});
    EXPECT_EQ(config->getCustomProperty("theme", Value("light")), Value("dark"));
    // A record in force does not change the answer for a key it lacks; the default returns with
    // its own kind, here a number.
    EXPECT_EQ(config->getCustomProperty("other", Value(7)), Value(7));
}

TEST(LMStatConfigTest, ServiceSettingsHaveTheirDefaults) {
    TemporaryDevice device;
    EXPECT_EQ(LMStatServiceSettings::builtInReportAddress(), "http://127.0.0.1:8080/mstat/report");
    EXPECT_EQ(LMStatServiceSettings::reportCipherKey(),
              Data::fromString("b81f4c26d9e05a73c4e18b2f6a90d357"));
    // setOverride returns the value it replaces, which the last line passes back so the example
    // host does not stay in force. Only the host part of the address changes; the scheme and path
    // remain.
    const auto previous =
        LMStatServiceSettings::setOverride(LMStatServiceSettings::kHost, "stat.example");
    EXPECT_EQ(LMStatServiceSettings::builtInReportAddress(), "http://stat.example/mstat/report");
    LMStatServiceSettings::setOverride(LMStatServiceSettings::kHost, previous);
}
