// Groups: the main bundle (resources/, information, resources); string tables in
// their forms; another folder as the main bundle.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/SourceTree.h"
#include "tests/support/TemporaryDevice.h"

TEST(NSBundleTest, MainBundleIsTheResourcesFolder) {
    auto bundle = NSBundle::mainBundle();
    // The expected folder follows the environment: the value of VESK_RESOURCES_DIR when it is set,
    // otherwise resources/ in the source tree. The test therefore holds in both set-ups.
    const char* env = std::getenv("VESK_RESOURCES_DIR");
    EXPECT_EQ(bundle->bundlePath(), env ? std::string(env) : SourceTree::path("resources"));
    EXPECT_EQ(bundle->bundleIdentifier(), "com.vesk.app");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleExecutable"), Value("Vesk"));
    EXPECT_TRUE(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").isString());
    EXPECT_TRUE(bundle->objectForInfoDictionaryKey("CFBundleVersion").isString());
    EXPECT_TRUE(bundle->objectForInfoDictionaryKey("NoSuchKey").isNull());
    EXPECT_EQ(bundle->pathForResource("Info", "plist"), bundle->bundlePath() + "/Info.plist");
    // The extension may come apart from the name or as part of it; an empty extension must not add
    // a dot of its own.
    EXPECT_EQ(bundle->pathForResource("Info.plist", ""), bundle->bundlePath() + "/Info.plist");
    EXPECT_FALSE(bundle->pathForResource("NoSuchFile", "png"));
    // When the bundle folder is called resources, this path leads back to the Info.plist found
    // above. The refusal is then about the name climbing out of the bundle, not about a missing
    // file.
    EXPECT_FALSE(bundle->pathForResource("../resources/Info", "plist"));
    EXPECT_EQ(NSBundle::mainBundle(), bundle);  // shared
}

TEST(NSBundleTest, LooksUpStringTablesInEveryForm) {
    TemporaryDirectory dir;
    // The identifier written here comes back below as the last part of the home folder's path.
    ASSERT_TRUE(writeToFile(Value::dictionary({{"CFBundleIdentifier", "com.example.double"}}),
                            dir.file("Info.plist"), true));
    // One table gathers the accepted forms. The last escape is a surrogate pair: D83D and DE00
    // join to U+1F600, so the two must be decoded together.
    ASSERT_TRUE(writeToFile(Data::fromString("/* a comment */\n"
                                             "\"确定\" = \"OK\";\n"
                                             "// another\n"
                                             "\"quote\" = \"say \\\"hi\\\"\\n\";\n"
                                             "bare_key = bare.value;\n"
                                             "\"escaped\" = \"\\U4E2D\\U6587 \\UD83D\\UDE00\";\n"
                                             "\"only key\";\n"),
                            dir.file("Localizable.strings"), true));
    // UTF-16 with a byte-order mark, as the platform's tools write them.
    std::u16string utf16 = u"\uFEFF\"Cancel\" = \"取消\";";
    Data le;
    // Each unit goes out low byte first whatever the host's byte order, so the mark U+FEFF becomes
    // the bytes FF FE and U+53D6 becomes D6 53.
    for (char16_t c : utf16) {
        const uint8_t pair[2] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)};
        le.appendBytes(pair, 2);
    }
    ASSERT_TRUE(writeToFile(le, dir.file("HNNetworking.strings"), true));
    ASSERT_TRUE(
        writeToFile(Value::dictionary({{"k", "from a plist"}}), dir.file("Plist.strings"), true));
    ASSERT_TRUE(writeToFile(Data::fromString("\"broken\" = \"no semicolon\""),
                            dir.file("Broken.strings"), true));

    // From here on mainBundle() answers with dir, so it must be asked after this line. dir is
    // declared first and so outlives the device.
    TemporaryDevice device(dir.path());
    auto bundle = NSBundle::mainBundle();
    EXPECT_EQ(bundle->bundlePath(), dir.path());
    EXPECT_EQ(NSHomeDirectory(), device.path() + "/apps/com.example.double");

    // An empty table name means Localizable. A key that is not found gives back value, or the key
    // itself when value is empty.
    struct Row {
        const char* key;
        const char* value;
        const char* table;
        std::string expected;
    };
    const Row rows[] = {
        {"确定", "", "", "OK"},
        {"quote", "", "Localizable", "say \"hi\"\n"},
        {"bare_key", "", "", "bare.value"},
        {"escaped", "", "", "中文 😀"},
        {"only key", "", "", "only key"},
        {"Cancel", "", "HNNetworking", "取消"},
        {"k", "", "Plist", "from a plist"},
        {"absent", "fallback", "", "fallback"},
        {"absent", "", "", "absent"},
        {"absent", "", "NoSuchTable", "absent"},
        {"broken", "", "Broken", "broken"},  // a table that does not parse is empty
        {"x", "", "../Localizable", "x"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(bundle->localizedStringForKey(r.key, r.value, r.table), r.expected);
    }
}
