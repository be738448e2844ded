// Groups: compression checked against the gzip command both ways; large and random
// input; levels; expansion of damaged, tiny and bomb input; the file helpers in a
// temporary device; the dictionary setters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"
#include "sdk/vozo/stats/NSData+VZSDKGZIP.h"
#include "sdk/vozo/stats/NSFileManager+Utilities.h"
#include "sdk/vozo/stats/NSMutableDictionary+VZSDKSetValue.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// The fixed seed gives the same bytes on every run, so a failing size or round trip can be
// repeated. Each draw is 32 bits wide and the cast keeps its low 8.
Data vzsdkRandomBytes(size_t count) {
    std::mt19937 random(42);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return Data(std::move(bytes));
}

// ASSERT_TRUE leaves only this helper, not the calling test: a failed write is reported here and
// the caller's next lines still run.
void vzsdkWrite(const std::string& path, const Data& data) {
    ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(path, data));
}

// A file that cannot be read comes back as empty Data, so it shows up as a failed comparison in
// the test rather than as access to an empty optional.
Data vzsdkRead(const std::string& path) {
    return NSFileManager::defaultManager()->contentsAtPath(path).value_or(Data());
}

}  // namespace

TEST(VZSDKGZIPTest, AgreesWithTheGzipCommand) {
    TemporaryDirectory dir;
    const std::optional<Data> ours = vzsdk_gzippedData(Data::fromString("abc"));
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->bytes()[0], 0x1f);  // a gzip member
    vzsdkWrite(dir.file("ours.gz"), *ours);
    // gzip checks the CRC and the length in the trailer, so exit status 0 vouches for the whole
    // member. The comparison that follows then covers the content.
    ASSERT_EQ(
        std::system(("gzip -dc " + dir.file("ours.gz") + " > " + dir.file("ours.txt")).c_str()), 0);
    EXPECT_EQ(vzsdkRead(dir.file("ours.txt")), Data::fromString("abc"));

    vzsdkWrite(dir.file("theirs.txt"), Data::fromString("abc"));
    ASSERT_EQ(
        std::system(("gzip -c " + dir.file("theirs.txt") + " > " + dir.file("theirs.gz")).c_str()),
        0);
    // The command puts the source file's name into the header, so this also proves that the reader
    // skips that optional field before the compressed data.
    EXPECT_EQ(vzsdk_gunzippedData(vzsdkRead(dir.file("theirs.gz"))), Data::fromString("abc"));
    EXPECT_EQ(vzsdk_gunzippedData(*ours), Data::fromString("abc"));
}

TEST(VZSDKGZIPTest, RandomBytesMakeOneWholeStream) {
    const Data input = vzsdkRandomBytes(100000);
    const std::optional<Data> packed = vzsdk_gzippedData(input);
    ASSERT_TRUE(packed);
    EXPECT_GT(packed->length(), 100000u);  // random bytes do not shrink: the buffer grew
    EXPECT_EQ(vzsdk_gunzippedData(*packed), input);

    struct Level {
        const char* name;
        float level;
        bool compresses;
    };
    // The scale is a float with 0 for stored and 1 for best. A negative level still compresses,
    // while 2.0 lies past the top and must give nullopt instead of being cut back to the best
    // level.
    const Level levels[] = {
        {.name = "stored", .level = 0.0f, .compresses = true},
        {.name = "best", .level = 1.0f, .compresses = true},
        {.name = "default", .level = -0.5f, .compresses = true},
        {.name = "above 9", .level = 2.0f, .compresses = false},
    };
    // A run of one letter survives each accepted level unchanged, including the stored one, so
    // only the round trip is compared and not the packed size.
    const Data text = Data::fromString(std::string(5000, 'a'));
    for (const Level& l : levels) {
        SCOPED_TRACE(l.name);
        const auto out = vzsdk_gzippedDataWithCompressionLevel(text, l.level);
        ASSERT_EQ(out.has_value(), l.compresses);
        if (out) {
            EXPECT_EQ(vzsdk_gunzippedData(*out), text);
        }
    }
    // Empty input gives nullopt and not a gzip member with no content, so a caller cannot take
    // nullopt to mean that compression failed.
    EXPECT_EQ(vzsdk_gzippedData(Data()), std::nullopt);
}

