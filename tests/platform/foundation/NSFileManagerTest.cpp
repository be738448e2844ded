// Groups: folders (create, remove, move, copy, with their errors); attributes (size,
// modification date, permissions); enumeration and sizes.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSFileManager.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

class NSFileManagerTest : public ::testing::Test {
protected:
    // A failed ASSERT returns only from this helper. The test is marked as failed but runs on
    // without the file.
    void write(const std::string& relative, std::string_view text) {
        ASSERT_TRUE(writeToFile(Data::fromString(text), dir_.file(relative), true));
    }
    NSFileManager& fm_ = *NSFileManager::defaultManager();
    // A new folder for each test, since gtest builds the fixture anew every time; the manager
    // above is shared.
    TemporaryDirectory dir_;
};

}  // namespace

TEST_F(NSFileManagerTest, CreatesRemovesMovesAndCopiesWithClearErrors) {
    NSError error;
    const std::string deep = dir_.file("a/b/c");
    // Neither a nor a/b exists yet, and without intermediates only the last folder may be created.
    EXPECT_FALSE(fm_.createDirectoryAtPath(deep, false, Value(), &error));
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
    // The error names the path that was asked for, not the parent that is missing.
    EXPECT_EQ(*error.objectForKey<std::string>(NSFilePathErrorKey), deep);
    ASSERT_TRUE(fm_.createDirectoryAtPath(deep, true));
    EXPECT_TRUE(fm_.createDirectoryAtPath(deep, true));  // already there: fine with intermediates
    // The same existing folder is an error once intermediates are not asked for.
    EXPECT_FALSE(fm_.createDirectoryAtPath(deep, false, Value(), &error));
    EXPECT_EQ(error.code, NSFileWriteFileExistsError);
    write("a/b/c/f.txt", "hello");
    EXPECT_FALSE(fm_.createDirectoryAtPath(dir_.file("a/b/c/f.txt"), true, Value(),
                                           &error));  // a file is in the way

    // Starts as false, so that true can only come from the call.
    bool isDirectory = false;
    EXPECT_TRUE(fm_.fileExistsAtPath(deep, &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_TRUE(fm_.copyItemAtPath(dir_.file("a"), dir_.file("copy")));
    EXPECT_EQ(fm_.contentsAtPath(dir_.file("copy/b/c/f.txt")), Data::fromString("hello"));
    // The refused move must leave a where it is, because the next move takes it from there.
    EXPECT_FALSE(
        fm_.moveItemAtPath(dir_.file("a"), dir_.file("copy"), &error));  // never overwrites
    EXPECT_EQ(error.code, NSFileWriteFileExistsError);
    EXPECT_TRUE(fm_.moveItemAtPath(dir_.file("a"), dir_.file("moved")));
    EXPECT_FALSE(fm_.fileExistsAtPath(dir_.file("a")));
    EXPECT_TRUE(fm_.removeItemAtPath(dir_.file("moved")));  // a whole tree
    EXPECT_FALSE(fm_.fileExistsAtPath(dir_.file("moved")));
    // The tree is already gone, so removing it again is reported as an error and not passed over.
    EXPECT_FALSE(fm_.removeItemAtPath(dir_.file("moved"), &error));
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
    EXPECT_FALSE(fm_.moveItemAtPath(dir_.file("nothing"), dir_.file("x"), &error));
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
}

TEST_F(NSFileManagerTest, AttributesGiveTypeSizeDateAndPermissions) {
    // 604800 seconds are seven days, far enough back not to be mistaken for the time of creation.
    const double weekAgo = Clock::wallTime() - 604800;
    ASSERT_TRUE(
        fm_.createFileAtPath(dir_.file("f"), Data::fromString("12345"),
                             Value::dictionary({{NSFileModificationDate, Value::date(weekAgo)},
                                                {NSFilePosixPermissions, 0600}})));
    auto attributes = fm_.attributesOfItemAtPath(dir_.file("f"));
    ASSERT_TRUE(attributes);
    EXPECT_EQ((*attributes)[NSFileType], Value(NSFileTypeRegular));
    EXPECT_EQ((*attributes)[NSFileSize], Value(5));
    // The current time has a fraction that may be rounded on its way through the file's time
    // stamp, hence the tolerance. The whole 1000 seconds set further down come back exactly.
    EXPECT_NEAR((*attributes)[NSFileModificationDate].dateValue(), weekAgo, 1e-6);
    EXPECT_EQ((*attributes)[NSFilePosixPermissions], Value(0600));

    ASSERT_TRUE(fm_.setAttributes(Value::dictionary({{NSFileModificationDate, Value::date(1000)}}),
                                  dir_.file("f")));
    EXPECT_EQ((*fm_.attributesOfItemAtPath(dir_.file("f")))[NSFileModificationDate],
              Value::date(1000));
    EXPECT_EQ((*fm_.attributesOfItemAtPath(dir_.path()))[NSFileType], Value(NSFileTypeDirectory));
    NSError error;
    EXPECT_FALSE(fm_.attributesOfItemAtPath(dir_.file("absent"), &error));
    EXPECT_EQ(error.code, NSFileReadNoSuchFileError);
}

TEST_F(NSFileManagerTest, EnumeratesFoldersAndAddsUpSizes) {
    // The folders come first, because writing a file does not create its parents. sub itself is
    // made as an intermediate.
    ASSERT_TRUE(fm_.createDirectoryAtPath(dir_.file("sub/deeper"), true));
    // The files hold 1, 2, 3 and 4 bytes, so a sum tells which of them were counted.
    write("one", "1");
    write(".hidden", "22");
    write("sub/two", "333");
    write("sub/deeper/three", "4444");

    auto all = fm_.subpathsOfDirectoryAtPath(dir_.path());
    ASSERT_TRUE(all);
    // Paths are relative to the folder and in sorted order, with hidden files and the folders
    // themselves included.
    EXPECT_EQ(*all, (std::vector<std::string>{".hidden", "one", "sub", "sub/deeper",
                                              "sub/deeper/three", "sub/two"}));
    EXPECT_EQ(fm_.contentsOfDirectoryAtPath(dir_.path()),
              (std::vector<std::string>{".hidden", "one", "sub"}));
    // 1 + 2 + 3 + 4 = 10: hidden files count, folders add nothing of their own.
    EXPECT_EQ(fm_.sizeOfItemAtPath(dir_.path()), 10u);
    EXPECT_EQ(fm_.sizeOfItemAtPath(dir_.file("sub/two")), 3u);
    // A missing item has size 0, so the size alone does not tell it from an empty file.
    EXPECT_EQ(fm_.sizeOfItemAtPath(dir_.file("absent")), 0u);

    // skipDescendants keeps the walk out of a folder.
    auto walk = fm_.enumeratorAtPath(dir_.path());
    ASSERT_TRUE(walk);
    std::vector<std::string> seen;
    while (auto next = walk->nextObject()) {
        seen.push_back(*next);
        // The skip applies to the entry returned last, so it has to be called before the next
        // nextObject(). Level 1 means directly inside the starting folder.
        if (*next == "sub") {
            EXPECT_EQ(walk->level(), 1u);
            EXPECT_EQ(walk->fileAttributes()[NSFileType], Value(NSFileTypeDirectory));
            walk->skipDescendants();
        }
    }
    // Sorted first, so that the check does not depend on the order of the walk.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{".hidden", "one", "sub"}));

    // The URL walk the image cache uses: hidden files skipped, resource values read.
    auto urls = fm_.enumeratorAtURL(NSURL::fileURLWithPath(dir_.path(), true),
                                    {NSURLIsDirectoryKey, NSURLFileSizeKey},
                                    NSDirectoryEnumerator::NSDirectoryEnumerationSkipsHiddenFiles);
    ASSERT_TRUE(urls);
    int64_t bytes = 0;
    int entries = 0;
    while (auto url = urls->nextURL()) {
        auto values = resourceValuesForKeys(
            *url, {NSURLIsDirectoryKey, NSURLFileSizeKey, NSURLTotalFileAllocatedSizeKey,
                   NSURLContentModificationDateKey});
        ASSERT_TRUE(values);
        ++entries;
        // Folders are left out of the sum but were already counted as entries.
        if (!(*values)[NSURLIsDirectoryKey].boolValue()) {
            bytes += (*values)[NSURLFileSizeKey].integerValue();
            EXPECT_TRUE((*values)[NSURLContentModificationDateKey].isDate());
            // The space taken on disk depends on the file system, so only its sign is checked.
            EXPECT_GE((*values)[NSURLTotalFileAllocatedSizeKey].integerValue(), 0);
        }
    }
    // The five are one, sub, sub/two, sub/deeper and sub/deeper/three. Their files hold 1 + 3 + 4
    // = 8 bytes; the 2 bytes of .hidden are skipped.
    EXPECT_EQ(entries, 5);
    EXPECT_EQ(bytes, 8);
    EXPECT_FALSE(fm_.enumeratorAtPath(dir_.file("one")));  // a file is no folder
}
