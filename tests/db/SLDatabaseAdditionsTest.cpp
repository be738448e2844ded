// Groups: single-value queries; schema questions (tables, columns, quoting of table
// names); header pragmas; SQL validation.
#include "platform/foundation/NSLog.h"
#include "tests/db/SLDatabaseFixture.h"

// Each test starts with one table of a single row, holding an integer, a text, a blob and two
// reals, plus an index. The base SetUp() runs first because the statements here need db_.
class SLDatabaseAdditionsTest : public SLDatabaseTest {
protected:
    void SetUp() override {
        SLDatabaseTest::SetUp();
        // A fatal failure here keeps the test body from running on a half-built table. The blob
        // x'0a0b' is the bytes 10 and 11.
        ASSERT_TRUE(db_->executeStatements(
            "create table Feed (ID integer primary key, JSON text, Pic blob, Score real, At real);"
            "insert into Feed values (7, 'seven', x'0a0b', 2.5, 1418000000);"
            "create index FeedScore on Feed (Score);"));
    }
};

// Each typed getter reads the first column of the first row. What it answers without a row depends
// on its type: zero or false for numbers, nullopt for text, data and dates.
TEST_F(SLDatabaseAdditionsTest, SingleValuesFromTheFirstRow) {
    EXPECT_EQ(db_->stringForQuery("select JSON from Feed where ID = ?", {7}), "seven");
    EXPECT_EQ(db_->intForQuery("select ID from Feed"), 7);
    // INT64_MAX would be damaged if it passed through a 32-bit integer or a double on the way in
    // or out.
    EXPECT_EQ(db_->longForQuery("select ? * 1", {INT64_MAX}), INT64_MAX);
    EXPECT_TRUE(db_->boolForQuery("select count(*) from Feed"));
    EXPECT_EQ(db_->doubleForQuery("select Score from Feed"), 2.5);
    EXPECT_EQ(db_->dataForQuery("select Pic from Feed"), (Data{10, 11}));
    EXPECT_EQ(db_->dateForQuery("select At from Feed"), NSDate{1418000000});

    // No row, or a failing query: the empty value, and no result set left open.
    LogCapture log;
    const char* none = "select JSON from Feed where ID = 0";
    EXPECT_EQ(db_->stringForQuery(none), std::nullopt);
    EXPECT_EQ(db_->intForQuery(none), 0);
    EXPECT_EQ(db_->longForQuery(none), 0);
    EXPECT_FALSE(db_->boolForQuery(none));
    EXPECT_EQ(db_->doubleForQuery(none), 0.0);
    EXPECT_EQ(db_->dataForQuery(none), std::nullopt);
    EXPECT_EQ(db_->dateForQuery(none), std::nullopt);
    // A query without rows is no error, so nothing may be logged. The failing query comes after
    // this check, so that any line it logs does not count here.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(db_->intForQuery("select nothing from nowhere"), 0);
    // A result set left open would keep its statement active, and with it a read lock on the
    // database.
    EXPECT_FALSE(db_->hasOpenResultSets());
}

