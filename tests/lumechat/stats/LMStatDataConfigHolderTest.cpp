// Groups: records in force and application properties; the SDK switches (strategy,
// hibernation, kill switch) with values of the expected kinds and others; unreadable
// content reported; replies (newer entries taken and stored, malformed ones ignored);
// stored records in force at the next launch.
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatStore.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// A record of type 1, the type whose content drives the SDK switches; type 2 carries application
// properties. The tests look for version 2 afterwards.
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
    // Strategy 3 is what remains when "rs" is absent, zero, negative or text, so only a positive
    // number is taken. The hibernation rows put the turning point above 1.4.0 and no higher than
    // 1.4.1. The kill rows need an object with a matching entry; a bare string does nothing, even
    // with the version that matches in the object form.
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
        // A new device for each row, so no record or switch carries over from the row before.
        TemporaryDevice device;
        // Starts from true, so a false at the end can only come from the row's own record.
        LMStatHelper::getInstance()->setLMStatEnableFlag(true);
        auto holder = LMStatDataConfigHolder::initSingleton();
        holder->setConfig(sdkRecord(c.content));
        auto config = LMStatConfig::getInstance();
        EXPECT_EQ(config->reportStrategy(), c.strategy);
        EXPECT_EQ(config->statEnable(), c.statEnable);
        EXPECT_EQ(LMStatHelper::getInstance()->LMStatEnableFlag(), c.enableFlag);
        // The record is kept even when a switch ignored its value, as in the row with "rs" as
        // text.
        EXPECT_EQ(holder->getConfig(1)->version, 2u);
    }
}

TEST(LMStatDataConfigHolderTest, UnreadableContentIsReportedAndChangesNothing) {
    TemporaryDevice device;
    auto holder = LMStatDataConfigHolder::initSingleton();
    std::vector<std::string> reported;
    holder->setErrorReporter([&](const std::string& text) { reported.push_back(text); });
    // The two records fail at different stages: the first is not JSON at all, the second parses
    // but is an array where an object is needed. Each must give its own message.
    holder->setConfig(sdkRecord("{rs:"));
    holder->setConfig({.type = 2, .content = "[1]", .md5 = "m", .version = 1});
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_TRUE(reported[0].starts_with("Decode response config JSON error :"));
    EXPECT_TRUE(reported[1].starts_with("Not NSDictionary for decoded response config object:"));
    // Neither type had a record before, so finding none shows that rejected content is not kept.
    EXPECT_EQ(holder->getConfig(1), std::nullopt);
    EXPECT_EQ(holder->getConfig(2), std::nullopt);
}

namespace {

// Text that does not parse fails the test here and yields an empty Value, so the caller goes on
// without reading a missing result.
Value statReply(std::string_view json) {
    auto reply = NSJSONSerialization::JSONObjectWithData(json);
    EXPECT_TRUE(reply);
    return reply.value_or(Value());
}

// Waits for the store: the empty block runs after the work already queued, provided the queue runs
// its blocks one at a time. Calling it from that queue itself would deadlock.
void drainStatStore() { LMStatStore::getInstance()->taskQueue()->sync([] {}); }

}  // namespace

