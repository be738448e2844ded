// Groups: the sandbox folders; files in the hidden ".vesk" folder and when it is made.
#include <gtest/gtest.h>

#include "app/QVFileSystem.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"
#include "tests/support/TemporaryDevice.h"

// The temporary device decides where home lies, so the expected paths are built from
// NSHomeDirectory() and not written out.
TEST(QVFileSystemTest, NamesTheSandboxFolders) {
    TemporaryDevice device;
    const std::string home = NSHomeDirectory();
    EXPECT_TRUE(home.starts_with(device.path()));
    EXPECT_EQ(QVFileSystem::HomePath(), home);
    EXPECT_EQ(QVFileSystem::DocPath(), home + "/Documents");
    EXPECT_EQ(QVFileSystem::LibPath(), home + "/Library");
    EXPECT_EQ(QVFileSystem::TempPath(), home + "/tmp");
    EXPECT_FALSE(QVFileSystem::AppPath().empty());
}

// With a bundle path given, home is the folder that holds the bundle, so Documents and Library
// stand next to Vesk.app and not inside it.
TEST(QVFileSystemTest, PhoneContainersKeepDocumentsBesideTheBundle) {
    TemporaryDevice device("/var/mobile/Applications/1A2B-3C4D/Vesk.app");
    EXPECT_EQ(QVFileSystem::DocPath(), "/var/mobile/Applications/1A2B-3C4D/Documents");
    EXPECT_EQ(QVFileSystem::LibPath(), "/var/mobile/Applications/1A2B-3C4D/Library");
    EXPECT_EQ(QVFileSystem::AppPath(), "/var/mobile/Applications/1A2B-3C4D/Vesk.app");
}

TEST(QVFileSystemTest, MakesTheHiddenFolderOncePerRun) {
    TemporaryDevice device;
    auto files = NSFileManager::defaultManager();
    const std::string hidden = QVFileSystem::DocPath() + "/.vesk";
    // Asking for DocPath() alone must not make the folder; the first filePathInDoc() does.
    EXPECT_FALSE(files->fileExistsAtPath(hidden));

    const std::string path = QVFileSystem::filePathInDoc("CMD.plist");
    EXPECT_EQ(path, hidden + "/CMD.plist");
    bool isFolder = false;
    EXPECT_TRUE(files->fileExistsAtPath(hidden, &isFolder));
    EXPECT_TRUE(isFolder);
    EXPECT_FALSE(files->fileExistsAtPath(path));  // only the folder is made

    // Removed later in the same run: not made again.
    ASSERT_TRUE(files->removeItemAtPath(hidden));
    // The path still comes back although its folder is gone, so a caller who removes the folder
    // during a run cannot count on writing there.
    EXPECT_EQ(QVFileSystem::filePathInDoc("Splash"), hidden + "/Splash");
    EXPECT_FALSE(files->fileExistsAtPath(hidden));

    // The next run makes it again.
    device.restart();
    // Called only for its side effect of making the folder.
    QVFileSystem::filePathInDoc("CMD.plist");
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(hidden));
}
