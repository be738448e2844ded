// VZSDKStatisticsRecord and its table, on a database file of the test's own. Groups:
// the uniqueID and description texts; the table's statement and columns; a row
// written and read back column by column (absent texts stored empty, extras as JSON);
// time ranges (select: start in, end out; delete: both ends in); records that collide
// on uniqueID; update and delete of one record.
#include <gtest/gtest.h>

#include <regex>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/VZSDKSLResultSet.h"
#include "sdk/vozo/stats/VZSDKStatisticsRecord.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Runs real SQL against a database file in a temporary directory and checks both the record
// objects and the rows they leave behind. SetUp opens the file and creates the table, so a test
// starts from an empty table. Records are mostly built by recordAt and written through their own
// insert, update and delete calls. Results are then read in one of two ways: selected() goes
// through the record class's query and row mapping, while direct SQL shows the stored columns
// without that mapping. The hooks of VozovAVA are reached through a static call, so they are set
// up before a test and reset after it.
class VZSDKStatisticsRecordTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // With no hook the aid reads as none, so an aid found in a row was put there by the test
        // itself.
        VozovAVA::hooks().vozoAid = nullptr;
        db_ = VZSDKSLDatabase::databaseWithPath(dir_.file("stats.db"));
        // A fatal failure here returns from SetUp and makes gtest skip the test body, so no
        // statement runs on a database that did not open.
        ASSERT_TRUE(db_->open());
        VZSDKStatisticsRecord::createTableIfNeeded(db_);
    }
    void TearDown() override {
        // Drops the lambda a test may have installed, which would otherwise still supply its aid
        // to later tests.
        VozovAVA::hooks() = {};
        VirtualTimeTest::TearDown();
    }

    // Fills a default-constructed record by hand instead of using recordWithEventID, so the time
    // is the test's choice and not the clock's. Extras, aid and duration stay at their defaults
    // until a test sets them.
    static std::shared_ptr<VZSDKStatisticsRecord> recordAt(double time,
                                                           std::optional<std::string> eventID,
                                                           std::optional<std::string> pageID,
                                                           int32_t type) {
        auto record = std::make_shared<VZSDKStatisticsRecord>();
        record->eventID = std::move(eventID);
        record->pageID = std::move(pageID);
        record->time = NSDate{time};
        record->recordType = type;
        return record;
    }
    // Returns the rows with from <= time < to. A null result set also gives an empty vector, so
    // callers check the size before they index.
    std::vector<std::shared_ptr<VZSDKStatisticsRecord>> selected(double from, double to) {
        std::vector<std::shared_ptr<VZSDKStatisticsRecord>> records;
        auto rs = VZSDKStatisticsRecord::selectDB(db_, from, to);
        while (rs && rs->next()) records.push_back(VZSDKStatisticsRecord::objectFromRS(*rs));
        return records;
    }
    std::vector<std::string> storedUniqueIDs() {
        std::vector<std::string> ids;
        auto rs = db_->executeQuery("select uniqueID from statistics_records order by rowid");
        while (rs && rs->next()) ids.push_back(rs->stringForColumnIndex(0).value_or(""));
        return ids;
    }

    // Declared before db_ because members are destroyed in reverse: the fixture lets go of the
    // database before the directory holding its file goes away.
    TemporaryDirectory dir_;
    std::shared_ptr<VZSDKSLDatabase> db_;
};

// A quarter second is exact in binary floating point, so the six decimals in a uniqueID come out
// as .250000 without rounding.
constexpr double kRecordTime = 1700000000.25;

}  // namespace

