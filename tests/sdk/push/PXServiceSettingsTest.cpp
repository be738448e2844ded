// Groups: the documented defaults; the "Push" dictionary of the settings file (texts, a
// numeric port, entries of other kinds); overrides.
#include <gtest/gtest.h>

#include "platform/foundation/NSFileContents.h"
#include "sdk/push/PXServiceSettings.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

// Checks which source decides the push host and port: the built-in defaults, the "Push" section of
// the settings file, or an override set in code. The settings are read while a TemporaryDevice
// exists, and a settings file has to be in the bundle folder before the device is made from it. An
// entry that cannot be used leaves the default in force.
TEST(PXServiceSettingsTest, ShipsTheDocumentedValues) {
    TemporaryDevice device;
    EXPECT_EQ(PXServiceSettings::host(), "127.0.0.1");
    EXPECT_EQ(PXServiceSettings::port(), 8080);
    EXPECT_EQ(PXServiceSettings::httpRegistrationAddress(), "http://127.0.0.1:8080/");
}

TEST(PXServiceSettingsTest, PushDictionaryOfTheFileReplacesDefaults) {
    struct Case {
        const char* name;
        Value file;
        std::string host;
        uint16_t port;
    };
    // A port may be a number or a text of digits, so "7070" gives 7070, while "eighty" keeps 8080.
    // 70000 does not fit in uint16_t and must be refused, as a plain cast would turn it into 4464.
    const Case cases[] = {
        {.name = "texts and a number",
         .file = Value::dictionary(
             {{"Push", Value::dictionary({{"Host", "push.example"}, {"Port", 9090}})}}),
         .host = "push.example",
         .port = 9090},
        {.name = "port as text",
         .file = Value::dictionary({{"Push", Value::dictionary({{"Port", "7070"}})}}),
         .host = "127.0.0.1",
         .port = 7070},
        {.name = "entries of other kinds",
         .file =
             Value::dictionary({{"Push", Value::dictionary({{"Host", 5}, {"Port", "eighty"}})}}),
         .host = "127.0.0.1",
         .port = 8080},
        {.name = "port out of range",
         .file = Value::dictionary({{"Push", Value::dictionary({{"Port", 70000}})}}),
         .host = "127.0.0.1",
         .port = 8080},
        {.name = "top-level keys are the app's",
         .file = Value::dictionary({{"Host", "app.example"}}),
         .host = "127.0.0.1",
         .port = 8080},
        {.name = "section not a dictionary",
         .file = Value::dictionary({{"Push", "push.example"}}),
         .host = "127.0.0.1",
         .port = 8080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, so no file is left over from the row before. It is
        // declared before the device and therefore outlives it.
        TemporaryDirectory bundle;
        ASSERT_TRUE(writeToFile(c.file, bundle.file("Settings.plist"), true));
        TemporaryDevice device(bundle.path());
        EXPECT_EQ(PXServiceSettings::host(), c.host);
        EXPECT_EQ(PXServiceSettings::port(), c.port);
    }
}

TEST(PXServiceSettingsTest, OverridesWinAndArePutBack) {
    TemporaryDevice device;
    // setOverride answers the override it replaces, here none. The text "1234" is then read as the
    // number 1234.
    EXPECT_EQ(PXServiceSettings::setOverride(PXServiceSettings::kPort, "1234"), std::nullopt);
    EXPECT_EQ(PXServiceSettings::port(), 1234);
    // Passing nullopt removes the override and hands back its old text, after which the default
    // port applies again.
    EXPECT_EQ(PXServiceSettings::setOverride(PXServiceSettings::kPort, std::nullopt), "1234");
    EXPECT_EQ(PXServiceSettings::port(), 8080);
}
