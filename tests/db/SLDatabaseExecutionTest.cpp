// Groups: binding by value kind through every argument form; named and positional
// parameters and bind counts; bound bytes outliving the call; update results and
// error logs; format-built SQL; batches; last row id, changes and the in-use guard.
#include <cstring>

#include "platform/foundation/NSLog.h"
#include "tests/db/SLDatabaseFixture.h"

namespace {

// One value on its way through the database: as passed in, as SQLite classes it, and as it reads
// back. The last two can differ in what they tell: an empty blob is stored as a blob but reads
// back as an empty Value.
struct KindCase {
    const char* name;
    SLArgument argument;
    const char* storedType;  // typeof() in SQLite
    Value read;              // objectForColumnIndex
};

// The table is built at the first call, so it does not depend on the order in which globals of
// different files are set up.
const std::vector<KindCase>& kindCases() {
    // The limits show how integers widen. UINT32_MAX stays 4294967295, while UINT64_MAX does not
    // fit SQLite's signed 64 bits and reads back as -1. The text with a zero byte is given with
    // its length, since a plain literal would end at that byte.
    static const std::vector<KindCase> cases = {
        {.name = "int8", .argument = int8_t(-5), .storedType = "integer", .read = -5},
        {.name = "uint8", .argument = uint8_t(250), .storedType = "integer", .read = 250},
        {.name = "int16", .argument = int16_t(-32768), .storedType = "integer", .read = -32768},
        {.name = "uint16", .argument = uint16_t(65535), .storedType = "integer", .read = 65535},
        {.name = "int32", .argument = INT32_MIN, .storedType = "integer", .read = INT32_MIN},
        {.name = "uint32 zero-extended",
         .argument = UINT32_MAX,
         .storedType = "integer",
         .read = int64_t(4294967295)},
        {.name = "int64", .argument = INT64_MAX, .storedType = "integer", .read = INT64_MAX},
        {.name = "uint64 keeps its bits",
         .argument = uint64_t(UINT64_MAX),
         .storedType = "integer",
         .read = -1},
        {.name = "float", .argument = 1.5f, .storedType = "real", .read = 1.5},
        {.name = "double", .argument = 0.1, .storedType = "real", .read = 0.1},
        {.name = "bool", .argument = true, .storedType = "integer", .read = 1},
        {.name = "text", .argument = "山中何事", .storedType = "text", .read = "山中何事"},
        {.name = "text with a zero byte",
         .argument = std::string("a\0b", 3),
         .storedType = "text",
         .read = std::string("a\0b", 3)},
        {.name = "empty text", .argument = "", .storedType = "text", .read = ""},
        {.name = "blob",
         .argument = Data{0, 1, 255},
         .storedType = "blob",
         .read = Data{0, 1, 255}},
        {.name = "empty blob is not NULL",
         .argument = Data(),
         .storedType = "blob",
         .read = Value()},
        {.name = "null", .argument = nullptr, .storedType = "null", .read = Value()},
        {.name = "date",
         .argument = NSDate{1418000000.5},
         .storedType = "real",
         .read = 1418000000.5},
        {.name = "array as its description",
         .argument = Value::array({1, "a"}),
         .storedType = "text",
         .read = Value::array({1, "a"}).description()},
    };
    return cases;
}

// The ways to hand over values: SLArgument items in a list, a vector of Value, a dictionary for
// named parameters, and a format string.
enum class Form { List, Array, Dictionary, Format };

}  // namespace