TEST_F(VZSDKStatisticsRecordTest, UniqueIDNamesEventPageTimeAndType) {
    struct Case {
        const char* name;
        std::optional<std::string> eventID, pageID;
        int32_t type;
        const char* uniqueID;
    };
    const Case cases[] = {
        {.name = "application start",
         .eventID = std::nullopt,
         .pageID = std::nullopt,
         .type = 0,
         .uniqueID = "(null)_(null)_1700000000.250000_0"},
        {.name = "page view",
         .eventID = std::nullopt,
         .pageID = "home",
         .type = 2,
         .uniqueID = "(null)_home_1700000000.250000_2"},
        {.name = "event on a page",
         .eventID = "tap",
         .pageID = "feed",
         .type = 3,
         .uniqueID = "tap_feed_1700000000.250000_3"},
        {.name = "empty texts stay empty",
         .eventID = "",
         .pageID = "",
         .type = 3,
         .uniqueID = "__1700000000.250000_3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordAt(kRecordTime, c.eventID, c.pageID, c.type)->uniqueID(), c.uniqueID);
    }
}

// The object's address changes from run to run, hence a pattern. regex_match must cover the whole
// text, so an extra or missing field fails, and literal parentheses, dots and the plus sign need
// escaping.
TEST_F(VZSDKStatisticsRecordTest, DescriptionListsEveryField) {
    auto record = recordAt(1700000000, "tap", std::nullopt, 3);
    record->duration = 1.5;
    EXPECT_TRUE(std::regex_match(
        record->description(),
        std::regex("<VZSDKStatisticsRecord: 0x[0-9a-f]+> eventID:'tap' pageID:'\\(null\\)' "
                   "userInfo:'\\(null\\)' time:'2023-11-14 22:13:20 \\+0000' "
                   "duration:'1\\.500000' recordType:'3'")))
        << record->description();
}

TEST_F(VZSDKStatisticsRecordTest, NewRecordTakesTheAidAndTheTimeOfTheClock) {
    VozovAVA::hooks().vozoAid = [] { return std::optional<std::string>("01AID"); };
    // Moves the clock off its start, so a record stamped with the start time, or with whole
    // seconds, would fail below.
    clock_.advanceBy(2.5);
    const auto record =
        VZSDKStatisticsRecord::recordWithEventID("tap", "feed", Value::dictionary({{"k", "v"}}), 3);
    EXPECT_EQ(record->aid, "01AID");
    EXPECT_EQ(record->time.timeIntervalSince1970, VirtualClock::kStartWallTime + 2.5);
    EXPECT_EQ(record->recordType, 3);
    EXPECT_EQ(record->duration, 0);
    EXPECT_FALSE(record->rowID);
}

TEST_F(VZSDKStatisticsRecordTest, TableHasItsStatementAndColumns) {
    EXPECT_EQ(VZSDKStatisticsRecord::createTableStatement(),
              "CREATE TABLE if not exists statistics_records (uniqueID TEXT NOT NULL UNIQUE, type "
              "INTEGER "
              "NOT NULL, time DATE NOT NULL, aid TEXT, duration LONG, pageID TEXT, eventID TEXT, "
              "extendPara "
              "TEXT);");
    VZSDKStatisticsRecord::createTableIfNeeded(db_);  // a second time is harmless
    EXPECT_FALSE(db_->hadError());
    std::vector<std::string> columns;
    auto rs = db_->getTableSchema("statistics_records");
    // Joins name, type and the not-null flag, as in "type INTEGER NOT NULL" or "aid TEXT". UNIQUE
    // does not show up here; the collision test exercises it.
    while (rs && rs->next())
        columns.push_back(rs->stringForColumn("name").value_or("") + " " +
                          rs->stringForColumn("type").value_or("") +
                          (rs->intForColumn("notnull") ? " NOT NULL" : ""));
    EXPECT_EQ(columns,
              (std::vector<std::string>{"uniqueID TEXT NOT NULL", "type INTEGER NOT NULL",
                                        "time DATE NOT NULL", "aid TEXT", "duration LONG",
                                        "pageID TEXT", "eventID TEXT", "extendPara TEXT"}));
}

TEST_F(VZSDKStatisticsRecordTest, WritesEveryColumnAndReadsItBack) {
    auto full = recordAt(1420070400.5, "share", "card", 3);
    full->userInfo = Value::dictionary({{"to", "vozo"}, {"n", int64_t{3}}});
    full->duration = 12.75;
    full->aid = "01AID";
    full->insertToDataBase(db_);
    auto bare = recordAt(1420070401, std::nullopt, "home", 2);
    bare->insertToDataBase(db_);

    auto rs = db_->executeQuery("select * from statistics_records order by rowid");
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumn("uniqueID"), "share_card_1420070400.500000_3");
    EXPECT_EQ(rs->intForColumn("type"), 3);
    EXPECT_EQ(rs->doubleForColumn("time"), 1420070400.5);
    EXPECT_EQ(rs->stringForColumn("aid"), "01AID");
    // SQLite column types are affinities, not strict types: a LONG column keeps the fraction of
    // 12.75, as the DATE column keeps that of the time.
    EXPECT_EQ(rs->doubleForColumn("duration"), 12.75);
    EXPECT_EQ(rs->stringForColumn("pageID"), "card");
    EXPECT_EQ(rs->stringForColumn("eventID"), "share");
    // Compares decoded values, because key order and spacing in the stored JSON text are not part
    // of the contract.
    const auto extend = NSJSONSerialization::JSONObjectWithData(
        Data::fromString(*rs->stringForColumn("extendPara")));
    EXPECT_EQ(extend, Value::dictionary({{"to", "vozo"}, {"n", int64_t{3}}}));
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->stringForColumn("uniqueID"), "(null)_home_1420070401.000000_2");
    // An empty optional does not equal "", so a NULL in one of these columns would fail.
    for (const char* column : {"aid", "eventID", "extendPara"})
        EXPECT_EQ(rs->stringForColumn(column), "") << column;
    // Ends this query before selected() starts another on the same connection.
    rs->close();

    const auto records = selected(0, 2e9);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->eventID, "share");
    EXPECT_EQ(records[0]->pageID, "card");
    EXPECT_EQ(records[0]->userInfo, full->userInfo);
    EXPECT_EQ(records[0]->time, full->time);
    EXPECT_EQ(records[0]->duration, 12.75);
    EXPECT_EQ(records[0]->recordType, 3);
    EXPECT_EQ(records[0]->aid, "01AID");
    EXPECT_EQ(records[0]->rowID, 1);
    // Absent texts come back empty, so the recomputed uniqueID no longer says "(null)".
    EXPECT_EQ(records[1]->eventID, "");
    EXPECT_EQ(records[1]->aid, "");
    EXPECT_FALSE(records[1]->userInfo);
    EXPECT_EQ(records[1]->uniqueID(), "_home_1420070401.000000_2");
    EXPECT_EQ(records[1]->rowID, 2);
}

