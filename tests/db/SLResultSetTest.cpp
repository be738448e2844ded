// Groups: stepping (no rows, past the end, step errors); columns by name (case,
// duplicates, missing); getters on NULL, empty and closed; whole rows; the cached
// statement's description.
#include "db/SLStatement.h"
#include "platform/foundation/NSLog.h"
#include "tests/db/SLDatabaseFixture.h"

// Runs queries against a table t of two rows and checks what a result set answers before, on and
// after a row. Tests either take a set from row(), already standing on one row, or step it
// themselves with next() or nextWithError(). Getters read the current row; once stepping runs out
// of rows, fails, or close() is called, the set lets go of its statement, no longer counts as open
// on db_, and its getters fall back to empty answers. LogCapture is set up just before the calls
// whose log lines matter.
class SLResultSetTest : public SLDatabaseTest {
protected:
    void SetUp() override {
        SLDatabaseTest::SetUp();
        ASSERT_TRUE(
            db_->executeUpdate("create table t (Id integer, Json text, Pic blob, Score real)"));
        ASSERT_TRUE(db_->executeUpdate("insert into t values (1, '{\"a\":1}', x'0102', 0.5)"));
        // Row 2 sets NULL (Json, Score) beside a zero-length blob (Pic), which the getters do not
        // all treat alike.
        ASSERT_TRUE(db_->executeUpdate("insert into t values (2, null, x'', null)"));
    }
    // The result set standing on the row with that id.
    std::shared_ptr<SLResultSet> row(int id) {
        auto rs = db_->executeQuery("select * from t where Id = ?", {id});
        // The set must be stepped once before its getters have a row to read.
        EXPECT_TRUE(rs && rs->next());
        return rs;
    }
};

TEST_F(SLResultSetTest, NoRowsClosesQuietly) {
    LogCapture log;
    auto rs = db_->executeQuery("select * from t where Id = 99");
    ASSERT_TRUE(rs);
    // A set counts as open from the query on, before its first step.
    EXPECT_TRUE(db_->hasOpenResultSets());
    // Finding no row is a normal end: nothing is logged, and the set closes itself without a call
    // to close().
    EXPECT_FALSE(rs->next());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(rs->statement(), nullptr);
    EXPECT_FALSE(db_->hasOpenResultSets());
}

TEST_F(SLResultSetTest, SteppingPastTheEndReportsMisuse) {
    auto rs = db_->executeQuery("select Id from t");
    while (rs->next()) {
    }
    LogCapture log;
    NSError error;
    // The loop's last next() already closed the set, so this step has no statement to run. The
    // error carries SQLITE_MISUSE (21) and a fixed text, since the set no longer has a database to
    // ask for a message.
    EXPECT_FALSE(rs->nextWithError(&error));
    EXPECT_TRUE(error.is(kSLDatabaseErrorDomain, SQLITE_MISUSE));
    EXPECT_EQ(error.localizedDescription(), "parentDB does not exist");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "Error calling sqlite3_step (21: bad parameter or other API misuse) rs"});
    EXPECT_FALSE(rs->hasAnotherRow());
}

// Step errors are logged whatever logsErrors says, and close the result set.
TEST_F(SLResultSetTest, StepErrorFillsTheErrorAndCloses) {
    // Returns 0 for Id 1 and fails for Id 2, so the error comes only after one good row. The
    // length -1 makes SQLite measure the message up to its terminating zero.
    db_->makeFunctionNamed("fail", 1, [](sqlite3_context* context, int, sqlite3_value** argv) {
        if (sqlite3_value_int(argv[0]) == 2) {
            sqlite3_result_error(context, "no second row", -1);
        } else {
            sqlite3_result_int(context, 0);
        }
    });
    db_->setLogsErrors(false);
    auto rs = db_->executeQuery("select fail(Id) from t");  // rows in rowid order
    ASSERT_TRUE(rs->next());
    // True means only that the last step gave a row. It does not look ahead: the very next step
    // fails.
    EXPECT_TRUE(rs->hasAnotherRow());
    LogCapture log;
    NSError error;
    EXPECT_FALSE(rs->nextWithError(&error));
    EXPECT_TRUE(error.is(kSLDatabaseErrorDomain, SQLITE_ERROR));
    EXPECT_EQ(error.localizedDescription(), "no second row");
    EXPECT_TRUE(log.contains("Error calling sqlite3_step (1: no second row) rs"));
    EXPECT_FALSE(db_->hasOpenResultSets());
}