// Runs every kind through every form and expects the same stored type and the same value each
// time, so the forms cannot drift apart.
TEST_F(SLDatabaseTest, BindsEachValueKindThroughEveryArgumentForm) {
    // The column has no declared type, so SQLite stores each value in the class it was bound with.
    // A typed column could convert it and hide a wrong binding.
    ASSERT_TRUE(db_->executeUpdate("create table t (v)"));
    for (Form form : {Form::List, Form::Array, Form::Dictionary, Form::Format}) {
        for (const KindCase& c : kindCases()) {
            SCOPED_TRACE(std::string(c.name) + " form " + std::to_string(int(form)));
            // Leaves exactly one row per round, which the select and the count below rely on.
            ASSERT_TRUE(db_->executeUpdate("delete from t"));
            bool ok = false;
            switch (form) {
                case Form::List:
                    ok = db_->executeUpdate("insert into t values (?)", {c.argument});
                    break;
                case Form::Array:
                    ok = db_->executeUpdate("insert into t values (?)",
                                            std::vector<Value>{c.argument.value()});
                    break;
                case Form::Dictionary:
                    // The dictionary key is v, without the colon that the parameter has in the
                    // SQL.
                    ok = db_->executeUpdate("insert into t values (:v)",
                                            Value::Dictionary{{"v", c.argument.value()}});
                    break;
                case Form::Format:
                    ok = db_->executeUpdateWithFormat("insert into t values (%@)", {c.argument});
                    break;
            }
            ASSERT_TRUE(ok);
            // A null through "%@" is written as the text NULL, which stores a NULL too.
            auto rs = db_->executeQuery("select v, typeof(v) from t");
            // Reads the stored type next to the value, because the value alone cannot tell an
            // empty blob from a NULL: both read back as an empty Value.
            ASSERT_TRUE(rs->next());
            EXPECT_EQ(rs->stringForColumnIndex(1), c.storedType);
            EXPECT_EQ(rs->objectForColumnIndex(0), c.read);
            rs->close();
            // The same value bound as a query argument finds the row.
            if (!c.argument.value().isNull()) {
                // Null is left out since a comparison with NULL is never true in SQL, so the count
                // would be 0 even for a correctly stored row.
                EXPECT_EQ(db_->intForQuery("select count(*) from t where v = ?", {c.argument}), 1);
            }
        }
    }
    ASSERT_TRUE(db_->executeUpdate("delete from t"));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (?)", {uint64_t(UINT64_MAX)}));
    auto rs = db_->executeQuery("select v from t");
    ASSERT_TRUE(rs->next());
    // The same 64 bits that read as -1 through the general getter give the full value back through
    // the unsigned one.
    EXPECT_EQ(rs->unsignedLongLongIntForColumnIndex(0), UINT64_MAX);
}

// Refused inserts use the ids 2 and 4, so the select at the end shows both what was written and
// that nothing else was.
TEST_F(SLDatabaseTest, BindsNamedAndPositionalParameters) {
    ASSERT_TRUE(db_->executeUpdate("create table t (id, name)"));
    LogCapture log;
    // Named: key order does not matter, extra keys are skipped with a message.
    EXPECT_TRUE(db_->executeUpdate("insert into t values (:id, :name)",
                                   Value::Dictionary{{"name", "a"}, {"id", 1}, {"extra", 9}}));
    EXPECT_TRUE(log.contains("Could not find index for extra"));
    // A missing key leaves a parameter unbound: refused, nothing written.
    EXPECT_FALSE(
        db_->executeUpdate("insert into t values (:id, :name)", Value::Dictionary{{"id", 2}}));
    // Positional: surplus array elements are ignored; too few are refused.
    EXPECT_TRUE(
        db_->executeUpdate("insert into t values (?, ?)", std::vector<Value>{3, "c", "surplus"}));
    EXPECT_FALSE(db_->executeUpdate("insert into t values (?, ?)", std::vector<Value>{4}));
    EXPECT_TRUE(log.contains(
        "Error: the bind count (1) is not correct for the # of variables in the query (2) "
        "(insert into t values (?, ?)) (executeUpdate)"));
    // One value for two parameters is refused for queries as well: the result is null, and the
    // message names executeQuery without giving the counts.
    EXPECT_FALSE(db_->executeQuery("select * from t where id = ? or id = ?", {1}));
    EXPECT_TRUE(
        log.contains("Error: the bind count is not correct for the # of variables (executeQuery)"));
    // Numbered parameters count up to the highest number.
    EXPECT_TRUE(db_->executeUpdate("insert into t values (?2, ?1)", {"e", 5}));
    // The list form takes up where the array ends.
    const std::vector<Value> head{1};
    const std::vector<SLArgument> tail{2};
    // The array fills the first parameter and the list the second. Column 1 reads 2 only if the
    // list carries on where the array stopped.
    auto both = db_->executeQuery("select ?, ?", &head, nullptr, tail);
    ASSERT_TRUE(both && both->next());
    EXPECT_EQ(both->intForColumnIndex(1), 2);
    both->close();

    // The row (5, e) comes from the numbered parameters: ?2 stands first and takes the second
    // argument, 5, while ?1 takes e. The surplus element given with the id 3 left no trace.
    auto rs = db_->executeQuery("select id, name from t order by id");
    std::vector<Value> rows;
    while (rs->next()) rows.push_back(Value::array({(*rs)[0], (*rs)["name"]}));
    EXPECT_EQ(rows, (std::vector<Value>{Value::array({1, "a"}), Value::array({3, "c"}),
                                        Value::array({5, "e"})}));
}

