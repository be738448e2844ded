// Groups: sharing (two clients, in one process and across processes, see each other's
// contents through the files); named pasteboards (create, find, remove, persistence,
// transient ones ending with their app); contents (items, types, data, text, change
// count); outside input (damaged files read as empty and are replaced).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/device/SpringBoard.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "tests/support/TemporaryDevice.h"

class UIPasteboardTest : public ::testing::Test {
protected:
    TemporaryDevice device_;
};

// The app writes a registration record; a test double of the Lumechat app, with a handle
// of its own made after a restart, reads it and answers on another pasteboard.
TEST_F(UIPasteboardTest, TwoClientsExchangeContentsThroughFiles) {
    auto appSide = UIPasteboard::pasteboardWithName("lumechat_register", true);
    ASSERT_TRUE(appSide);
    const Value record =
        Value::dictionary({{"lm5a17c03e9b42d6f8", Value::dictionary({{"appName", "Vesk"}})}});
    const auto plist = NSPropertyListSerialization::dataWithPropertyList(
        record, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(appSide->setData(*plist, "content"));

    device_.restart();
    auto doubleSide = UIPasteboard::pasteboardWithName("lumechat_register", false);
    ASSERT_TRUE(doubleSide);
    const auto read = doubleSide->dataForPasteboardType("content");
    ASSERT_TRUE(read);
    EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(*read), record);
    ASSERT_TRUE(UIPasteboard::generalPasteboard()->setValue(Value("1.5"), "version"));

    // The app's old handle sees the double's write.
    EXPECT_EQ(UIPasteboard::generalPasteboard()->dataForPasteboardType("version"),
              Data::fromString("1.5"));
    EXPECT_TRUE(std::ifstream(UIPasteboard::pathForName(UIPasteboardNameGeneral)).good());
}

TEST_F(UIPasteboardTest, AnotherProcessSeesTheSameContents) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto board = UIPasteboard::pasteboardWithName(
            "vozovava_request_900150983CD24FB0D6963F7D28E17F72", true);
        const bool ok = board && board->setPersistent(true) &&
                        board->setItems({Value::dictionary({{"transferObject", Data{1, 2, 3}}}),
                                         Value::dictionary({{"sdkVersion", "003133000"}})});
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto board = UIPasteboard::pasteboardWithName(
        "vozovava_request_900150983CD24FB0D6963F7D28E17F72", false);
    ASSERT_TRUE(board);
    EXPECT_TRUE(board->persistent());
    const auto items = board->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["transferObject"], Value(Data{1, 2, 3}));
    EXPECT_EQ(items[1]["sdkVersion"], Value("003133000"));
}

// A write that replaces every item keeps the header of the file as it is on disk now, not
// as this process last saw it: another process's writes in between count.
TEST_F(UIPasteboardTest, ReplacingWriteSeesAnotherProcessesChanges) {
    auto board = UIPasteboard::pasteboardWithName("lumechat_data", true);
    ASSERT_TRUE(board && board->setData(Data{1}, "content"));
    ASSERT_EQ(board->dataForPasteboardType("content"), (Data{1}));
    ASSERT_EQ(board->changeCount(), 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto other = UIPasteboard::pasteboardWithName("lumechat_data", false);
        const bool ok = other && other->setPersistent(true) && other->setData(Data{2}, "content") &&
                        other->setData(Data{3}, "content");
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(board->setData(Data{4}, "content"));
    EXPECT_EQ(board->changeCount(), 4);
    EXPECT_TRUE(board->persistent());
    EXPECT_EQ(board->dataForPasteboardType("content"), (Data{4}));
    ASSERT_TRUE(board->setData(Data{5}, "content"));  // its own write known: no read needed
    EXPECT_EQ(board->changeCount(), 5);
    EXPECT_TRUE(board->persistent());
}

// Every change is a read-modify-write of the file; without the lock, writers racing on
// threads would lose each other's items.
TEST_F(UIPasteboardTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            auto board = UIPasteboard::pasteboardWithName("shared", true);
            for (int i = 0; i < kEach; ++i)
                board->addItems({Value::dictionary({{"n", t * 100 + i}})});
        });
    }
    for (auto& w : writers) w.join();
    auto board = UIPasteboard::pasteboardWithName("shared", false);
    EXPECT_EQ(board->numberOfItems(), size_t(kThreads * kEach));
    EXPECT_EQ(board->changeCount(), kThreads * kEach);
}

