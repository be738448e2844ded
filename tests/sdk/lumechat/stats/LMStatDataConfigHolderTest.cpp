// Groups: records in force and application properties; the SDK switches (strategy,
// hibernation, kill switch) with values of the expected kinds and others; unreadable
// content reported; replies (newer entries taken and stored, malformed ones ignored);
// stored records in force at the next launch; the versions sent back; the holder's own
// database handle.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatStore.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// Full path of a file in the first Documents directory, used to look at the database files without
// going through the store.
std::string holderDocumentsFile(std::string_view file) {
    return stringByAppendingPathComponent(
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).front(),
        file);
}

// Type 1 holds the SDK's own switches, while type 2 holds the application's properties. Version 2
// is what the switch test expects to find in force afterwards.
LMStatDataConfig sdkRecord(std::string content) {
    return {.type = 1, .content = std::move(content), .md5 = "m", .version = 2};
}

}  // namespace

// Applies one type 1 record per case on a new device and reads the three places a switch can act:
// the strategy and statEnable in the config, and the enable flag in the helper.
TEST(LMStatDataConfigHolderTest, SDKSwitches) {
    struct Case {
        const char* name;
        std::string content;
        int32_t strategy;
        bool statEnable, enableFlag;
    };
    // Strategy 3 is the default, so it marks the rows where rs was not taken: 0, negative or text.
    // Hibernation turns statEnable off for 1.4.1 and 1.5 but not for 1.4.0. The kill switch clears
    // the helper's flag instead and leaves statEnable on; it needs an object with a matching
    // entry, so "av" of "9" or a plain text does nothing.
    const Case cases[] = {
        {.name = "rs 1",
         .content = R"({"rs":1})",
         .strategy = 1,
         .statEnable = true,
         .enableFlag = true},
        {.name = "rs 0",
         .content = R"({"rs":0})",
         .strategy = 3,
         .statEnable = true,
         .enableFlag = true},
        {.name = "rs negative",
         .content = R"({"rs":-4})",
         .strategy = 3,
         .statEnable = true,
         .enableFlag = true},
        {.name = "rs as text",
         .content = R"({"rs":"1"})",
         .strategy = 3,
         .statEnable = true,
         .enableFlag = true},
        {.name = "hibernate 1.4.1",
         .content = R"({"__HIBERNATE__":"1.4.1"})",
         .strategy = 3,
         .statEnable = false,
         .enableFlag = true},
        {.name = "hibernate 1.5",
         .content = R"({"__HIBERNATE__":"1.5"})",
         .strategy = 3,
         .statEnable = false,
         .enableFlag = true},
        {.name = "hibernate 1.4.0",
         .content = R"({"__HIBERNATE__":"1.4.0"})",
         .strategy = 3,
         .statEnable = true,
         .enableFlag = true},
        {.name = "kill by app version",
         .content = R"({"__LMSTAT_KILL__":{"av":"1.0.0"}})",
         .strategy = 3,
         .statEnable = true,
         .enableFlag = false},
        {.name = "kill without a match",
         .content = R"({"__LMSTAT_KILL__":{"av":"9","sv":"0.1"}})",
         .strategy = 3,
         .statEnable = true,
         .enableFlag = true},
        {.name = "kill of another kind",
         .content = R"({"__LMSTAT_KILL__":"1.0.0"})",
         .strategy = 3,
         .statEnable = true,
         .enableFlag = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDevice device;
        // Kill cases clear this flag, so it is raised first and no case depends on what the one
        // before it left.
        LMStatHelper::getInstance()->setLMStatEnableFlag(true);
        auto holder = LMStatDataConfigHolder::initSingleton();
        holder->setConfig(sdkRecord(c.content));
        auto config = LMStatConfig::getInstance();
        EXPECT_EQ(config->reportStrategy(), c.strategy);
        EXPECT_EQ(config->statEnable(), c.statEnable);
        EXPECT_EQ(LMStatHelper::getInstance()->LMStatEnableFlag(), c.enableFlag);
        // The record itself comes into force even when its switch value was ignored, as with rs
        // given as text.
        EXPECT_EQ(holder->getConfig(1)->version, 2u);
    }
}

// Covers two failures that are told apart: text that does not parse, and JSON that parses but is
// not an object. Each must produce its own message and leave no record behind.
TEST(LMStatDataConfigHolderTest, UnreadableContentIsReportedAndChangesNothing) {
    TemporaryDevice device;
    auto holder = LMStatDataConfigHolder::initSingleton();
    std::vector<std::string> reported;
    holder->setErrorReporter([&](const std::string& text) { reported.push_back(text); });
    holder->setConfig(sdkRecord("{rs:"));
    holder->setConfig({.type = 2, .content = "[1]", .md5 = "m", .version = 1});
    ASSERT_EQ(reported.size(), 2u);
    // Only the start is compared, because the rest of the message carries details of the
    // particular failure.
    EXPECT_TRUE(reported[0].starts_with("Decode response config JSON error :"));
    EXPECT_TRUE(reported[1].starts_with("Not NSDictionary for decoded response config object:"));
    EXPECT_EQ(holder->getConfig(1), std::nullopt);
    EXPECT_EQ(holder->getConfig(2), std::nullopt);
}

namespace {

// Parses a literal reply. EXPECT is used because a fatal ASSERT cannot appear in a function that
// returns a value; on bad JSON the test is marked failed and goes on with a null Value.
Value statReply(std::string_view json) {
    auto reply = NSJSONSerialization::JSONObjectWithData(json);
    EXPECT_TRUE(reply);
    return reply.value_or(Value());
}

// An empty block run synchronously on the store's queue returns once the work queued before it is
// done. Call it before reading the database or restarting, or a pending write may be missed.
void drainStatStore() {
    LMStatStore::getInstance()->taskQueue()->sync([] {});
}

}  // namespace

// Takes one good reply at version 2, then sends the same reply again and a series of malformed
// ones. None of the later ones may change the strategy, the version in force or the absent type 2
// record.
TEST(LMStatDataConfigHolderTest, RepliesTakeOnlyNewerWellFormedEntries) {
    TemporaryDevice device;
    auto holder = LMStatDataConfigHolder::initSingleton();
    auto config = LMStatConfig::getInstance();
    const std::string strategyOne = R"({"cfg":{"1":{"c":{"rs":1},"v":2,"m":"d1"}}})";
    holder->updateOnlineConfig(statReply(strategyOne));
    // The record is in force at once, but its row is written on the store's queue, so the queue is
    // drained before loadConfig reads the rows below.
    drainStatStore();
    EXPECT_EQ(config->reportStrategy(), 1);
    ASSERT_TRUE(holder->getConfig(1));
    EXPECT_EQ(holder->getConfig(1)->md5, "d1");
    std::vector<uint32_t> stored;
    LMStatStore::getInstance()->loadConfig(
        [&](const LMStatDataConfig& c) { stored.push_back(c.version); });
    EXPECT_EQ(stored, std::vector<uint32_t>{2});

    // The same reply again is not newer; nothing changes even where the strategy moved.
    config->setReportStrategy(4);
    // Version 2 is compared with the version 2 in force and is not newer. If the reply were
    // applied again, rs would put the strategy back from 4 to 1.
    holder->updateOnlineConfig(statReply(strategyOne));
    EXPECT_EQ(config->reportStrategy(), 4);

    struct Case {
        const char* name;
        const char* reply;
    };
    // Each row spoils one thing in an otherwise acceptable reply. Version 9 is newer than 2, so
    // age alone would not reject the type 1 rows, and an rs of 5 would show in the strategy. The
    // version 0 row uses type 2, which has no record yet: 0 does not count as newer even than
    // nothing.
    const Case ignored[] = {
        {"no m", R"({"cfg":{"1":{"c":{"rs":5},"v":9}}})"},
        {"m not text", R"({"cfg":{"1":{"c":{"rs":5},"v":9,"m":7}}})"},
        {"c not an object", R"({"cfg":{"1":{"c":[1],"v":9,"m":"x"}}})"},
        {"v not a number", R"({"cfg":{"1":{"c":{"rs":5},"v":"9","m":"x"}}})"},
        {"a reply with mid", R"({"mid":"abc","cfg":{"1":{"c":{"rs":5},"v":9,"m":"x"}}})"},
        {"cfg not an object", R"({"cfg":[{"c":{"rs":5},"v":9,"m":"x"}]})"},
        {"version 0", R"({"cfg":{"2":{"c":{"k":1},"v":0,"m":"x"}}})"},
    };
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.name);
        holder->updateOnlineConfig(statReply(c.reply));
        EXPECT_EQ(config->reportStrategy(), 4);
        EXPECT_EQ(holder->getConfig(1)->version, 2u);
        EXPECT_EQ(holder->getConfig(2), std::nullopt);
    }
}