TEST_F(SLResultSetTest, ColumnNamesIgnoreCaseAndTheLaterDuplicateWins) {
    // The second and third columns are both called Json. Lookup keys are lower-cased, so index 2
    // takes the place of index 1 under json.
    auto rs = db_->executeQuery("select Id, Json, Score as Json from t where Id = 1");
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->columnCount(), 3);
    // A name asked for by index keeps the case the query gave it, and the hidden first Json can
    // still be reached this way.
    EXPECT_EQ(rs->columnNameForIndex(1), "Json");
    for (const char* name : {"json", "JSON", "Json"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rs->columnIndexForName(name), 2);
        EXPECT_EQ(rs->doubleForColumn(name), 0.5);
    }
    // Three columns leave two keys, so the map's size is no measure of columnCount().
    EXPECT_EQ(rs->columnNameToIndexMap(),
              (std::unordered_map<std::string, int>{{"id", 0}, {"json", 2}}));
    LogCapture log;
    // The warning shows the name as it was looked up, in lower case, and not as the caller wrote
    // it.
    EXPECT_EQ(rs->columnIndexForName("Missing"), -1);
    EXPECT_TRUE(log.contains("Warning: I could not find the column named 'missing'."));
    // An unknown name gives the same answers as a NULL column, so a misspelt name shows up only in
    // the log.
    EXPECT_EQ(rs->intForColumn("missing"), 0);
    EXPECT_EQ(rs->stringForColumn("missing"), std::nullopt);
}

TEST_F(SLResultSetTest, TypedGettersOnAFullRow) {
    auto rs = row(1);
    EXPECT_EQ(rs->intForColumn("id"), 1);
    EXPECT_EQ(rs->longForColumn("id"), 1);
    EXPECT_TRUE(rs->boolForColumn("id"));
    EXPECT_EQ(rs->stringForColumn("json"), "{\"a\":1}");
    EXPECT_STREQ(rs->UTF8StringForColumnName("json"), "{\"a\":1}");
    EXPECT_EQ(rs->stringForColumnIndex(0), "1");  // SQLite's own conversion
    EXPECT_EQ(rs->dataForColumn("pic"), (Data{1, 2}));
    // SQLite's column memory holds good only until the statement is stepped, reset or finalized,
    // so the view is read while the row is still current.
    auto view = rs->dataNoCopyForColumn("pic");
    ASSERT_TRUE(view);
    EXPECT_EQ(std::vector<uint8_t>(view->begin(), view->end()), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(rs->objectForColumnName("score"), 0.5);
    EXPECT_EQ((*rs)["Id"], 1);
    EXPECT_EQ((*rs)[1], "{\"a\":1}");
    EXPECT_EQ((*rs)[2], Data({1, 2}));
    EXPECT_FALSE(rs->columnIndexIsNull(3));
}

TEST_F(SLResultSetTest, NullAndEmptyColumnsReadAsNothing) {
    auto rs = row(2);
    // Json is NULL, Pic a zero-length blob, Score NULL.
    EXPECT_EQ(rs->stringForColumn("json"), std::nullopt);
    EXPECT_EQ(rs->UTF8StringForColumnName("json"), nullptr);
    // The number getters turn NULL into 0; columnIsNull is what tells it from a stored zero.
    EXPECT_EQ(rs->intForColumn("json"), 0);
    EXPECT_EQ(rs->doubleForColumn("score"), 0.0);
    EXPECT_EQ(rs->objectForColumnName("json"), Value());
    EXPECT_TRUE(rs->columnIsNull("json"));
    // A NULL gives no date at all, rather than the date that stands for 0.
    EXPECT_EQ(rs->dateForColumn("score"), std::nullopt);

    // A zero-length blob is not NULL, yet dataForColumn and objectForColumnName answer as if it
    // were. The no-copy view and columnIsNull keep the difference.
    EXPECT_FALSE(rs->columnIsNull("pic"));
    EXPECT_EQ(rs->dataForColumn("pic"), std::nullopt);
    auto view = rs->dataNoCopyForColumn("pic");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->empty());
    EXPECT_EQ(rs->objectForColumnName("pic"), Value());

    // Negative and out-of-range indexes.
    EXPECT_EQ(rs->stringForColumnIndex(-1), std::nullopt);
    EXPECT_EQ(rs->dataForColumnIndex(-1), std::nullopt);
    // The table has four columns, so 40 lies past the end and reads like a NULL.
    EXPECT_EQ(rs->intForColumnIndex(40), 0);
    EXPECT_EQ(rs->objectForColumnIndex(40), Value());
}