TEST_F(UIPasteboardTest, NamedPasteboardsAreCreatedFoundAndRemoved) {
    EXPECT_FALSE(UIPasteboard::pasteboardWithName("lumechat_sdk_infomation", false));
    EXPECT_FALSE(UIPasteboard::pasteboardWithName("", true));
    auto made = UIPasteboard::pasteboardWithName("lumechat_data", true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "lumechat_data");
    EXPECT_FALSE(made->persistent());
    EXPECT_EQ(made->numberOfItems(), 0u);
    EXPECT_TRUE(UIPasteboard::pasteboardWithName("lumechat_data", false));

    // Names that look like paths stay inside the folder.
    auto odd = UIPasteboard::pasteboardWithName("../../etc/passwd", true);
    ASSERT_TRUE(odd);
    EXPECT_EQ(UIPasteboard::pathForName("../../etc/passwd").find(".."), std::string::npos);

    made->setString("x");
    UIPasteboard::removePasteboardWithName("lumechat_data");
    EXPECT_FALSE(UIPasteboard::pasteboardWithName("lumechat_data", false));
    EXPECT_FALSE(made->string());  // a removed pasteboard reads as empty
    EXPECT_EQ(made->changeCount(), 0);

    // The general pasteboard always exists and cannot be removed.
    UIPasteboard::generalPasteboard()->setString("copied");
    UIPasteboard::removePasteboardWithName(UIPasteboardNameGeneral);
    EXPECT_EQ(UIPasteboard::pasteboardWithName(UIPasteboardNameGeneral, false)->string(), "copied");
    EXPECT_TRUE(UIPasteboard::generalPasteboard()->persistent());
}

TEST_F(UIPasteboardTest, TransientPasteboardsEndWithTheAppThatMadeThem) {
    ASSERT_TRUE(SpringBoard::installApplication({"com.vesk.app", "Vesk", {}}));
    auto app = SpringBoard::launchApplication("com.vesk.app", {});
    auto transient = UIPasteboard::pasteboardWithName("scratch", true);
    auto kept = UIPasteboard::pasteboardWithName("lumechat_file", true);
    ASSERT_TRUE(kept->setPersistent(true));
    ASSERT_TRUE(transient->setString("gone soon"));
    app.reset();  // the app (the main bundle, com.vesk.app) ends
    EXPECT_FALSE(UIPasteboard::pasteboardWithName("scratch", false));
    EXPECT_TRUE(UIPasteboard::pasteboardWithName("lumechat_file", false));
}

TEST_F(UIPasteboardTest, ContentsByTypeTextAndChangeCount) {
    auto board = UIPasteboard::generalPasteboard();
    EXPECT_EQ(board->changeCount(), 0);
    EXPECT_FALSE(board->string());
    ASSERT_TRUE(board->setString("一句话"));
    EXPECT_EQ(board->string(), "一句话");
    EXPECT_EQ(board->pasteboardTypes(), std::vector<std::string>{UIPasteboardTypeUTF8PlainText});
    EXPECT_EQ(board->changeCount(), 1);

    // Setting by type replaces every item; adding appends.
    ASSERT_TRUE(board->setData(Data{0x62, 0x70}, "content"));
    ASSERT_TRUE(
        board->addItems({Value::dictionary({{"userInfo", Value::dictionary({{"k", 1}})}})}));
    EXPECT_EQ(board->numberOfItems(), 2u);
    EXPECT_EQ(board->changeCount(), 3);
    EXPECT_FALSE(board->string());
    EXPECT_TRUE(board->containsPasteboardTypes({"other", "content"}));
    EXPECT_FALSE(board->dataForPasteboardType("userInfo"));  // only the first item is read by type
    const auto dict = board->items()[1]["userInfo"];
    EXPECT_EQ(dict, Value::dictionary({{"k", 1}}));

    // A value other than data or text reads as a binary property list.
    ASSERT_TRUE(board->setValue(Value::dictionary({{"version", "1.5"}}), "info"));
    const auto bytes = board->dataForPasteboardType("info");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(*bytes),
              Value::dictionary({{"version", "1.5"}}));

    // Refused writes change nothing.
    LogCapture log;
    EXPECT_FALSE(board->setItems({Value("not an item")}));
    EXPECT_FALSE(board->setValue(Value(), "null"));
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(board->changeCount(), 4);
    EXPECT_TRUE(board->valueForPasteboardType("info"));

    ASSERT_TRUE(board->setItems({}));
    EXPECT_EQ(board->numberOfItems(), 0u);
    EXPECT_TRUE(board->pasteboardTypes().empty());
}

TEST_F(UIPasteboardTest, DamagedContentsReadAsEmptyAndAreReplaced) {
    auto board = UIPasteboard::pasteboardWithName("lumechat_data", true);
    ASSERT_TRUE(board->setString("before"));
    std::ofstream(UIPasteboard::pathForName("lumechat_data"), std::ios::trunc)
        << "bplist00\xff\xff";
    LogCapture log;
    EXPECT_TRUE(UIPasteboard::pasteboardWithName("lumechat_data", false));  // it still exists
    EXPECT_EQ(board->numberOfItems(), 0u);
    EXPECT_TRUE(log.contains("cannot be read"));
    ASSERT_TRUE(board->setString("after"));
    EXPECT_EQ(board->string(), "after");

    // A file that names another pasteboard is not taken for this one.
    auto other = UIPasteboard::pasteboardWithName("other", true);
    ASSERT_TRUE(other->setString("other's"));
    std::filesystem::copy_file(UIPasteboard::pathForName("other"),
                               UIPasteboard::pathForName("lumechat_data"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(board->string());
}
