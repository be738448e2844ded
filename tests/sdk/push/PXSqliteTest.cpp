// Groups: the database file (made with its table and version marker, the legacy file
// moved in, a damaged file made again); row 2 (registration) and row 3 (unregistered
// status) written on the queue and read back; bound statements.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/push/PXSetting.h"
#include "sdk/push/PXSqlite.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Exercises PXSqlite through its own methods and checks the result with a second SQLite connection
// to the same file, found by joining its name to the documents folder. Stores run on a write
// queue, so a test drains that queue before it looks at the file or loads a row. The virtual clock
// supplies the update times.
std::string documents(std::string_view file) {
    return stringByAppendingPathComponent(
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).front(),
        file);
}

// Runs SQL on a file of its own connection; the rows as "a|b|c" texts.
std::vector<std::string> query(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        // sqlite3_open can hand back a connection even when it fails, so it is closed on this path
        // too. Closing a null one does nothing.
        sqlite3_close(db);
        return rows;
    }
    // The lambda captures nothing, which lets it convert to the plain C callback. The result
    // vector reaches it through the context pointer.
    sqlite3_exec(
        db, sql.c_str(),
        [](void* context, int columns, char** values, char**) {
            std::string row;
            // SQLite passes a null pointer for a NULL column, which becomes the text "NULL". An
            // empty text adds nothing between the bars, as in "3||0".
            for (int i = 0; i < columns; ++i)
                row += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
            static_cast<std::vector<std::string>*>(context)->push_back(row);
            // Any other answer would make sqlite3_exec stop before the remaining rows.
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return rows;
}

class PXSqliteTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // PXDebugLog prints nothing while this switch is off.
        PXSetting::getInstance()->enableDebug(true);
    }
    // Asks for the instance on each call, so no reference is held across a device restart.
    PXSqlite& table() { return *PXSqlite::getInstance(); }
    // Waits for every write queued so far.
    void drain() {
        // The empty block comes after the writes already queued, and sync returns once it has run.
        // This relies on the queue running its blocks in order.
        table().writeQueue()->sync([] {});
    }
    // Leaves out update_time, so the expected texts do not depend on the clock, and sorts by type
    // to give a fixed order.
    std::vector<std::string> rows() {
        return query(documents(PXSqlite::kFileName),
                     "select type,account,is_registered from register_tag_model order by type");
    }

    TemporaryDevice device_;
};

}  // namespace

TEST_F(PXSqliteTest, FirstUseMakesTheFileTableAndVersionMarker) {
    // An integer that was never stored reads as 0, so 0 here means that no marker has been
    // written.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("LMSTAT_SDK_DB_VER"), 0);
    table().launch();
    // SQLite keeps the text of the create statement, so even a change of spacing fails here. An
    // INTEGER primary key needs no separate index, which is why there is one entry.
    EXPECT_EQ(query(documents(".quvo_analysis.db"), "select sql from sqlite_master"),
              std::vector<std::string>{
                  "CREATE TABLE register_tag_model(type INTEGER,account TEXT,is_registered "
                  "INTEGER,update_time TEXT,PRIMARY KEY(type))"});
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("LMSTAT_SDK_DB_VER"), 1);
    EXPECT_EQ(table().loadRegisterModel(), std::nullopt);
    // Without a row the status is 2, distinct from the stored values 0 and 1.
    EXPECT_EQ(table().loadUnRegisterStatus(), 2);
}

TEST_F(PXSqliteTest, LegacyFileReplacesTheCurrentOne) {
    table().storeRegisterModel({.Account = "current", .IsRegistered = 1, .UpdateTime = {}});
    drain();
    ASSERT_EQ(rows(), std::vector<std::string>{"2|current|1"});
    // Copying the drained file gives a valid legacy database with the same table. The update below
    // then makes its account differ, so the load shows which file won.
    ASSERT_TRUE(NSFileManager::defaultManager()->copyItemAtPath(documents(".quvo_analysis.db"),
                                                                documents("quvo_analysis.db")));
    query(documents("quvo_analysis.db"), "update register_tag_model set account='legacy'");

    device_.restart();
    const auto model = table().loadRegisterModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Account, "legacy");
    // The old name must be gone, or the same file could replace newer data at a later start.
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(documents("quvo_analysis.db")));
}