TEST_F(SLResultSetTest, ClosedResultSetAnswersNothing) {
    auto rs = row(1);
    rs->close();
    // Closing twice must do no harm, since a set may also have closed itself at its last row.
    rs->close();
    EXPECT_FALSE(db_->hasOpenResultSets());
    EXPECT_EQ(rs->columnCount(), 0);
    EXPECT_EQ(rs->intForColumnIndex(0), 0);
    EXPECT_EQ(rs->stringForColumnIndex(1), std::nullopt);
    EXPECT_EQ(rs->objectForColumnIndex(0), Value());
    EXPECT_EQ(rs->UTF8StringForColumnIndex(1), nullptr);
    // Id is 1 in this row, but after the close no column has a value left, so it reports null.
    EXPECT_TRUE(rs->columnIndexIsNull(0));
    LogCapture log;
    EXPECT_FALSE(rs->next());
    EXPECT_FALSE(rs->resultDictionary());
}

TEST_F(SLResultSetTest, WholeRowsAsDictionaries) {
    auto rs = db_->executeQuery("select Id, Json from t order by Id");
    LogCapture log;
    // No row is current before the first next(), so there is no dictionary, and the warning speaks
    // of missing columns although the query names two.
    EXPECT_EQ(rs->resultDictionary(), std::nullopt);
    EXPECT_TRUE(log.contains("Warning: There seem to be no columns in this set."));
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->resultDictionary(), (Value::Dictionary{{"Id", 1}, {"Json", "{\"a\":1}"}}));
    // resultDict lower-cases its keys, while resultDictionary keeps the case of the query.
    EXPECT_EQ(rs->resultDict(), (Value::Dictionary{{"id", 1}, {"json", "{\"a\":1}"}}));
    ASSERT_TRUE(rs->next());
    // A NULL column keeps its key, with an empty Value.
    EXPECT_EQ(rs->resultDictionary(), (Value::Dictionary{{"Id", 2}, {"Json", Value()}}));

    // Json is NULL in row 2, so the callback is not called for it and the value set here survives.
    // Id arrives as the text 2, because the callback takes strings.
    Value::Dictionary filled{{"Json", "kept"}};
    rs->kvcMagic([&](const std::string& key, const std::string& value) { filled.set(key, value); });
    EXPECT_EQ(filled, (Value::Dictionary{{"Json", "kept"}, {"Id", "2"}}));  // NULL columns skipped
}

TEST_F(SLResultSetTest, StatementDescribesItsUse) {
    db_->setShouldCacheStatements(true);
    const std::string sql = "select Id from t";
    // Closing after each run gives the statement back to the cache, so the second run reuses it
    // and its count reaches 2.
    for (int i = 0; i < 2; ++i) db_->executeQuery(sql)->close();
    auto statement = db_->cachedStatements()->at(sql).front();
    EXPECT_EQ(statement->query(), sql);
    const std::string description = statement->description();
    // Searching backwards from position 0 can match only at the start. The address after 0x
    // changes from run to run, so only the text around it is compared.
    EXPECT_EQ(description.rfind("<SLStatement: 0x", 0), 0u);
    EXPECT_NE(description.find("> 2 hit(s) for query select Id from t"), std::string::npos);
}