TEST(LMStatDataConfigHolderTest, RepliesTakeOnlyNewerWellFormedEntries) {
    TemporaryDevice device;
    auto holder = LMStatDataConfigHolder::initSingleton();
    auto config = LMStatConfig::getInstance();
    // Entries under "cfg" are keyed by record type, with "c" for the content, "v" for the version
    // and "m" for the md5 text.
    const std::string strategyOne = R"({"cfg":{"1":{"c":{"rs":1},"v":2,"m":"d1"}}})";
    holder->updateOnlineConfig(statReply(strategyOne));
    // The record is stored through the task queue, so reading the store back needs this wait
    // first.
    drainStatStore();
    EXPECT_EQ(config->reportStrategy(), 1);
    ASSERT_TRUE(holder->getConfig(1));
    EXPECT_EQ(holder->getConfig(1)->md5, "d1");
    std::vector<uint32_t> stored;
    LMStatStore::getInstance()->loadConfig([&](const LMStatDataConfig& c) { stored.push_back(c.version); });
    EXPECT_EQ(stored, std::vector<uint32_t>{2});

    // The same reply again is not newer; nothing changes even where the strategy moved.
    config->setReportStrategy(4);
    holder->updateOnlineConfig(statReply(strategyOne));
    EXPECT_EQ(config->reportStrategy(), 4);

    struct Case {
        const char* name;
        const char* reply;
    };
    // The entries of type 1 carry version 9, well above the stored 2, so age cannot be why they
    // are refused. The last row uses type 2, which has no record yet, to show that version 0 is
    // not newer than nothing.
    const Case ignored[] = {
        {"no m", R"({"cfg":{"1":{"c":{"rs":5},"v":9}}})"},
        {"m not text", R"({"cfg":{"1":{"c":{"rs":5},"v":9,"m":7}}})"},
        {"c not an object", R"({"cfg":{"1":{"c":[1],"v":9,"m":"x"}}})"},
        {"v not a number", R"({"cfg":{"1":{"c":{"rs":5},"v":"9","m":"x"}}})"},
        {"a reply with mid", R"({"mid":"abc","cfg":{"1":{"c":{"rs":5},"v":9,"m":"x"}}})"},
        {"cfg not an object", R"({"cfg":[{"c":{"rs":5},"v":9,"m":"x"}]})"},
        {"version 0", R"({"cfg":{"2":{"c":{"k":1},"v":0,"m":"x"}}})"},
    };
    // The rows share one holder, which works because each must leave strategy, version and the
    // missing type 2 record as they were.
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.name);
        holder->updateOnlineConfig(statReply(c.reply));
        EXPECT_EQ(config->reportStrategy(), 4);
        EXPECT_EQ(holder->getConfig(1)->version, 2u);
        EXPECT_EQ(holder->getConfig(2), std::nullopt);
    }
}

TEST(LMStatDataConfigHolderTest, ApplicationPropertiesAndStoredRecordsAtTheNextLaunch) {
    TemporaryDevice device;
    auto holder = LMStatDataConfigHolder::initSingleton();
    // With no type 2 record in force the caller's default comes back.
    EXPECT_EQ(LMStatConfig::getInstance()->getCustomProperty("colour", Value("grey")), Value("grey"));
    holder->updateOnlineConfig(statReply(
        R"({"cfg":{"1":{"c":{"rs":2,"__HIBERNATE__":"1.5"},"v":3,"m":"a"},"2":{"c":{"colour":"red"},"v":1,"m":"b"}}})"));
    EXPECT_EQ(LMStatConfig::getInstance()->getCustomProperty("colour", Value("grey")), Value("red"));
    // Carries type 2 only. The type 1 record from the reply before must stay, which the version 3
    // in the encoded form below confirms.
    holder->updateOnlineConfig(statReply(R"({"cfg":{"2":{"c":{"colour":"blue"},"v":2,"m":"c"}}})"));
    EXPECT_EQ(LMStatConfig::getInstance()->getCustomProperty("colour", Value("grey")), Value("blue"));
    // The encoded form holds just the version for each type, without content or md5.
    Value encoded = Value::emptyDictionary();
    holder->encode(encoded);
    EXPECT_EQ(encoded, statReply(R"({"cfg":{"1":{"v":3},"2":{"v":2}}})"));
    // The writes must have reached the store before the restart, or the next launch might not find
    // them.
    drainStatStore();

    device.restart();
    // After the restart there is no holder and the switches are back at their defaults, so
    // statEnable is true despite the stored hibernation record.
    EXPECT_EQ(LMStatDataConfigHolder::getInstance(), nullptr);
    EXPECT_TRUE(LMStatConfig::getInstance()->statEnable());
    // No reply is given after the restart, so strategy 2, hibernation and "blue" can only come
    // from the stored records that this call puts in force. "blue" also shows that the newer type
    // 2 record replaced "red" in the store.
    holder = LMStatDataConfigHolder::initSingleton();
    EXPECT_EQ(LMStatConfig::getInstance()->reportStrategy(), 2);
    EXPECT_FALSE(LMStatConfig::getInstance()->statEnable());  // still hibernating
    EXPECT_EQ(LMStatConfig::getInstance()->getCustomProperty("colour", Value("grey")), Value("blue"));
}
