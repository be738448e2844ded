// Groups: reading one query value (key forms, occurrences inside other names, escapes);
// appending parameters (joiner, escapes, fragments); query dictionaries (separators,
// malformed pieces, encodings); the library's settings record (defaults, file, override).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/NSBundle.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"
#include "tests/support/TemporaryDevice.h"

// Feeds literal URLs and queries to VozovAVA's string helpers and compares whole results, then
// follows VZSDKSettings::current() through its sources. The URL tests set nothing up. The settings
// test depends on its order: defaults first, then a bundle file, then an override, which is
// cleared again to show the file's value beneath it.
TEST(VozovAVAURLTest, QueryValueByName) {
    struct Case {
        const char* name;
        const char* key;
        const char* url;
        std::optional<std::string> value;
    };
    // In uid=5&id=7 the first id= lies inside uid=, so the search has to go on to reach 7. No
    // value means the key is absent or its bytes do not decode: %E4%BD is two bytes of a
    // three-byte UTF-8 character. A plus sign stays a plus.
    const Case cases[] = {
        {.name = "after ?", .key = "id", .url = "vz1://response?id=A1&sdkversion=2", .value = "A1"},
        {.name = "key with =", .key = "id=", .url = "vz1://response?id=A1", .value = "A1"},
        {.name = "case ignored", .key = "ID", .url = "vz1://r?Id=A1#x", .value = "A1"},
        {.name = "ends at #", .key = "code", .url = "https://h/p#code=7#more", .value = "7"},
        {.name = "at the start", .key = "a", .url = "a=1&b=2", .value = "1"},
        {.name = "inside a longer name, then a real one",
         .key = "id",
         .url = "vz1://r?uid=5&id=7",
         .value = "7"},
        {.name = "only inside a longer name", .key = "id", .url = "vz1://r?uid=5", .value = {}},
        {.name = "absent", .key = "id", .url = "vz1://r?x=1", .value = {}},
        {.name = "empty value", .key = "id", .url = "vz1://r?id=&x=1", .value = ""},
        {.name = "escapes decoded", .key = "t", .url = "x://h?t=%E4%BD%A0+%26", .value = "你+&"},
        {.name = "broken escape", .key = "t", .url = "x://h?t=%E4%BD", .value = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VozovAVA::queryValueWithName(c.key, c.url), c.value);
    }
}

TEST(VozovAVAURLTest, SerializeURLStringAppendsEscapedPairs) {
    // The pairs come out in the order given here, and the integer is written as plain digits.
    const Value::Dictionary params{{"q", Value("a b&c=/?%#")}, {"n", Value(int64_t(5))}};
    EXPECT_EQ(VozovAVA::serializeURLString("https://h/p", params),
              "https://h/p?q=a%20b%26c%3D%2F%3F%25%23&n=5");
    // The pairs go in before the first #, joined by & because a ? is already there. Then #frag is
    // put back, without #tail.
    EXPECT_EQ(VozovAVA::serializeURLString("https://h/p?x=1#frag#tail", params),
              "https://h/p?x=1&q=a%20b%26c%3D%2F%3F%25%23&n=5#frag");
    EXPECT_EQ(VozovAVA::serializeURLString("https://h/p", {}), "https://h/p?");
    EXPECT_EQ(VozovAVA::serializeURLString("https://h/p?x=1", {}), "https://h/p?x=1&");
    EXPECT_EQ(VozovAVA::serializeURLString("https://h/p", {{"k", Value("中")}}),
              "https://h/p?k=%E4%B8%AD");
    EXPECT_FALSE(VozovAVA::serializeURLString(std::nullopt, params));
}

TEST(VozovAVAURLTest, QueryDictionary) {
    // Both & and ; separate pieces. The empty piece, c with its second =, d with none and e with a
    // bad escape are left out, and a=2 replaces a=1, which leaves two entries.
    const Value::Dictionary d = VozovAVA::queryDictionaryOfURLQuery(
        "a=1&&b=%E4%B8%AD;c=x=y;d;a=2;e=%ZZ", NSUTF8StringEncoding);
    EXPECT_EQ(d, (Value::Dictionary{{"a", Value("2")}, {"b", Value("中")}}));

    // ISO Latin 1: one byte per character.
    const Value::Dictionary latin =
        VozovAVA::queryDictionaryOfURLQuery("n=caf%E9", NSISOLatin1StringEncoding);
    // E9 alone is not valid UTF-8, so this holds only if the encoding argument is used.
    EXPECT_EQ(latin, (Value::Dictionary{{"n", Value("café")}}));
}

TEST(VozovAVAURLTest, SettingsComeFromDefaultsFileAndOverride) {
    TemporaryDevice device;
    const VZSDKSettings defaults;
    EXPECT_EQ(VZSDKSettings::current().hashKey, "5d0e7b39a1c64f28e90b3d7c1a5f8e26");
    EXPECT_EQ(VozovAVA::hashKey(), defaults.hashKey);
    EXPECT_EQ(defaults.signatureSalt, "rgkc5190ws2b7m4y");
    for (const std::string* host :
         {&defaults.oauth2APIHost, &defaults.openAPIHost, &defaults.messagesAPIHost,
          &defaults.authorizePageHost, &defaults.widgetHost, &defaults.shareHost,
          &defaults.invitationHost, &defaults.statisticsHost, &defaults.downloadPage})
        EXPECT_TRUE(host->starts_with("https://")) << *host;

    // The bundle's file replaces what its "Vozo" dictionary names, as text only.
    const std::string bundle = device.path() + "/Bundle.app";
    std::filesystem::create_directories(bundle);
    // Two entries must have no effect: HashKey lies outside the Vozo dictionary, and CookieDomain
    // is an integer.
    std::ofstream(bundle + "/Settings.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << R"(<key>HashKey</key><string>top-level is not the library's</string>)"
        << R"(<key>Vozo</key><dict><key>OpenAPIHost</key><string>https://127.0.0.1:9</string>)"
        << R"(<key>CookieDomain</key><integer>5</integer></dict></dict></plist>)";
    const std::string previousBundle = NSBundle::setMainBundlePath(bundle);
    EXPECT_EQ(VZSDKSettings::current().openAPIHost, "https://127.0.0.1:9");
    EXPECT_EQ(VZSDKSettings::current().cookieDomain, defaults.cookieDomain);
    EXPECT_EQ(VZSDKSettings::current().hashKey, defaults.hashKey);

    // An override replaces the whole record and is not merged with the file: this one is built
    // from the defaults, so openAPIHost reads as the default while it is set.
    VZSDKSettings mine;
    mine.cookieDomain = ".example.test";
    EXPECT_FALSE(VZSDKSettings::setOverride(mine));
    EXPECT_EQ(VZSDKSettings::current().cookieDomain, ".example.test");
    EXPECT_EQ(VZSDKSettings::current().openAPIHost, defaults.openAPIHost);
    EXPECT_TRUE(VZSDKSettings::setOverride(std::nullopt));
    EXPECT_EQ(VZSDKSettings::current().openAPIHost, "https://127.0.0.1:9");
    // The bundle path is put back for the tests that follow; a failed EXPECT above does not return
    // early, so this line is still reached.
    NSBundle::setMainBundlePath(previousBundle);
}