TEST(VZSDKGZIPTest, ExpansionRefusesBadInput) {
    const Data packed = *vzsdk_gzippedData(vzsdkRandomBytes(5000));
    struct Case {
        const char* name;
        Data input;
    };
    // A gzip trailer is 8 bytes, so cutting 10 removes it and the last 2 bytes of compressed data:
    // the stream never reaches its end. The single byte is just the first half of the two-byte
    // gzip signature.
    const Case cases[] = {
        {.name = "empty", .input = Data()},
        {.name = "truncated", .input = Data(packed.bytes(), packed.length() - 10)},
        {.name = "one byte", .input = Data{0x1f}},
        {.name = "not compressed", .input = Data::fromString("plain text, not a stream")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the truncated case this means that the bytes expanded before the cut are dropped,
        // not handed back as a partial result.
        EXPECT_EQ(vzsdk_gunzippedData(c.input), std::nullopt);
    }
    // A zlib stream (not gzip) is recognised by its header too.
    const Data zlibStream{0x78, 0x9c, 0x4b, 0x4c, 0x4a, 0x06, 0x00, 0x02, 0x4d, 0x01, 0x27};
    // The caller does not say which wrapping the data has; the same call takes both.
    EXPECT_EQ(vzsdk_gunzippedData(zlibStream), Data::fromString("abc"));
}

// 65 MB of zeros pack into about 64 KB; expanding them must stop at the cap.
TEST(VZSDKGZIPTest, ExpansionBombStops) {
    // The input is 1024 bytes over the cap, so nearly all of it expands normally before the limit
    // is passed.
    const std::optional<Data> bomb =
        vzsdk_gzippedData(Data(std::vector<uint8_t>(kVZSDKGunzipMaxBytes + 1024)));
    ASSERT_TRUE(bomb);
    // The packed form is tiny, so its length gives no warning. The limit has to be applied to the
    // output as it grows.
    EXPECT_LT(bomb->length(), 100000u);
    EXPECT_EQ(vzsdk_gunzippedData(*bomb), std::nullopt);
    const std::optional<Data> atCap =
        vzsdk_gzippedData(Data(std::vector<uint8_t>(kVZSDKGunzipMaxBytes)));
    // The cap is inclusive: exactly kVZSDKGunzipMaxBytes still expands in full, so the refusal
    // above comes from the extra 1024 bytes.
    EXPECT_EQ(vzsdk_gunzippedData(*atCap)->length(), kVZSDKGunzipMaxBytes);
}

TEST(VZSDKFileUtilitiesTest, FoldersAndPathsInTheAppHome) {
    // The device has to exist before the folder lookups below, since they resolve against the app
    // home that is current at the time of the call.
    TemporaryDevice device;
    const std::string documents =
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0];
    const std::string caches =
        NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true)[0];
    EXPECT_EQ(vzsdk_PathForFileInDocumentNamed("a.db"), documents + "/a.db");
    EXPECT_EQ(vzsdk_PathForFileInCacheNamed("VZSDKStatistics.db"), caches + "/VZSDKStatistics.db");
    EXPECT_EQ(vzsdk_PathForBundleDocumentNamed("x"), NSBundle::mainBundle()->bundlePath() + "/x");
    // The folder's trailing slash is not doubled when the name is joined on.
    EXPECT_EQ(vzsdk_PathForItemNamed("b", "/some/folder/"), "/some/folder/b");

    const std::string deep = documents + "/one/two";
    NSError error;
    // Neither "one" nor "two" exists yet, so the call has to create the missing parent as well.
    ASSERT_TRUE(vzsdk_CreateDirectoryIfNotExisted(deep, &error));
    EXPECT_TRUE(vzsdk_CreateDirectoryIfNotExisted(deep, &error));  // already there
    vzsdkWrite(documents + "/top.TXT", Data::fromString("1"));
    vzsdkWrite(deep + "/low.txt", Data::fromString("2"));
    vzsdkWrite(deep + "/other.png", Data::fromString("3"));

    // The listing goes down into subfolders, gives paths relative to the folder and leaves out the
    // directories themselves. It is sorted here so that the test does not depend on the order of
    // the listing.
    std::vector<std::string> files = vzsdk_FilesInFolder(documents);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"one/two/low.txt", "one/two/other.png", "top.TXT"}));
    // The extension is compared without regard to case, so "txt" finds top.TXT. Unlike
    // vzsdk_FilesInFolder, the results are full paths.
    std::vector<std::string> texts = vzsdk_PathsForDocumentsMatchingExtension("txt");
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{deep + "/low.txt", documents + "/top.TXT"}));
    EXPECT_EQ(vzsdk_PathsForItemsMatchingExtension("PNG", deep),
              (std::vector<std::string>{deep + "/other.png"}));

    EXPECT_TRUE(vzsdk_FileExists(deep + "/low.txt"));
    EXPECT_TRUE(vzsdk_RemoveFileAtPath(deep + "/low.txt"));
    EXPECT_FALSE(vzsdk_FileExists(deep + "/low.txt"));
    // Removing a file that is already gone reports false, so a caller that only wants it absent
    // must not treat false as an error.
    EXPECT_FALSE(vzsdk_RemoveFileAtPath(deep + "/low.txt"));
    EXPECT_FALSE(vzsdk_FileExists(std::nullopt));

    // Another device is another app's life: the folders follow it.
    TemporaryDevice next;
    // The string in documents still holds the first device's path, so a helper that cached its
    // folder on first use would fail here.
    EXPECT_NE(vzsdk_PathForFileInDocumentNamed("a.db"), documents + "/a.db");
}

TEST(VZSDKSetValueTest, StoresOnlyUsableValues) {
    Value::Dictionary dict{{"kept", "old"}};
    // An empty string, a null value and a missing key are each ignored. The entry under "kept"
    // must stay as it was, neither overwritten nor removed.
    vzsdk_setSafeObject(dict, "", std::string("kept"));
    vzsdk_setSafeObject(dict, Value(), std::string("kept"));
    vzsdk_setSafeObject(dict, "new", std::nullopt);
    EXPECT_EQ(dict, (Value::Dictionary{{"kept", "old"}}));
    // Zero is a usable value: the filter looks for null and empty text, not for values that count
    // as false.
    vzsdk_setSafeObject(dict, 0, std::string("zero"));
    EXPECT_EQ(dict.find("zero")->integerValue(), 0);

    // The plain setter differs twice: it stores an empty string, and a null value removes the
    // entry already under the key.
    vzsdk_setObject(dict, "", "empty");
    EXPECT_TRUE(dict.contains("empty"));
    vzsdk_setObject(dict, Value(), "kept");
    EXPECT_FALSE(dict.contains("kept"));
}