TEST_F(VZSDKStatisticsRecordTest, ExtrasThatAreNoJSONDictionaryLoadAsNone) {
    // In turn: empty, not JSON, valid JSON that is an array, and a truncated object. The row
    // itself must still load.
    for (const char* extend : {"", "not json", "[1,2]", "{\"a\":"}) {
        SCOPED_TRACE(extend);
        // Every pass inserts the uniqueID 'x', which the UNIQUE column would refuse while the
        // previous row is there.
        ASSERT_TRUE(db_->executeUpdate("delete from statistics_records"));
        ASSERT_TRUE(
            db_->executeUpdate("insert into statistics_records (uniqueID, type, time, extendPara) "
                               "values ('x', 3, 100.0, ?)",
                               {SLArgument(extend)}));
        const auto records = selected(0, 200);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_FALSE(records[0]->userInfo);
    }
}

TEST_F(VZSDKStatisticsRecordTest, SelectTakesTheStartButNotTheEndAndDeleteTakesBoth) {
    for (double t : {100.0, 200.0, 300.0})
        recordAt(t, "e" + std::to_string(int(t)), std::nullopt, 3)->insertToDataBase(db_);
    const auto eventsOf = [](const std::vector<std::shared_ptr<VZSDKStatisticsRecord>>& records) {
        std::vector<std::string> events;
        for (const auto& r : records) events.push_back(r->eventID.value_or(""));
        return events;
    };
    EXPECT_EQ(eventsOf(selected(100, 300)), (std::vector<std::string>{"e100", "e200"}));
    // The row at 200 meets the start bound but not the end bound, so equal bounds select nothing.
    EXPECT_TRUE(selected(200, 200).empty());
    EXPECT_EQ(eventsOf(selected(100.5, 300.5)), (std::vector<std::string>{"e200", "e300"}));

    // Removes the row at 200 too, although a select over the same bounds would return e100 alone.
    VZSDKStatisticsRecord::deleteInDB(db_, 100, 200);
    EXPECT_EQ(eventsOf(selected(0, 1000)), std::vector<std::string>{"e300"});
}

TEST_F(VZSDKStatisticsRecordTest, SameMicrosecondRecordsAreKeptUnderSuffixes) {
    LogCapture log;  // the collisions are logged by the database wrapper
    for (int i = 0; i < 4; ++i) recordAt(kRecordTime, "tap", "feed", 3)->insertToDataBase(db_);
    recordAt(kRecordTime, "tap", "feed", 2)->insertToDataBase(db_);  // another type: no collision
    // Four equal records leave three rows: the plain uniqueID, then _1 and _2; the fourth is not
    // stored. The type 2 record has a uniqueID of its own and needs no suffix.
    EXPECT_EQ(storedUniqueIDs(),
              (std::vector<std::string>{
                  "tap_feed_1700000000.250000_3", "tap_feed_1700000000.250000_3_1",
                  "tap_feed_1700000000.250000_3_2", "tap_feed_1700000000.250000_2"}));
}

TEST_F(VZSDKStatisticsRecordTest, UpdatesAndDeletesTheRowOfItsUniqueID) {
    auto record = recordAt(kRecordTime, "tap", "feed", 3);
    record->insertToDataBase(db_);
    recordAt(kRecordTime + 1, "tap", "feed", 3)->insertToDataBase(db_);
    record->duration = 4;
    record->aid = "01AID";
    // The row is found by uniqueID, which is built from event, page, time and type. Duration and
    // aid are not part of it, so they can change between insert and update; the record one second
    // later must stay untouched.
    record->updateDB(db_);
    auto rows = selected(0, 2e9);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->duration, 4);
    EXPECT_EQ(rows[0]->aid, "01AID");
    EXPECT_EQ(rows[1]->aid, "");

    record->deleteInDB(db_);
    EXPECT_EQ(storedUniqueIDs(), std::vector<std::string>{"tap_feed_1700000001.250000_3"});
}
