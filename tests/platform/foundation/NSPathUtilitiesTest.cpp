// Groups: the sandbox (home and its folders under the device folder); path strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSPathUtilities.h"
#include "tests/support/TemporaryDevice.h"

// Checks that the sandbox paths hang off the current device folder, and that the path helpers
// split, join and tidy strings as expected. The device folder is state shared by the whole
// process, so a test that changes it has to put it back before the next one runs. The string cases
// are plain data, mostly run through a table; the tilde case at the end needs a device, since its
// result is compared with the home directory.
TEST(NSPathUtilitiesTest, SandboxLandsUnderTheDeviceFolder) {
    TemporaryDevice device;
    const std::string home = NSHomeDirectory();
    EXPECT_EQ(home, device.path() + "/apps/com.vesk.app");
    // Nothing in the test creates these folders, so they must exist by the time the home path has
    // been returned.
    for (const char* sub :
         {"Documents", "Library", "Library/Caches", "Library/Preferences", "tmp"}) {
        SCOPED_TRACE(sub);
        EXPECT_TRUE(std::filesystem::is_directory(home + "/" + sub));
    }
    EXPECT_EQ(NSTemporaryDirectory(), home + "/tmp/");
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true),
              std::vector<std::string>{home + "/Documents"});
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSAllDomainsMask, true),
              std::vector<std::string>{home + "/Library/Caches"});
    // With the last argument false the tilde stays in the result instead of the full home path.
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, false),
              std::vector<std::string>{"~/Library"});
    EXPECT_TRUE(
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSSystemDomainMask, true).empty());

    // A second device is a second, empty phone.
    {
        // The inner scope matters: this device has to be destroyed before the check after the
        // block, which expects the first one to be current again.
        TemporaryDevice other;
        EXPECT_EQ(NSHomeDirectory(), other.path() + "/apps/com.vesk.app");
    }
    EXPECT_EQ(NSHomeDirectory(), home);  // the first device again
}

TEST(NSPathUtilitiesTest, DeviceFolderComesFromTheEnvironment) {
    TemporaryDirectory folder;
    const char* old = std::getenv("VESK_DEVICE_DIR");
    // Copied before setenv, which may invalidate the pointer getenv returned. Later, old is only
    // tested for null, to tell an unset variable from an empty one.
    const std::string saved = old ? old : "";
    ::setenv("VESK_DEVICE_DIR", (folder.path() + "/").c_str(), 1);
    // An empty path makes the folder come from the variable; its trailing slash is dropped in the
    // result.
    DeviceFolder::setPath({});
    EXPECT_EQ(DeviceFolder::path(), folder.path());
    EXPECT_EQ(NSHomeDirectory(), folder.path() + "/apps/com.vesk.app");
    // An identifier that would climb out of the apps folder is replaced whole by "unknown".
    EXPECT_EQ(DeviceFolder::appContainerPath("../escape"), folder.path() + "/apps/unknown");
    EXPECT_EQ(DeviceFolder::appContainerPath(".."), folder.path() + "/apps/unknown");
    if (old)
        ::setenv("VESK_DEVICE_DIR", saved.c_str(), 1);
    else
        ::unsetenv("VESK_DEVICE_DIR");
    DeviceFolder::resetSharedInstances();
}

struct PathCase {
    const char* path;
    const char* last;
    const char* deletingLast;
    const char* extension;
    const char* deletingExtension;
};

TEST(NSPathUtilitiesTest, PathStringsFollowThePlatform) {
    // Just the last dot starts an extension, so "b.tar.gz" gives "gz", and a leading dot starts
    // none, so ".hidden" has no extension.
    const PathCase cases[] = {
        {.path = "/a/b.txt",
         .last = "b.txt",
         .deletingLast = "/a",
         .extension = "txt",
         .deletingExtension = "/a/b"},
        {.path = "a/b/",
         .last = "b",
         .deletingLast = "a",
         .extension = "",
         .deletingExtension = "a/b"},
        {.path = "/", .last = "/", .deletingLast = "/", .extension = "", .deletingExtension = "/"},
        {.path = "/a",
         .last = "a",
         .deletingLast = "/",
         .extension = "",
         .deletingExtension = "/a"},
        {.path = "b.tar.gz",
         .last = "b.tar.gz",
         .deletingLast = "",
         .extension = "gz",
         .deletingExtension = "b.tar"},
        {.path = "dir/.hidden",
         .last = ".hidden",
         .deletingLast = "dir",
         .extension = "",
         .deletingExtension = "dir/.hidden"},
        {.path = "", .last = "", .deletingLast = "", .extension = "", .deletingExtension = ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lastPathComponent(c.path), c.last);
        EXPECT_EQ(stringByDeletingLastPathComponent(c.path), c.deletingLast);
        EXPECT_EQ(pathExtension(c.path), c.extension);
        EXPECT_EQ(stringByDeletingPathExtension(c.path), c.deletingExtension);
    }
    EXPECT_EQ(stringByAppendingPathComponent("/a/", "/b"), "/a/b");
    EXPECT_EQ(stringByAppendingPathComponent("", "b"), "b");
    EXPECT_EQ(stringByAppendingPathComponent("/", "b"), "/b");
    EXPECT_EQ(stringByAppendingPathComponent("a", ""), "a");
    EXPECT_EQ(stringByAppendingPathExtension("a/b", "png"), "a/b.png");
    EXPECT_EQ(stringByStandardizingPath("/a//b/./c/../d/"), "/a/b/d");
    // There is nothing above the root, so ".." there is dropped.
    EXPECT_EQ(stringByStandardizingPath("/../a"), "/a");
    EXPECT_EQ(pathComponents("/a//b/"), (std::vector<std::string>{"/", "a", "b"}));
    TemporaryDevice device;
    EXPECT_EQ(stringByStandardizingPath("~/Documents"), NSHomeDirectory() + "/Documents");
}