// Follows records through two replies and a restart: first taken in memory, then written, then
// brought back into force from the database by initSingleton.
TEST(LMStatDataConfigHolderTest, ApplicationPropertiesAndStoredRecordsAtTheNextLaunch) {
    TemporaryDevice device;
    auto holder = LMStatDataConfigHolder::initSingleton();
    EXPECT_EQ(LMStatConfig::getInstance()->getCustomProperty("colour", Value("grey")),
              Value("grey"));
    holder->updateOnlineConfig(statReply(
        R"({"cfg":{"1":{"c":{"rs":2,"__HIBERNATE__":"1.5"},"v":3,"m":"a"},"2":{"c":{"colour":"red"},"v":1,"m":"b"}}})"));
    EXPECT_EQ(LMStatConfig::getInstance()->getCustomProperty("colour", Value("grey")),
              Value("red"));
    // This reply names type 2 only. Its record goes from version 1 to 2 while type 1 stays at
    // version 3, which is why the encoded versions below are 3 and 2.
    holder->updateOnlineConfig(statReply(R"({"cfg":{"2":{"c":{"colour":"blue"},"v":2,"m":"c"}}})"));
    EXPECT_EQ(LMStatConfig::getInstance()->getCustomProperty("colour", Value("grey")),
              Value("blue"));
    Value encoded = Value::emptyDictionary();
    holder->encode(encoded);
    EXPECT_EQ(encoded, statReply(R"({"cfg":{"1":{"v":3},"2":{"v":2}}})"));
    // Without this wait the restart could come before the rows are written, and the checks after
    // it would find old records or none.
    drainStatStore();

    device.restart();
    // No holder exists after a restart until initSingleton makes one. Until then the stored
    // hibernation has no effect, so statEnable is back at its default of true.
    EXPECT_EQ(LMStatDataConfigHolder::getInstance(), nullptr);
    EXPECT_TRUE(LMStatConfig::getInstance()->statEnable());
    // Making the holder loads the stored rows and applies them: strategy 2, hibernation and the
    // blue of the later record, not the red it replaced.
    holder = LMStatDataConfigHolder::initSingleton();
    EXPECT_EQ(LMStatConfig::getInstance()->reportStrategy(), 2);
    EXPECT_FALSE(LMStatConfig::getInstance()->statEnable());  // still hibernating
    EXPECT_EQ(LMStatConfig::getInstance()->getCustomProperty("colour", Value("grey")),
              Value("blue"));
}

