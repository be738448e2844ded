// Groups: typed reads by position and by name; null columns; value kinds; whole rows
// (the three dictionaries and key-value filling); closing; the single-value and
// schema additions of the database.
#include <sqlite3.h>

#include <map>
#include <string>

#include "platform/foundation/NSLog.h"
#include "tests/sdk/vozo/VZSDKSLDatabaseFixture.h"

namespace {

// Every test here starts with rs_ already standing on the table's single row, which has one column
// of each storage kind and a fifth that is null. The base fixture supplies db_, so its SetUp has
// to run before anything touches the database.
class VZSDKSLResultSetRowTest : public VZSDKSLDatabaseTest {
protected:
    void SetUp() override {
        VZSDKSLDatabaseTest::SetUp();
        ASSERT_TRUE(db_->executeUpdate(
            "create table t (Time REAL, Count INTEGER, Name TEXT, Bytes BLOB, Empty)"));
        // The values are chosen to expose lossy reads: 1420070400.5 has an exact binary form, so
        // it can be compared with plain equality, and 1 << 40 does not fit in 32 bits, so a
        // narrowed integer read would show.
        ASSERT_TRUE(db_->executeUpdate("insert into t values (?, ?, ?, ?, NULL)",
                                       {1420070400.5, int64_t{1} << 40, "name", Data{9, 8}}));
        rs_ = db_->executeQuery("select * from t");
        // A result set has no current row until next() has been called. A fatal failure here also
        // keeps the test body from running, so the tests can use rs_ without checking it again.
        ASSERT_TRUE(rs_ && rs_->next());
    }
    std::shared_ptr<VZSDKSLResultSet> rs_;
};

}  // namespace

TEST_F(VZSDKSLResultSetRowTest, ReadsByPositionAndByNameInAnyCase) {
    for (const char* name : {"Time", "time", "TIME", "tImE"}) {
        SCOPED_TRACE(name);
        // The lookup by name ignores case, so each spelling must reach column 0. The text form of
        // the real keeps its fraction.
        EXPECT_EQ(rs_->stringForColumn(name), "1420070400.5");
        EXPECT_DOUBLE_EQ(rs_->doubleForColumn(name), 1420070400.5);
        EXPECT_EQ(rs_->dateForColumn(name)->timeIntervalSince1970, 1420070400.5);
    }
    EXPECT_EQ(rs_->longForColumn("count"), int64_t{1} << 40);
    EXPECT_EQ(rs_->longLongIntForColumnIndex(1), int64_t{1} << 40);
    EXPECT_TRUE(rs_->boolForColumn("TIME"));
    EXPECT_EQ(rs_->stringForColumnIndex(2), "name");
    EXPECT_STREQ(rs_->UTF8StringForColumnName("name"), "name");
    EXPECT_EQ(rs_->dataForColumn("bytes"), (Data{9, 8}));
    EXPECT_EQ(rs_->dataNoCopyForColumnIndex(3)->size(), 2u);
    EXPECT_EQ(rs_->columnNameForIndex(0), "Time");
    EXPECT_EQ(rs_->columnCount(), 5);
}

