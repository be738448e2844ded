// Groups: records in force and application properties; the SDK switches (strategy,
// hibernation, kill switch) with values of the expected kinds and others; unreadable
// content reported.
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"

#include <gtest/gtest.h>

#include "platform/foundation/NSLog.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "tests/support/TemporaryDevice.h"

namespace {

LMStatDataConfig sdkRecord(std::string content) {
    return {.type = 1, .content = std::move(content), .md5 = "m", .version = 2};
}

}  // namespace

TEST(LMStatDataConfigHolderTest, SDKSwitches) {
    struct Case {
        const char* name;
        std::string content;
        int32_t strategy;
        bool statEnable, enableFlag;
    };
    const Case cases[] = {
        {.name = "rs 1", .content = R"({"rs":1})", .strategy = 1, .statEnable = true, .enableFlag = true},
        {.name = "rs 0", .content = R"({"rs":0})", .strategy = 3, .statEnable = true, .enableFlag = true},
        {.name = "rs negative", .content = R"({"rs":-4})", .strategy = 3, .statEnable = true, .enableFlag = true},
        {.name = "rs as text", .content = R"({"rs":"1"})", .strategy = 3, .statEnable = true, .enableFlag = true},
        {.name = "hibernate 1.4.1", .content = R"({"__HIBERNATE__":"1.4.1"})", .strategy = 3,
         .statEnable = false, .enableFlag = true},
        {.name = "hibernate 1.5", .content = R"({"__HIBERNATE__":"1.5"})", .strategy = 3,
         .statEnable = false, .enableFlag = true},
        {.name = "hibernate 1.4.0", .content = R"({"__HIBERNATE__":"1.4.0"})", .strategy = 3,
         .statEnable = true, .enableFlag = true},
        {.name = "kill by app version", .content = R"({"__LMSTAT_KILL__":{"av":"1.0.0"}})",
         .strategy = 3, .statEnable = true, .enableFlag = false},
        {.name = "kill without a match", .content = R"({"__LMSTAT_KILL__":{"av":"9","sv":"0.1"}})",
         .strategy = 3, .statEnable = true, .enableFlag = true},
        {.name = "kill of another kind", .content = R"({"__LMSTAT_KILL__":"1.0.0"})", .strategy = 3,
         .statEnable = true, .enableFlag = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDevice device;
        LMStatHelper::getInstance()->setLMStatEnableFlag(true);
        auto holder = LMStatDataConfigHolder::initSingleton();
        holder->setConfig(sdkRecord(c.content));
        auto config = LMStatConfig::getInstance();
        EXPECT_EQ(config->reportStrategy(), c.strategy);
        EXPECT_EQ(config->statEnable(), c.statEnable);
        EXPECT_EQ(LMStatHelper::getInstance()->LMStatEnableFlag(), c.enableFlag);
        EXPECT_EQ(holder->getConfig(1)->version, 2u);
    }
}

TEST(LMStatDataConfigHolderTest, UnreadableContentIsReportedAndChangesNothing) {
    TemporaryDevice device;
    auto holder = LMStatDataConfigHolder::initSingleton();
    std::vector<std::string> reported;
    holder->setErrorReporter([&](const std::string& text) { reported.push_back(text); });
    holder->setConfig(sdkRecord("{rs:"));
    holder->setConfig({.type = 2, .content = "[1]", .md5 = "m", .version = 1});
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_TRUE(reported[0].starts_with("Decode response config JSON error :"));
    EXPECT_TRUE(reported[1].starts_with("Not NSDictionary for decoded response config object:"));
    EXPECT_EQ(holder->getConfig(1), std::nullopt);
    EXPECT_EQ(holder->getConfig(2), std::nullopt);
}
