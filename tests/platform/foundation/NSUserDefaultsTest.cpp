// Groups: persistence (write-through, reopen, file place and form); typed reads;
// faults (a damaged file, a failed write, values no property list holds).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSUserDefaults.h"
#include "tests/support/TemporaryDevice.h"

namespace {

class NSUserDefaultsTest : public ::testing::Test {
protected:
    std::string preferencesFile() const {
        return device_.path() + "/apps/com.vesk.app/Library/Preferences/com.vesk.app.plist";
    }
    TemporaryDevice device_;
};

}  // namespace

TEST_F(NSUserDefaultsTest, PersistsEveryChangeAcrossAReopen) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->path(), preferencesFile());
    defaults->setObject(Value(Data{1, 2, 3}), "c");
    defaults->setObject(Value::dictionary({{"SysConf_HSH_EditBook", 0}}), "kSysConfigs");
    defaults->setInteger(7, "n");
    defaults->setObject(Value("gone"), "m");
    defaults->removeObjectForKey("m");
    // No synchronize: a process that ends now has lost nothing.

    device_.restart();
    auto reopened = NSUserDefaults::standardUserDefaults();
    ASSERT_NE(reopened, defaults);
    EXPECT_EQ(reopened->dataForKey("c"), Data({1, 2, 3}));
    EXPECT_EQ(reopened->dictionaryForKey("kSysConfigs"),
              Value::dictionary({{"SysConf_HSH_EditBook", 0}}));
    EXPECT_EQ(reopened->integerForKey("n"), 7);
    EXPECT_FALSE(reopened->objectForKey("m"));
    EXPECT_TRUE(reopened->synchronize());

    // The file is the platform's binary form, readable only by the app.
    auto bytes = dataWithContentsOfFile(preferencesFile());
    ASSERT_TRUE(bytes);
    NSPropertyListSerialization::NSPropertyListFormat format{};
    auto plist = NSPropertyListSerialization::propertyListWithData(*bytes, 0, &format);
    ASSERT_TRUE(plist);
    EXPECT_EQ(format, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ((*plist)["n"], Value(7));
    struct stat st {};
    ASSERT_EQ(::stat(preferencesFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct ReadCase {
    const char* name;
    Value stored;
    std::optional<std::string> text;
    int64_t integer;
    bool truth;
    bool isData;
};

TEST_F(NSUserDefaultsTest, TypedReadsAnswerByKind) {
    const ReadCase cases[] = {
        {.name = "string",
         .stored = Value("12 apples"),
         .text = "12 apples",
         .integer = 12,
         .truth = true,
         .isData = false},
        {.name = "integer",
         .stored = Value(5),
         .text = "5",
         .integer = 5,
         .truth = true,
         .isData = false},
        {.name = "bool",
         .stored = Value(false),
         .text = std::nullopt,
         .integer = 0,
         .truth = false,
         .isData = false},
        {.name = "data",
         .stored = Value(Data{0}),
         .text = std::nullopt,
         .integer = 0,
         .truth = false,
         .isData = true},
        {.name = "array",
         .stored = Value::array({1}),
         .text = std::nullopt,
         .integer = 0,
         .truth = false,
         .isData = false},
    };
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setObject(c.stored, "key");
        EXPECT_EQ(defaults->stringForKey("key"), c.text);
        EXPECT_EQ(defaults->integerForKey("key"), c.integer);
        EXPECT_EQ(defaults->boolForKey("key"), c.truth);
        EXPECT_EQ(defaults->dataForKey("key").has_value(), c.isData);
    }
    defaults->setObject(Value(), "key");  // null removes
    EXPECT_FALSE(defaults->objectForKey("key"));
    EXPECT_EQ(defaults->integerForKey("absent"), 0);
    EXPECT_FALSE(defaults->arrayForKey("absent"));
}

TEST_F(NSUserDefaultsTest, StartsEmptyOnADamagedFileAndReplacesIt) {
    NSUserDefaults::standardUserDefaults();  // makes the home
    ASSERT_TRUE(writeToFile(Data::fromString("bplist00 cut short"), preferencesFile(), true));
    device_.restart();
    LogCapture log;
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->dictionaryRepresentation(), Value::emptyDictionary());
    EXPECT_TRUE(log.contains("starting empty"));
    defaults->setObject(Value("x"), "k");
    device_.restart();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("k"), "x");
}

TEST_F(NSUserDefaultsTest, ReportsAFailedWriteUntilSynchronizeSucceeds) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value("before"), "k");
    // The folder is replaced by a file: writes fail, the old file is gone with it.
    const std::string folder = std::filesystem::path(preferencesFile()).parent_path();
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(writeToFile(Data::fromString("x"), folder, false));
    {
        LogCapture log;
        defaults->setObject(Value("after"), "k");
        EXPECT_TRUE(log.contains("could not write"));
        EXPECT_FALSE(defaults->synchronize());
    }
    EXPECT_EQ(defaults->stringForKey("k"), "after");  // memory keeps the value
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(defaults->synchronize());
    device_.restart();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("k"), "after");
}

TEST_F(NSUserDefaultsTest, RefusesValuesNoPropertyListHolds) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value("kept"), "k");
    LogCapture log;
    defaults->setObject(Value::array({Value(std::string("\xFF"))}), "k");
    EXPECT_TRUE(log.contains("refused"));
    EXPECT_EQ(defaults->stringForKey("k"), "kept");
}