TEST_F(VZSDKSLResultSetRowTest, NullAndMissingColumnsReadEmpty) {
    LogCapture log;
    // A column holding null and a column that does not exist must read alike through each getter:
    // empty optionals, a null pointer, zero or false. Only the logged warning and the index of -1
    // tell them apart.
    for (const char* name : {"empty", "no such column"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rs_->stringForColumn(name), std::nullopt);
        EXPECT_EQ(rs_->dateForColumn(name), std::nullopt);
        EXPECT_EQ(rs_->dataForColumn(name), std::nullopt);
        EXPECT_EQ(rs_->dataNoCopyForColumn(name), std::nullopt);
        EXPECT_EQ(rs_->UTF8StringForColumnName(name), nullptr);
        EXPECT_EQ(rs_->intForColumn(name), 0);
        EXPECT_EQ(rs_->longForColumn(name), 0);
        EXPECT_EQ(rs_->doubleForColumn(name), 0.0);
        EXPECT_FALSE(rs_->boolForColumn(name));
        EXPECT_TRUE(rs_->columnIsNull(name));
        EXPECT_TRUE(rs_->objectForColumnName(name).isNull());
    }
    // The capture has been open since before the loop, so a warning from one of the reads by the
    // missing name is enough.
    EXPECT_TRUE(log.contains("Warning: I could not find the column named 'no such column'."));
    EXPECT_EQ(rs_->columnIndexForName("no such column"), -1);
    // A missing column is answered here, and leaves SQLite's error state alone.
    EXPECT_EQ(db_->lastErrorCode(), SQLITE_ROW);
}

TEST_F(VZSDKSLResultSetRowTest, ObjectsCarryTheColumnKind) {
    // The kind comes from the stored value of the row. The fifth column was declared without a
    // type and still yields a proper null object.
    EXPECT_TRUE(rs_->objectForColumnIndex(0).isReal());
    EXPECT_TRUE(rs_->objectForColumnIndex(1).isInteger());
    EXPECT_EQ(rs_->objectForColumnIndex(1).integerValue(), int64_t{1} << 40);
    EXPECT_TRUE(rs_->objectForColumnIndex(2).isString());
    EXPECT_TRUE(rs_->objectForColumnIndex(3).isData());
    EXPECT_TRUE(rs_->objectForColumnIndex(4).isNull());
}

TEST_F(VZSDKSLResultSetRowTest, WholeRows) {
    const auto exact = rs_->resultDictionary();
    ASSERT_TRUE(exact);
    // This form keeps the order of the select and the spelling of the create statement.
    EXPECT_EQ(exact->keys(), (std::vector<std::string>{"Time", "Count", "Name", "Bytes", "Empty"}));
    // The null column has an entry of its own that holds a null value, so "present but null" stays
    // distinguishable from "absent".
    EXPECT_TRUE((*exact->find("Empty")).isNull());

    const auto lower = rs_->resultDict();
    ASSERT_TRUE(lower);
    // Here the keys are lower-cased and the null column still counts, which makes five entries.
    EXPECT_EQ(lower->size(), 5u);
    EXPECT_EQ(lower->find("name")->asString(), "name");

    const auto texts = rs_->stringResultDict();
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->size(), 4u);  // the null column is left out
    // Integers are turned into decimal text without loss: 1 << 40 becomes "1099511627776".
    EXPECT_EQ(texts->find("count")->asString(), std::to_string(int64_t{1} << 40));
    EXPECT_FALSE(texts->contains("empty"));

    // The callback gets text values under the original column spelling, hence "Name" and not
    // "name". Five columns less the null one give four calls.
    std::map<std::string, std::string> filled;
    rs_->kvcMagic([&](const std::string& key, const std::string& value) { filled[key] = value; });
    EXPECT_EQ(filled.size(), 4u);
    EXPECT_EQ(filled["Name"], "name");

    // This has to stay the last step, because leaving the only row takes away the columns that the
    // reads above depend on.
    EXPECT_FALSE(rs_->next());  // past the last row: no columns left
    LogCapture log;
    EXPECT_EQ(rs_->resultDictionary(), std::nullopt);
    EXPECT_TRUE(log.contains("Warning: There seem to be no columns in this set."));
}

// A result set counts as open from the query until next() first returns false. At that point it
// lets go of both its statement and its database, so a caller who reads to the end needs no
// close().
TEST_F(VZSDKSLDatabaseTest, QueryWithoutRowsClosesItself) {
    ASSERT_TRUE(db_->executeUpdate("create table t (a)"));
    auto rs = db_->executeQuery("select a from t");
    ASSERT_TRUE(rs);
    EXPECT_TRUE(db_->hasOpenResultSets());
    EXPECT_FALSE(rs->next());
    EXPECT_FALSE(db_->hasOpenResultSets());
    EXPECT_EQ(rs->parentDB(), nullptr);
    EXPECT_EQ(rs->statement(), nullptr);
    rs->close();  // twice is harmless
}