TEST_F(SLDatabaseAdditionsTest, TablesAndColumnsIgnoreCase) {
    for (const char* name : {"feed", "FEED", "Feed"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(db_->tableExists(name));
        EXPECT_TRUE(db_->columnExistsInTableWithName("json", name));
        EXPECT_TRUE(db_->columnExistsInTableWithName("Json", name));
        // This call takes the table first and the column second, the reverse of
        // columnExistsInTableWithName().
        EXPECT_TRUE(db_->columnExistsColumnName(name, "id"));
    }
    EXPECT_FALSE(db_->tableExists("FeedScore"));  // an index, not a table
    EXPECT_FALSE(db_->tableExists("noti"));
    EXPECT_FALSE(db_->columnExistsInTableWithName("title", "feed"));
    // A missing table answers false for its columns, just like a missing column.
    EXPECT_FALSE(db_->columnExistsInTableWithName("id", "noti"));
    EXPECT_FALSE(db_->hasOpenResultSets());
}

// The name goes into the pragma's text, so it is quoted: any name works and none can
// add SQL of its own.
TEST_F(SLDatabaseAdditionsTest, AnyTableNameWorksInTableSchemas) {
    // An apostrophe, a piece of SQL with its own statement, and a name with a space and non-ASCII
    // letters.
    for (const char* name : {"it's", "a'); drop table Feed; --", "名前 with space"}) {
        SCOPED_TRACE(name);
        // Table names cannot be bound as parameters, so the test builds a quoted identifier by
        // wrapping the name in double quotes and doubling those inside. Going byte by byte is fine
        // for UTF-8, where a quote byte is never part of a longer character.
        std::string quotedName = "\"";
        for (char c : std::string(name))
            quotedName += c == '"' ? std::string("\"\"") : std::string(1, c);
        quotedName += "\"";
        ASSERT_TRUE(db_->executeUpdate("create table " + quotedName + " (Body text)"));
        EXPECT_TRUE(db_->tableExists(name));
        EXPECT_TRUE(db_->columnExistsInTableWithName("body", name));
        auto rs = db_->getTableSchema(name);
        ASSERT_TRUE(rs && rs->next());
        EXPECT_EQ(rs->stringForColumn("name"), "Body");
        rs->close();
    }
    // Feed would be gone if the second name had run as SQL.
    EXPECT_TRUE(db_->tableExists("Feed"));
}

// SQLite keeps temporary tables in a schema table of their own, so the answer has to draw on both.
// An integer primary key creates no index of its own, which is why only FeedScore is listed.
TEST_F(SLDatabaseAdditionsTest, SchemaListsTablesAndIndexes) {
    ASSERT_TRUE(db_->executeUpdate("create temp table Scratch (x)"));
    auto rs = db_->getSchema();
    ASSERT_TRUE(rs);
    std::vector<std::string> entries;
    while (rs->next())
        entries.push_back(*rs->stringForColumn("type") + " " + *rs->stringForColumn("name"));
    EXPECT_EQ(entries,
              (std::vector<std::string>{"table Feed", "index FeedScore", "table Scratch"}));
}

// SQLite reports these header fields as signed 32-bit numbers. 0xfffffffe comes back as -2 and has
// to be turned into the unsigned value again.
TEST_F(SLDatabaseAdditionsTest, HeaderPragmasKeepAllThirtyTwoBits) {
    EXPECT_EQ(db_->userVersion(), 0u);
    EXPECT_EQ(db_->applicationID(), 0u);
    for (uint32_t value : {7u, 0x7fffffffu, 0xfffffffeu}) {
        SCOPED_TRACE(value);
        db_->setUserVersion(value);
        // Flipping the lowest bit gives the two fields different values, for example 7 and 6, so
        // mixing them up would fail.
        db_->setApplicationID(value ^ 1u);
        EXPECT_EQ(db_->userVersion(), value);
        EXPECT_EQ(db_->applicationID(), value ^ 1u);
    }
    EXPECT_FALSE(db_->hasOpenResultSets());
}

// Validation prepares the statement without stepping it, so the delete leaves its row in place.
// Preparing also looks up names, so a well-formed select from a missing table fails too.
TEST_F(SLDatabaseAdditionsTest, ValidatesWithoutRunning) {
    NSError error;
    EXPECT_TRUE(db_->validateSQL("delete from Feed", &error));
    EXPECT_EQ(db_->intForQuery("select count(*) from Feed"), 1);
    EXPECT_FALSE(db_->validateSQL("delete form Feed", &error));
    // The SQLite code arrives under NSCocoaErrorDomain here, not under the domain that a failed
    // executeUpdate() uses.
    EXPECT_TRUE(error.is(NSCocoaErrorDomain, SQLITE_ERROR));
    EXPECT_EQ(error.localizedDescription(), "near \"form\": syntax error");
    EXPECT_FALSE(db_->validateSQL("select * from nowhere"));
}