// A query steps long after executeQuery returned: the texts and blobs it bound must
// still be there, whatever became of the caller's values.
TEST_F(SLDatabaseTest, QueryArgumentsOutliveTheCall) {
    ASSERT_TRUE(db_->executeUpdate("create table t (k, v)"));
    // At 3000 characters the text lies on the heap and not inside the string object, so memory
    // freed too early is likely to be reused and noticed.
    const std::string key(3000, 'k');
    const Data blob(std::vector<uint8_t>(3000, 7));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (?, ?)", {key, blob}));
    // With a date format set, a date is bound as text made during the call. That temporary text
    // has to stay alive until the query steps, just like the caller's own values.
    db_->setDateFormat(SLDatabase::storeableDateFormat("yyyy-MM-dd"));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (?, 'day')", {NSDate{0}}));

    // Declared outside the block, so the result set outlives the arguments it was given.
    std::shared_ptr<SLResultSet> rs;
    {
        // The vector gets copies of key and blob, so overwriting it below leaves the originals
        // intact for the comparison at the end.
        std::vector<Value> arguments{std::string(key), Data(blob), Value::date(0)};
        // The key and the blob both match the first row and the date matches the second, so two
        // rows are expected.
        rs = db_->executeQuery("select v from t where k = ? or v = ? or k = ? order by v",
                               arguments);
        for (Value& v : arguments) v = std::string(3000, 'x');  // reuse the freed sizes
    }
    // More strings of the same size, allocated after the vector is gone, to write over any memory
    // the query might still be pointing to.
    std::vector<std::string> noise(50, std::string(3000, 'y'));
    ASSERT_TRUE(rs->next());  // texts sort before blobs
    EXPECT_EQ(rs->stringForColumnIndex(0), "day");
    ASSERT_TRUE(rs->next());
    EXPECT_TRUE(rs->dataForColumnIndex(0) == blob);
    // The first row meets two of the conditions but still comes back only once.
    EXPECT_FALSE(rs->next());
}

// Goes through three ways an update can fail, each with logging on and off. Turning the log off
// must change the lines only, not the answer.
TEST_F(SLDatabaseTest, UpdateAnswersDoneAndLogsEverythingElse) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x unique)"));
    struct Case {
        const char* name;
        const char* sql;
        // A constraint error takes four lines, because SQLite reports the failure of the step a
        // second time when the statement is reset or finalized.
        std::vector<std::string> lines;  // logged, in order
    };
    // Any result of the step other than done counts as a failure, so even a valid select is
    // refused: 100 is the code for a row. The constraint code 19 comes from the second insert of 1
    // into the unique column.
    const Case cases[] = {
        {.name = "a select gives a row",
         .sql = "select 1",
         .lines = {"Unknown error calling sqlite3_step (100: another row available) eu",
                   "DB Query: select 1"}},
        {.name = "step error",
         .sql = "insert into t values (1)",  // the second time
         .lines =
             {"Unknown error calling sqlite3_step (19: UNIQUE constraint failed: t.x) eu",
              "DB Query: insert into t values (1)",
              "Unknown error finalizing or resetting statement (19: UNIQUE constraint failed: t.x)",
              "DB Query: insert into t values (1)"}},
        {.name = "prepare error",
         .sql = "insert into nowhere values (1)",
         .lines = {"DB Error: 1 \"no such table: nowhere\"",
                   "DB Query: insert into nowhere values (1)", "DB Path: " + path()}},
    };
    // Puts the first 1 into the table, so the insert in the step error case breaks the unique rule
    // in both passes.
    ASSERT_TRUE(db_->executeUpdate("insert into t values (1)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool logs : {true, false}) {
            db_->setLogsErrors(logs);
            LogCapture log;
            // A fresh error for each pass, so a domain set by an earlier one cannot be mistaken
            // for this one's.
            NSError error;
            EXPECT_FALSE(db_->executeUpdate(c.sql, &error, {}));
            EXPECT_EQ(log.lines(), logs ? c.lines : std::vector<std::string>{});
            // Only a failed prepare fills the error.
            EXPECT_EQ(error.domain,
                      std::string(c.name) == "prepare error" ? kSLDatabaseErrorDomain : "");
        }
    }
    db_->setLogsErrors(true);
    // The value 2 is new to the unique column, so a refusal here could only come from something
    // the failed calls left behind.
    EXPECT_TRUE(db_->executeUpdate("insert into t values (2)"));  // still usable
}