// encodeWithNoContent gives a dictionary the record's version alone; the holder's encode
// sends back each version in force that way.
TEST(LMStatDataConfigHolderTest, VersionsAreSentBackWithoutContent) {
    TemporaryDevice device;
    LMStatDataConfig record = sdkRecord(R"({"rs":1})");
    // Above 2147483647, the largest signed 32-bit value; passed through an int32_t it would come
    // out as -294967296. The expected values are therefore written as int64_t.
    record.version = 4000000000u;  // unsigned 32-bit
    Value json = Value::dictionary({{"kept", 1}});
    record.encodeWithNoContent(&json);
    // The version is added to what the dictionary already holds, so "kept" survives, and neither
    // content nor md5 is written.
    EXPECT_EQ(json, Value::dictionary({{"kept", 1}, {"v", int64_t(4000000000)}}));
    record.encodeWithNoContent(nullptr);  // nothing happens

    auto holder = LMStatDataConfigHolder::initSingleton();
    holder->setConfig(record);
    Value sent = Value::emptyDictionary();
    holder->encode(sent);
    // Type 2 has no record, yet its key is still sent, with an empty dictionary in place of a
    // version.
    EXPECT_EQ(
        sent,
        Value::dictionary(
            {{"cfg", Value::dictionary({{"1", Value::dictionary({{"v", int64_t(4000000000)}})},
                                        {"2", Value::emptyDictionary()}})}}));
}

// The holder's own handle on the database file: opened once and kept, on the file the
// store uses (an older file moved into place first), closed and opened again, and the file
// removed by deleteDB.
TEST(LMStatDataConfigHolderTest, OwnDatabaseHandleOnTheStatisticsFile) {
    TemporaryDevice device;
    auto holder = LMStatDataConfigHolder::initSingleton();
    const std::string current = holderDocumentsFile(LMStatStore::kFileName);
    const std::string legacy = holderDocumentsFile(LMStatStore::kLegacyFileName);
    auto files = NSFileManager::defaultManager();

    // An older file with a row of its own replaces the current one.
    sqlite3* old = nullptr;
    // Opening creates the file at the older path; the marker table makes its content recognisable
    // after the move.
    ASSERT_EQ(sqlite3_open(legacy.c_str(), &old), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old, "create table marker(a); insert into marker values (7)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Closed before getDB is called, so the file is moved with no connection of the test's still
    // open on it.
    sqlite3_close(old);
    sqlite3* db = holder->getDB();
    ASSERT_TRUE(db);
    EXPECT_EQ(holder->getDB(), db);
    // SQLite reports the path the connection was opened on, which shows that the handle uses the
    // current name. The marker row read below shows that the content came from the older file.
    EXPECT_EQ(std::string(sqlite3_db_filename(db, "main")), current);
    EXPECT_FALSE(files->fileExistsAtPath(legacy));
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select a from marker", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 7);
    // SQLite does not fully close a connection that still has a prepared statement, so this comes
    // before closeDB.
    sqlite3_finalize(statement);

    holder->closeDB();
    // The earlier db pointer is dead after closeDB. The new handle is not compared with it, since
    // an allocator may hand out the same address again.
    sqlite3* again = holder->getDB();
    ASSERT_TRUE(again);
    EXPECT_EQ(std::string(sqlite3_db_filename(again, "main")), current);

    holder->deleteDB();
    EXPECT_FALSE(files->fileExistsAtPath(current));
    holder->closeDB();  // twice is harmless

    // A file that cannot be opened: no handle, logged under debug.
    LMStatConfig::getInstance()->setDebugEnable(true);
    // A directory at the database path makes the open fail. It can only be created because
    // deleteDB has just removed the file of that name.
    ASSERT_TRUE(files->createDirectoryAtPath(current + "/", true, nullptr));
    // The capture has to exist before getDB runs, as the message is logged during that call.
    LogCapture log;
    EXPECT_FALSE(holder->getDB());
    EXPECT_TRUE(log.contains("open sqlite db failed."));
    LMStatConfig::getInstance()->setDebugEnable(false);
}