TEST_F(PXSqliteTest, RegisterRowIsOneRowWithItsAccountAndTime) {
    // An update before any registration adds no row.
    table().updateRegisterStatus(0);
    drain();
    EXPECT_EQ(rows(), std::vector<std::string>{});

    // A missing account has to be stored as empty text, because loadRegisterModel answers nothing
    // for a row whose account is NULL.
    table().storeRegisterModel({.Account = std::nullopt, .IsRegistered = 1, .UpdateTime = {}});
    drain();
    auto model = table().loadRegisterModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Account, "");  // the empty text, not none
    EXPECT_EQ(model->IsRegistered, 1);
    EXPECT_EQ(model->UpdateTime, "2015-01-01 08:00:00");

    // UpdateTime is passed in empty and filled from the clock when storing, so 61 seconds after
    // 08:00:00 the row reads 08:01:01.
    clock_.advanceBy(61);
    // The quotes and the SQL inside this account would break a statement built by pasting text.
    // They come back unchanged, and the table still has one row.
    table().storeRegisterModel({.Account = "o'brien\"; drop table register_tag_model; --",
                                .IsRegistered = 1,
                                .UpdateTime = {}});
    table().updateRegisterStatus(0);
    drain();
    EXPECT_EQ(rows(), std::vector<std::string>{"2|o'brien\"; drop table register_tag_model; --|0"});
    model = table().loadRegisterModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Account, "o'brien\"; drop table register_tag_model; --");
    EXPECT_EQ(model->IsRegistered, 0);
    EXPECT_EQ(model->UpdateTime, "2015-01-01 08:01:01");
}

TEST_F(PXSqliteTest, UnregisteredStatusIsRowThreeAndTheCallbackRunsOnMain) {
    EXPECT_EQ(table().loadUnRegisterStatus(), 2);
    bool called = false;
    table().storeUnRegisterStatus(1, [&] {
        EXPECT_TRUE(NSThread::isMainThread());
        called = true;
    });
    // The callback is delivered while the clock runs, so the test waits for it instead of draining
    // the queue.
    EXPECT_TRUE(clock_.runUntil([&] { return called; }));
    EXPECT_EQ(table().loadUnRegisterStatus(), 1);
    // The callback is optional; null is accepted.
    table().storeUnRegisterStatus(0, nullptr);
    drain();
    EXPECT_EQ(table().loadUnRegisterStatus(), 0);
    EXPECT_EQ(rows(), std::vector<std::string>{"3||0"});
    EXPECT_EQ(table().loadRegisterModel(), std::nullopt);  // row 3 is not row 2
}

TEST_F(PXSqliteTest, RowsWithNullsAreNotUsed) {
    // Opens the connection first, since updateDatabase answers -1 without one.
    table().launch();
    EXPECT_EQ(table().updateDatabase("insert into register_tag_model values(?, ?, ?, ?)",
                                     {Value(2), Value(), Value(1), Value("t")}),
              SQLITE_OK);
    EXPECT_EQ(table().loadRegisterModel(), std::nullopt);
    // Here the NULL is in is_registered, so the status reads as 2, the same as with no row at all.
    EXPECT_EQ(table().updateDatabase("insert into register_tag_model values(?, ?, ?, ?)",
                                     {Value(3), Value(""), Value(), Value("t")}),
              SQLITE_OK);
    EXPECT_EQ(table().loadUnRegisterStatus(), 2);
}

TEST_F(PXSqliteTest, StatementsBindTheirValuesAndAreNeverCut) {
    table().launch();
    // The account is 3000 characters long and the statement is padded with 2000 spaces, which
    // SQLite ignores. A fixed buffer shorter than either would show up as a failure or a shortened
    // account.
    const std::string account(3000, 'a');
    const std::string sql =
        "insert into register_tag_model values(2, ?, 1, ?)" + std::string(2000, ' ');
    EXPECT_EQ(table().updateDatabase(sql, {Value(account), Value("t")}), SQLITE_OK);
    EXPECT_EQ(table().loadRegisterModel()->Account, account);
    // A failure answers SQLite's code and logs it; without a connection, -1.
    LogCapture log;
    EXPECT_EQ(table().updateDatabase("insert into nowhere values(1)"), SQLITE_ERROR);
    EXPECT_TRUE(log.contains("Failed to execute sql:insert into nowhere values(1) for reason:"));
    table().closeDB();
    EXPECT_EQ(table().updateDatabase("select 1"), -1);
}

TEST_F(PXSqliteTest, DamagedFileIsMadeAgain) {
    // These bytes lack the header of a SQLite file. SQLite reads the file lazily, so opening can
    // succeed and the first statement is what fails, hence the logged "create table" below.
    ASSERT_TRUE(
        writeToFile(Data(std::vector<uint8_t>(4096, 0x5a)), documents(".quvo_analysis.db"), false));
    LogCapture log;
    // Stored without calling launch first, so this one store has to open the file, replace it and
    // still keep its row.
    table().storeRegisterModel({.Account = "after", .IsRegistered = 1, .UpdateTime = {}});
    drain();
    EXPECT_TRUE(log.contains("Failed to execute sql:create table"));
    EXPECT_EQ(rows(), std::vector<std::string>{"2|after|1"});
    EXPECT_EQ(table().loadRegisterModel()->Account, "after");
}