// A format is split into SQL with question marks and a list of values to bind. The cases compare
// both parts; the end of the test runs such statements for real.
TEST_F(SLDatabaseTest, FormatBindsItsValuesInsteadOfPrintingThem) {
    struct Case {
        const char* name;
        const char* format;
        std::vector<SLArgument> values;
        std::string sql;
        std::vector<Value> arguments;
    };
    // Values narrow as their C types would: 70000 as a short is 70000 - 65536 = 4464, and -1 as an
    // unsigned short is 65535. With %g the number passes through a float, so 0.1 comes out as
    // double(0.1f), not as 0.1. A nil object adds no bound value, so in its case the only argument
    // left is 1.
    const Case cases[] = {
        {.name = "object and int",
         .format = "insert into t values (%@, %d)",
         .values = {"a", 5},
         .sql = "insert into t values (?, ?)",
         .arguments = {"a", 5}},
        {.name = "nil object is NULL text",
         .format = "select %@, %@",
         .values = {nullptr, 1},
         .sql = "select NULL, ?",
         .arguments = {1}},
        {.name = "char and C string",
         .format = "%c%s",
         .values = {65, "text"},
         .sql = "??",
         .arguments = {"A", "text"}},
        {.name = "narrowing as C reads them",
         .format = "%u %hi %hu %g",
         .values = {-1, 70000, -1, 0.1},
         .sql = "? ? ? ?",
         .arguments = {int64_t(4294967295), int16_t(4464), uint16_t(65535), double(0.1f)}},
        {.name = "64-bit forms",
         .format = "%qi %qu %ld %lu %lld %llu %D %U %i %f",
         .values = {-2, uint64_t(UINT64_MAX), -3, 4, -5, 6, 7, 8, 9, 2.5},
         .sql = "? ? ? ? ? ? ? ? ? ?",
         .arguments = {-2, -1, -3, 4, -5, 6, 7, 8, 9, 2.5}},
        {.name = "unknown specifiers are kept",
         .format = "%x %hx %lx %llx 100%",
         .values = {},
         .sql = "x hx lx llx 100",
         .arguments = {}},
        {.name = "after %% the next character is a specifier again",
         .format = "like 'a%%d'",
         .values = {1},
         .sql = "like 'a%?'",
         .arguments = {1}},
        {.name = "null C string keeps the letter",
         .format = "%s",
         .values = {nullptr},
         .sql = "s",
         .arguments = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sql;
        std::vector<Value> arguments;
        // Only the splitting is called here and nothing is executed, so formats such as %c%s need
        // not be valid SQL.
        ASSERT_TRUE(db_->extractSQL(c.format, c.values, sql, arguments));
        EXPECT_EQ(sql, c.sql);
        EXPECT_EQ(arguments, c.arguments);
    }

    LogCapture log;
    std::string sql;
    std::vector<Value> arguments;
    // One value for two specifiers is refused. C would read past the arguments it was given in
    // such a case.
    EXPECT_FALSE(db_->extractSQL("%@ %d", std::vector<SLArgument>{"one"}, sql, arguments));
    EXPECT_TRUE(log.contains("Error: the format needs more arguments than were given (%@ %d)"));
    // The query form refuses as well and gives no result set when its specifier has no value.
    EXPECT_FALSE(db_->executeQueryWithFormat("select %d", {}));

    // A value that looks like SQL stays a value.
    ASSERT_TRUE(db_->executeUpdate("create table t (name, n)"));
    // The text holds a quote, a closing bracket and a second statement. The select below finds it
    // only if it was stored whole, as one value.
    const std::string hostile = "x', 1); drop table t; --";
    // The specifier stands without quotes in the format. Quoted, the question mark put in its
    // place would be plain text to SQLite and not a parameter.
    ASSERT_TRUE(db_->executeUpdateWithFormat("insert into t values (%@, %d)", {hostile, 2}));
    auto rs = db_->executeQueryWithFormat("select n from t where name = %@", {hostile});
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->intForColumnIndex(0), 2);
}

