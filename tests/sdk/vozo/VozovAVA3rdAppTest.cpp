// Groups: the running app's description from its bundle (icon choice and fallbacks);
// the dictionary form; equality; callback schemes and whether an app answers them.
#include <gtest/gtest.h>

#include "platform/device/SpringBoard.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Builds small app bundles and descriptions and checks what VozovAVA3rdApp makes of them.
// currentApp() takes its name, identifier and icon from the bundle given to the TemporaryDevice
// and its appKey from the registration, so a test prepares both before asking. The other tests
// fill in a description by hand and follow it through the dictionary form, isEqual and the
// callback scheme. iconList makes the plist's icon array; without names it gives an empty list, a
// different case from a missing key.
Value iconList(std::initializer_list<Value> names) { return Value::array(names); }

}  // namespace

TEST(VozovAVA3rdAppTest, CurrentAppTakesItsIconFromTheBundle) {
    struct Case {
        const char* name;
        Value info;                      // besides the identifier and display name
        std::vector<const char*> files;  // icon files in the bundle, each holding its name
        std::optional<std::string> icon;
    };
    const Case cases[] = {
        {.name = "one listed icon",
         .info = Value::dictionary({{"CFBundleIconFiles", iconList({"AppIcon60x60@2x.png"})}}),
         .files = {"AppIcon60x60@2x.png", "icon@2x.png"},
         .icon = "AppIcon60x60@2x.png"},
        {.name = "three listed icons: the second",
         .info = Value::dictionary({{"CFBundleIconFiles", iconList({"a.png", "b.png", "c.png"})}}),
         .files = {"a.png", "b.png", "c.png"},
         .icon = "b.png"},
        {.name = "listed under the primary icon",
         .info = Value::dictionary(
             {{"CFBundleIcons",
               Value::dictionary(
                   {{"CFBundlePrimaryIcon",
                     Value::dictionary({{"CFBundleIconFiles", iconList({"a", "b"})}})}})}}),
         .files = {"a", "b"},
         .icon = "b"},
        {.name = "none listed: the first fallback there",
         .info = Value::dictionary({}),
         .files = {"Icon.png", "Icon@2x.png"},
         .icon = "Icon@2x.png"},
        {.name = "empty list: fallbacks",
         .info = Value::dictionary({{"CFBundleIconFiles", iconList({})}}),
         .files = {"icon.png"},
         .icon = "icon.png"},
        {.name = "listed icon missing: fallbacks",
         .info = Value::dictionary({{"CFBundleIconFiles", iconList({"gone.png"})}}),
         .files = {"icon@2x.png"},
         .icon = "icon@2x.png"},
        {.name = "no icon at all",
         .info = Value::dictionary({}),
         .files = {},
         .icon = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so no icon file of an earlier case can be picked up as a
        // fallback.
        TemporaryDirectory bundle;
        Value info = c.info;
        info.set("CFBundleIdentifier", "com.example.iconic");
        info.set("CFBundleDisplayName", "图标");
        ASSERT_TRUE(writeToFile(info, bundle.file("Info.plist"), true));
        // Each file's content is its own name, so comparing iconData below tells which file was
        // chosen.
        for (const char* file : c.files)
            ASSERT_TRUE(writeToFile(Data::fromString(file), bundle.file(file), false));
        // Created after the bundle is filled, and declared after the directory so that it is
        // destroyed before it.
        TemporaryDevice device(bundle.path());

        const auto app = VozovAVA3rdApp::currentApp();
        EXPECT_EQ(app->name, "图标");
        EXPECT_EQ(app->bundleID, "com.example.iconic");
        // Nothing is registered in this test, so the key and the aid stay unset instead of
        // becoming empty strings.
        EXPECT_EQ(app->appKey, std::nullopt);
        EXPECT_EQ(app->aid, std::nullopt);
        if (c.icon)
            EXPECT_EQ(app->iconData, Data::fromString(*c.icon));
        else
            EXPECT_EQ(app->iconData, std::nullopt);
    }
}

TEST(VozovAVA3rdAppTest, CurrentAppCarriesTheRegisteredKey) {
    TemporaryDevice device;
    quietVozoAid();  // registration would ask the real service for an aid
    ASSERT_TRUE(VozovAVA::registerApp("3718"));
    EXPECT_EQ(VozovAVA3rdApp::currentApp()->appKey, "3718");
    device.restart();  // a new process starts unregistered
    EXPECT_EQ(VozovAVA3rdApp::currentApp()->appKey, std::nullopt);
    // The hooks are shared by the whole process and would otherwise carry over into the next test.
    VozovAVA::hooks() = {};
}

TEST(VozovAVA3rdAppTest, DictionaryFormLeavesOutWhatIsUnsetAndReadsOnlyRightKinds) {
    VozovAVA3rdApp app;
    app.name = "Vesk";
    app.appKey = "3718";
    app.iconData = Data{1, 2};
    // bundleID and aid were never set, so the form has no entries for them.
    const Value form = VozovAVA3rdApp::dictionaryWithApp(app);
    EXPECT_EQ(form,
              Value::dictionary({{"name", "Vesk"}, {"appKey", "3718"}, {"iconData", Data{1, 2}}}));
    const auto back = VozovAVA3rdApp::appWithDictionary(form);
    ASSERT_TRUE(back);
    // Compared through the dictionary form because isEqual looks at neither the name nor the icon
    // and would miss their loss.
    EXPECT_EQ(VozovAVA3rdApp::dictionaryWithApp(*back), form);

    // A value of the wrong kind drops only its own field: the number for name, the text for
    // iconData and the bytes for aid are skipped, while appKey is kept. Only an input that is no
    // dictionary at all gives no description.
    const auto odd = VozovAVA3rdApp::appWithDictionary(Value::dictionary(
        {{"name", 7}, {"appKey", "k"}, {"iconData", "not bytes"}, {"aid", Data{1}}}));
    ASSERT_TRUE(odd);
    EXPECT_EQ(VozovAVA3rdApp::dictionaryWithApp(*odd), Value::dictionary({{"appKey", "k"}}));
    EXPECT_FALSE(VozovAVA3rdApp::appWithDictionary(Value("app")));
}

TEST(VozovAVA3rdAppTest, DescriptionsAreEqualByAppKeyAndBundleIdentifier) {
    // Takes just the two fields that decide equality and the name, which must not.
    auto make = [](std::optional<std::string> key, std::optional<std::string> bundle,
                   std::optional<std::string> name) {
        VozovAVA3rdApp app;
        app.appKey = std::move(key);
        app.bundleID = std::move(bundle);
        app.name = std::move(name);
        return app;
    };
    const VozovAVA3rdApp base = make("3718", "com.vesk.app", "Vesk");
    EXPECT_TRUE(base.isEqual(base));
    EXPECT_TRUE(base.isEqual(make("3718", "com.vesk.app", "other name")));
    EXPECT_FALSE(base.isEqual(make("3719", "com.vesk.app", "Vesk")));
    EXPECT_FALSE(base.isEqual(make("3718", "com.vesk.other", "Vesk")));
    // A missing key doesn't act as a wildcard: it differs from a set one even when the bundle
    // identifiers match.
    EXPECT_FALSE(base.isEqual(make(std::nullopt, "com.vesk.app", "Vesk")));
    // Two missing values count as equal, so descriptions with neither key nor identifier are equal
    // whatever their names.
    EXPECT_TRUE(
        make(std::nullopt, std::nullopt, "a").isEqual(make(std::nullopt, std::nullopt, "b")));
}

TEST(VozovAVA3rdAppTest, CallbackSchemesAndWhetherAnAppAnswersThem) {
    TemporaryDevice device;
    EXPECT_EQ(VozovAVA3rdApp::callbackSchemePrefix(), "vz");
    EXPECT_EQ(VozovAVA3rdApp::callbackSchemeWithAppKey("3718"), "vz3718://");

    VozovAVA3rdApp app;
    VozovAVA::enableDebugMode(true);
    LogCapture log;
    // Without a key there is no scheme to look up; the answer is false, and the log says it is a
    // default.
    EXPECT_FALSE(app.isAppInstalled());
    EXPECT_TRUE(log.contains("VozovAVA3rdApp isAppInstalled appKey 为空，默认返回未安装！"));

    app.appKey = "3718";
    EXPECT_EQ(app.callbackScheme(), "vz3718://");
    EXPECT_FALSE(app.isAppInstalled());
    // Apps declare the bare scheme "vz3718", while callbackScheme() adds "://" to make a URL of
    // it. The same question turns from false to true through this installation alone.
    ASSERT_TRUE(SpringBoard::installApplication({"com.vesk.app", "Vesk", {"vz3718"}}));
    EXPECT_TRUE(app.isAppInstalled());
    app.appKey = "key with spaces";  // no URL can be made of it
    EXPECT_FALSE(app.isAppInstalled());
}
