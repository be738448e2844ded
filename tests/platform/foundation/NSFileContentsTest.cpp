// Groups: atomic writes (replace whole, leave nothing behind, fail cleanly);
// collections as property-list files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "tests/support/TemporaryDirectory.h"

TEST(NSFileContentsTest, AtomicWritesReplaceWholeAndLeaveNothingBehind) {
    TemporaryDirectory dir;
    const std::string file = dir.file("splash.plist");
    for (bool atomically : {true, false}) {
        SCOPED_TRACE(atomically);
        ASSERT_TRUE(writeToFile(Data::fromString("first, longer contents"), file, atomically));
        // The second text is shorter than the first, so bytes left over from the old contents
        // would show in the comparison.
        ASSERT_TRUE(writeToFile(Data::fromString("second"), file, atomically));
        EXPECT_EQ(dataWithContentsOfFile(file), Data::fromString("second"));
    }
    // An empty iterator marks the end, so the distance is the number of entries: four writes to
    // one name must leave a single file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
              1);  // no temporary file

    NSError error;
    EXPECT_FALSE(writeToFile(Data::fromString("x"), dir.file("missing/folder/f"), true, &error));
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->domain, NSPOSIXErrorDomain);
    // A missing file has one code for reading and another for writing, so callers must check for
    // the one that fits the operation.
    EXPECT_FALSE(dataWithContentsOfFile(dir.file("absent"), &error));
    EXPECT_EQ(error.code, NSFileReadNoSuchFileError);
    EXPECT_FALSE(dataWithContentsOfFile(dir.path()));  // a folder is not a file
}

TEST(NSFileContentsTest, WritesCollectionsAsXMLPropertyLists) {
    TemporaryDirectory dir;
    const Value list = Value::array(
        {Value::dictionary({{"splashid", "7"}, {"starttime", 1.5e9}, {"finishdownload", true}})});
    ASSERT_TRUE(writeToFile(list, dir.file("a.plist"), true));
    EXPECT_EQ(arrayWithContentsOfFile(dir.file("a.plist")), list);
    EXPECT_FALSE(dictionaryWithContentsOfFile(dir.file("a.plist")));  // holds an array
    // The parsed list is dropped here; the call is made only for the format it reports through the
    // last argument.
    NSPropertyListSerialization::NSPropertyListFormat format{};
    NSPropertyListSerialization::propertyListWithData(*dataWithContentsOfFile(dir.file("a.plist")),
                                                      0, &format);
    EXPECT_EQ(format, NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0);

    // A bare string is not a collection, and a property list cannot hold null. Both are refused
    // without creating the file.
    EXPECT_FALSE(writeToFile(Value("text"), dir.file("b.plist"), true));
    EXPECT_FALSE(writeToFile(Value::array({Value()}), dir.file("b.plist"), true));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.plist")));
    // A file that does not parse and a file that does not exist look the same to the caller: both
    // give no collection.
    ASSERT_TRUE(writeToFile(Data::fromString("not a list"), dir.file("c.plist"), true));
    EXPECT_FALSE(dictionaryWithContentsOfFile(dir.file("c.plist")));
    EXPECT_FALSE(arrayWithContentsOfFile(dir.file("absent.plist")));
}