TEST_F(SLDatabaseTest, RunsBatchesWithAnOptionalRowBlock) {
    EXPECT_TRUE(
        db_->executeStatements("create table t (x, y); insert into t values (1, null); "
                               "insert into t values (2, 'b');"));
    std::vector<Value::Dictionary> rows;
    // One block serves all statements of the batch and gets the rows of both selects in order.
    // Answering 0 asks for the next row.
    EXPECT_TRUE(db_->executeStatements("select x, y from t order by x; select 'z' as x",
                                       [&](const Value::Dictionary& row) {
                                           rows.push_back(row);
                                           return 0;
                                       }));
    ASSERT_EQ(rows.size(), 3u);
    // Batch rows carry numbers as text, so the integer 1 arrives as the string 1, while a NULL
    // stays an empty Value.
    EXPECT_EQ(rows[0], (Value::Dictionary{{"x", "1"}, {"y", Value()}}));  // texts, and null
    EXPECT_EQ(rows[1], (Value::Dictionary{{"x", "2"}, {"y", "b"}}));
    EXPECT_EQ(rows[2], (Value::Dictionary{{"x", "z"}}));

    // A non-zero answer stops the batch.
    int seen = 0;
    LogCapture log;
    // The table has two rows, but ++seen answers 1 for the first, so the block must not be called
    // again.
    EXPECT_FALSE(db_->executeStatements("select x from t",
                                        [&](const Value::Dictionary&) { return ++seen; }));
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(log.contains("Error inserting batch: query aborted"));
    // The batch is prepared and run one statement at a time, without a transaction around it. The
    // insert is therefore done before the bad word is reached, and its row stays.
    EXPECT_FALSE(db_->executeStatements("insert into t values (3, 3); bogus"));
    EXPECT_TRUE(log.contains("Error inserting batch: near \"bogus\": syntax error"));
    EXPECT_EQ(db_->intForQuery("select count(*) from t"), 3);  // statements before the error ran
}

// First the plain answers, then the same kind of call from inside a running update, where the
// database has to refuse and log instead of starting a second operation.
TEST_F(SLDatabaseTest, LastRowIdAndChangesRefuseToRunInsideAnotherCall) {
    ASSERT_TRUE(db_->executeUpdate("create table t (x)"));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (1), (2), (3)"));
    // Row ids in a new table count from 1, so three inserted rows end at 3, and changes() covers
    // the whole statement.
    EXPECT_EQ(db_->lastInsertRowId(), 3);
    EXPECT_EQ(db_->changes(), 3);
    ASSERT_TRUE(db_->executeUpdate("update t set x = x + 1 where x > 1"));
    // Only the rows holding 2 and 3 match, so the count belongs to this update alone and does not
    // add up with the insert before it.
    EXPECT_EQ(db_->changes(), 2);

    // An SQL function runs while the update that called it is still executing.
    int64_t rowIdInside = -1;
    // Both variables start with values the guard would not give, so the test also fails if the
    // function is never called.
    bool queryInside = true;
    auto db = db_.get();
    // The function takes no arguments and captures the locals by reference, so it may only be
    // called while this test is running. Its result, 0, is the value the insert stores.
    db_->makeFunctionNamed("peek", 0, [&](sqlite3_context* context, int, sqlite3_value**) {
        rowIdInside = db->lastInsertRowId();
        queryInside = db->executeQuery("select 1") != nullptr;
        sqlite3_result_int(context, 0);
    });
    LogCapture log;
    EXPECT_TRUE(db_->executeUpdate("insert into t values (peek())"));
    EXPECT_EQ(rowIdInside, 0);
    EXPECT_FALSE(queryInside);
    // One line for each refused call, the row id and the query. The outer update logs nothing and
    // still succeeds.
    EXPECT_EQ(log.lines(), std::vector<std::string>(2, "The SLDatabase " + db_->description() +
                                                           " is currently in use."));
    // The guard is lifted once the update has ended: the fourth row has the id 4, and asking for
    // it works again.
    EXPECT_EQ(db_->lastInsertRowId(), 4);
}

// Each statement is logged before its values. Positional values follow in binding order, named
// ones as name and value.
TEST_F(SLDatabaseTest, TracesStatementsAndValues) {
    db_->setTraceExecution(true);
    LogCapture log;
    ASSERT_TRUE(db_->executeUpdate("create table t (a, b)"));
    // The blob appears in the trace only with its length, while the text is written out.
    ASSERT_TRUE(db_->executeUpdate("insert into t values (?, ?)", {"x", Data{1, 2}}));
    ASSERT_TRUE(db_->executeUpdate("insert into t values (:a, 0)", Value::Dictionary{{"a", 5}}));
    // The dictionary's key a is logged as :a, the name the parameter has in the SQL.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               db_->description() + " executeUpdate: create table t (a, b)",
                               db_->description() + " executeUpdate: insert into t values (?, ?)",
                               "obj: x",
                               "data: 2 bytes",
                               db_->description() + " executeUpdate: insert into t values (:a, 0)",
                               ":a = 5",
                           }));
}