TEST_F(VZSDKSLDatabaseTest, SingleValuesAndSchema) {
    ASSERT_TRUE(db_->executeUpdate("create table Things (Id INTEGER, Label TEXT)"));
    // With no row to read, the numeric form falls back to 0 while the text and date forms return
    // an empty optional. Only the latter let a caller tell "no row" from a real value.
    EXPECT_EQ(db_->intForQuery("select Id from Things"), 0);
    EXPECT_EQ(db_->stringForQuery("select Label from Things"), std::nullopt);
    EXPECT_EQ(db_->dateForQuery("select Id from Things"), std::nullopt);
    EXPECT_FALSE(db_->hasOpenResultSets());

    ASSERT_TRUE(db_->executeUpdate("insert into Things values (?, ?)", {3, "three"}));
    EXPECT_EQ(db_->longForQuery("select Id from Things where Label = ?", {"three"}), 3);
    EXPECT_TRUE(db_->boolForQuery("select Id from Things"));
    // Dividing by 2.0 rather than 2 makes SQLite use real division: 3 / 2.0 is 1.5, where integer
    // division would give 1.
    EXPECT_EQ(db_->doubleForQuery("select Id / 2.0 from Things"), 1.5);
    EXPECT_EQ(db_->dataForQuery("select x'0102'"), (Data{1, 2}));
    // The keys come back lower-cased, the integer 3 as the text "3", and the null column Absent is
    // dropped.
    EXPECT_EQ(db_->stringDictForQuery("select Id, Label, NULL as Absent from Things"),
              (Value::Dictionary{{"id", "3"}, {"label", "three"}}));
    EXPECT_FALSE(db_->hasOpenResultSets());  // every single-value read closed its result set

    // The table was created as "Things"; table and column lookups both ignore case.
    EXPECT_TRUE(db_->tableExists("things"));
    EXPECT_TRUE(db_->tableExists("THINGS"));
    EXPECT_FALSE(db_->tableExists("other"));
    EXPECT_TRUE(db_->columnExists("THINGS", "label"));
    EXPECT_FALSE(db_->columnExists("things", "missing"));

    // Table names go into the pragma quoted: a quote is part of the name, and no name
    // can add a statement.
    ASSERT_TRUE(db_->executeUpdate("create table \"it's\" (Only)"));
    auto schema = db_->getTableSchema("it's");
    // The schema set has one row per column of the table, with the column's name under "name".
    ASSERT_TRUE(schema && schema->next());
    EXPECT_EQ(schema->stringForColumn("name"), "Only");
    // Only the first row was read, so the set has not closed itself and must be closed by hand.
    schema->close();
    auto hostile = db_->getTableSchema("x'); drop table Things; --");
    EXPECT_TRUE(!hostile || !hostile->next());
    EXPECT_TRUE(db_->tableExists("Things"));

    auto all = db_->getSchema();
    ASSERT_TRUE(all);
    // The schema may list other kinds of entries, so only rows of type "table" are counted: Things
    // and it's make two.
    int tables = 0;
    while (all->next()) tables += all->stringForColumn("type") == "table";
    EXPECT_EQ(tables, 2);

    NSError error;
    EXPECT_TRUE(db_->validateSQL("select * from Things", &error));
    // The same error object is passed to both calls, and it is inspected only after the failing
    // one. The text searched for is SQLite's own message.
    EXPECT_FALSE(db_->validateSQL("select * from Missing", &error));
    EXPECT_EQ(error.domain, NSCocoaErrorDomain);
    EXPECT_NE(error.localizedDescription().find("no such table"), std::string::npos);
}
