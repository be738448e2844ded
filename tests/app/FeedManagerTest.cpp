// Groups: the table in Documents/"local.db" (its statement, rows as stored, reads newest
// first, the store empty until read); duplicates; the memory list (refresh, insert at the
// front, append); the bound of 80 (full refresh, trim on insert with 64-bit ids, appends
// refused when full); reads that lose to later writers; clearing; a background writer
// against main-thread readers (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/FeedManager.h"
#include "app/QVJsonKit.h"
#include "app/TextCard.h"
#include "db/SLDatabase.h"
#include "db/SLResultSet.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "tests/app/LocalCacheTestSupport.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Cards = FeedManager::Cards;
using localcache::databasePath;
using localcache::idRange;

// Exercises the two stores that the shared FeedManager keeps: the list in memory and the "feed"
// table, which is written by queued work. Tests build cards with card() and cards(), hand them to
// the manager, and compare its list and count with rows read over a connection of their own. The
// count has to be checked apart from the rows, because it counts cards handed over and can differ
// from what the table holds.
class FeedManagerTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        feed_ = FeedManager::sharedManager();
        // Without this wait a test that opens the database directly could find no table.
        clock_.settle();  // the table is created
    }
    void TearDown() override {
        // Queued writes must finish while the temporary device still exists.
        clock_.settle();
        VirtualTimeTest::TearDown();
    }

    // A card as the home screen builds it: filled from the server's dictionary, JSON kept.
    static std::shared_ptr<TextCard> card(int64_t feedId) {
        // The card id follows from the feed id: 900 gives "c900".
        return card(feedId, "c" + std::to_string(feedId));
    }
    static std::shared_ptr<TextCard> card(int64_t feedId, const std::string& textCardId,
                                          bool withJson = true) {
        auto c = std::make_shared<TextCard>();
        // The feed id goes in as text, as it does in a server reply.
        c->fillDataWithDictionary(Value::dictionary({{"textcardid", textCardId},
                                                     {"feedid", std::to_string(feedId)},
                                                     {"content", "山中何事？" + textCardId}}),
                                  withJson);
        return c;
    }
    // Cards with feed ids from first down by one: newest first, as the server sends them.
    static Cards cards(int64_t first, int count) {
        Cards list;
        // cards(1000, 3) gives 1000, 999, 998.
        for (int i = 0; i < count; ++i) list.push_back(card(first - i));
        return list;
    }
    static std::vector<std::string> ids(const Cards& list) {
        return localcache::idsOf(list, &TextCard::feedId);
    }
    // One table row; type is SQLite's name for how the feedid is stored, which shows whether a
    // decimal text became an integer.
    struct StoredRow {
        int64_t feedid;
        std::string type;
        std::string json;
    };
    // The table as stored, in insertion order; waits for queued work first.
    std::vector<StoredRow> storedRows() {
        clock_.settle();
        // A separate connection, so the rows come from the file and not from anything the manager
        // remembers.
        auto db = SLDatabase::databaseWithPath(databasePath());
        EXPECT_TRUE(db->open());
        std::vector<StoredRow> rows;
        auto set = db->executeQuery("select feedid, typeof(feedid), json from feed order by rowid");
        // typeof() yields a text even for NULL, so its column can be dereferenced; json may be
        // NULL and then reads as an empty text.
        while (set && set->next())
            rows.push_back({set->longLongIntForColumnIndex(0), *set->stringForColumnIndex(1),
                            set->stringForColumnIndex(2).value_or("")});
        return rows;
    }
    std::vector<std::string> storedIds() {
        std::vector<std::string> out;
        for (const StoredRow& row : storedRows()) out.push_back(std::to_string(row.feedid));
        // Compared as numbers: as texts, "99" would sort before "100" in descending order.
        std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
            return std::stoll(a) > std::stoll(b);
        });
        return out;
    }
    // Reads the table back into the memory list and waits for it.
    Cards readBack() {
        return localcache::readBack<Cards>(
            clock_, [&](auto completion) { feed_->readFeedListFromLocal(completion); });
    }

    TemporaryDevice device_;
    std::shared_ptr<FeedManager> feed_;
};

}  // namespace

TEST_F(FeedManagerTest, KeepsCardsInTheFeedTableOfLocalDb) {
    auto db = SLDatabase::databaseWithPath(databasePath());
    ASSERT_TRUE(db->open());
    // SQLite keeps the text of the creating statement, so a changed column or default shows up
    // here.
    auto schema = db->executeQuery("select sql from sqlite_master where name = 'feed'");
    ASSERT_TRUE(schema && schema->next());
    EXPECT_EQ(schema->stringForColumnIndex(0),
              "CREATE TABLE feed (feedid INT UNSIGNED NOT NULL, json TEXT DEFAULT NULL)");
    // Closed so that this connection is done with the file before the manager writes to it.
    db->close();

    // The first id exceeds 32 bits (9000000001 against at most 4294967295); the second card keeps
    // no JSON.
    Cards list = {card(9000000001), card(70002, "c2", false), card(70001)};
    // Copied now, because storing the card empties its json field.
    const std::string json = list[0]->json;
    feed_->refreshLocalFeedList_fully(list);
    const auto rows = storedRows();
    ASSERT_EQ(rows.size(), 2u) << "a card without JSON is not stored";
    EXPECT_EQ(rows[0].feedid, 9000000001);
    EXPECT_EQ(rows[0].type, "integer") << "decimal ids stored as integers";
    EXPECT_EQ(rows[0].json, json);
    // rows[1] is the third card: the second was skipped and left no gap.
    EXPECT_EQ(QVJsonKit::jsonStringToDictionary(rows[1].json).value()["feedid"], Value("70001"));
    EXPECT_TRUE(list[0]->json.empty()) << "the text lives on only in the table";
    EXPECT_EQ(feed_->localFeedCount(), 3) << "every card given counts";
}

TEST_F(FeedManagerTest, StartsEmptyAndReadsTheTableNewestFirst) {
    // Appended out of order below, so that newest first can come only from the read itself and not
    // from the order of insertion.
    Cards older = cards(500, 3), newer = cards(900, 2), middle = cards(700, 2);
    feed_->appendFeedList(older);
    feed_->appendFeedList(newer);
    feed_->appendFeedList(middle);
    // The appends are queued; they have to reach the file before the restart ends this run.
    clock_.settle();

    device_.restart();  // a new run: the shared store starts empty
    // The old pointer belongs to the run before the restart.
    feed_ = FeedManager::sharedManager();
    EXPECT_TRUE(feed_->feedList().empty());
    EXPECT_EQ(feed_->localFeedCount(), 0);

    const Cards read = readBack();
    EXPECT_EQ(ids(read),
              (std::vector<std::string>{"900", "899", "700", "699", "500", "499", "498"}));
    EXPECT_EQ(ids(feed_->feedList()), ids(read));
    // 3 + 2 + 2 rows: a read sets the count as well as the list.
    EXPECT_EQ(feed_->localFeedCount(), 7);
    EXPECT_EQ(read[0]->textCardId, "c900");
    EXPECT_EQ(read[0]->content, "山中何事？c900");
    EXPECT_TRUE(read[0]->json.empty()) << "read cards keep no JSON";
}

TEST_F(FeedManagerTest, AnUnreadableFileReadsAsAnEmptyTable) {
    Cards list = cards(100, 4);
    feed_->refreshMemoryFeedList_fully(list);
    feed_->refreshLocalFeedList_fully(list);
    // Otherwise a write still queued could land after the file has been overwritten.
    clock_.settle();
    // 4096 bytes of "x" lack SQLite's header, so the file is not a database.
    ASSERT_TRUE(writeToFile(Data::fromString(std::string(4096, 'x')), databasePath(), true));

    LogCapture log;
    EXPECT_TRUE(readBack().empty());
    // The four cards that were in memory are gone: a read that finds nothing still replaces the
    // list.
    EXPECT_TRUE(feed_->feedList().empty());
    EXPECT_EQ(feed_->localFeedCount(), 0);
}

TEST_F(FeedManagerTest, AStoredRowThatDoesNotParseGivesAnEmptyCard) {
    // Takes rows as dictionaries with their JSON as given, which lets a broken text into the
    // table.
    feed_->addToLocalFeedList(
        {Value::dictionary({{"feedid", "5"}, {"json", "{not json"}}),
         Value::dictionary({{"feedid", "6"}, {"json", R"({"textcardid":"a"})"}})});
    const Cards read = readBack();
    ASSERT_EQ(read.size(), 2u);
    // Feed id 6 is newer than 5, so the good row comes first and the broken one second.
    EXPECT_EQ(read[0]->textCardId, "a");
    EXPECT_EQ(read[1]->textCardId, "");
    EXPECT_NE(read[1]->creator, nullptr) << "filled from nothing, as from an empty object";
}

TEST_F(FeedManagerTest, DistinctFeedsKeepsTheFirstOfEachCardId) {
    struct Case {
        const char* name;
        std::vector<const char*> in;
        std::vector<const char*> out;
    };
    const Case cases[] = {
        {.name = "A B A' C", .in = {"A", "B", "A", "C"}, .out = {"A", "B", "C"}},
        {.name = "no duplicates", .in = {"A", "B", "C"}, .out = {"A", "B", "C"}},
        {.name = "all the same", .in = {"A", "A", "A"}, .out = {"A"}},
        {.name = "empty ids are equal", .in = {"", "B", ""}, .out = {"", "B"}},
        {.name = "empty", .in = {}, .out = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cards list;
        // Feed ids run 100, 99, 98 and so on and never repeat; cards can be duplicates by card id
        // alone.
        for (size_t i = 0; i < c.in.size(); ++i)
            list.push_back(card(int64_t(100 - i), std::string(c.in[i])));
        // The pointer is remembered because twins share their card id, and the ids below could not
        // tell which one stayed.
        const auto first = list.empty() ? nullptr : list[0];
        FeedManager::distinctFeeds(list);
        std::vector<std::string> got;
        for (const auto& k : list) got.push_back(k->textCardId);
        EXPECT_EQ(got, std::vector<std::string>(c.out.begin(), c.out.end()));
        if (first) {
            EXPECT_EQ(list[0], first) << "the first one stays, not a later twin";
        }
    }
}

TEST_F(FeedManagerTest, WritersShapeTheMemoryList) {
    Cards empty;
    // Feed ids 10 and 8 share the card id "A", so 8 is the one dropped.
    Cards first = {card(10, "A"), card(9, "B"), card(8, "A"), card(7, "C")};
    feed_->refreshMemoryFeedList_fully(first);
    EXPECT_EQ(ids(first), (std::vector<std::string>{"10", "9", "7"})) << "deduplicated in place";
    EXPECT_EQ(ids(feed_->feedList()), (std::vector<std::string>{"10", "9", "7"}));

    feed_->refreshMemoryFeedList_fully(empty);
    EXPECT_EQ(feed_->feedList().size(), 3u) << "an empty refresh changes nothing";

    Cards newer = {card(13), card(12), card(11)};
    feed_->insertFeedList(newer);
    EXPECT_EQ(ids(feed_->feedList()), (std::vector<std::string>{"13", "12", "11", "10", "9", "7"}));

    // card(5) already has the card id "c5", so the last entry is its twin.
    Cards older = {card(5), card(4), card(5, "c5")};
    feed_->appendFeedList(older);
    EXPECT_EQ(ids(feed_->feedList()),
              (std::vector<std::string>{"13", "12", "11", "10", "9", "7", "5", "4"}));
    // Duplicates are looked for only within the array handed in.
    Cards again = {card(13)};
    feed_->appendFeedList(again);
    // 3 from the refresh, 3 inserted, 2 appended, and now a second 13.
    EXPECT_EQ(feed_->feedList().size(), 9u);
}

TEST_F(FeedManagerTest, AFullRefreshReplacesTheTable) {
    Cards old = cards(300, 30);
    feed_->refreshLocalFeedList_fully(old);
    Cards list = cards(100, 20);
    // Empties the JSON of cards 0, 4, 8, 12 and 16, which leaves 20 - 5 = 15 to store.
    for (int i = 0; i < 5; ++i) list[size_t(i * 4)]->json.clear();
    feed_->refreshLocalFeedList_fully(list);
    // None of the 30 older rows is left among them.
    EXPECT_EQ(storedRows().size(), 15u);
    EXPECT_EQ(feed_->localFeedCount(), 20);
    Cards empty;
    feed_->refreshLocalFeedList_fully(empty);
    EXPECT_EQ(storedRows().size(), 15u) << "an empty refresh leaves the table";
}

// The bound of 80 on insert: the rows older than the 80th card of the memory list go. The ids
// lie beyond 32 bits, where a 32-bit trim value would keep rows it must delete.
TEST_F(FeedManagerTest, InsertTrimsTheTableToTheNewestEightyCards) {
    // Above 2^32 = 4294967296, and so are all the ids derived from it below.
    const int64_t base = 9000000000;
    struct Case {
        const char* name;
        // Decides whether there is an 80th card to trim by, once the two new ones are in front.
        int memoryCards;  // before the insert
        std::vector<std::string> storedAfter;
        int32_t countAfter;
    };
    const Case cases[] = {
        {.name = "100 in memory: trimmed",
         .memoryCards = 98,
         .storedAfter =
             [&] {
                 auto v = idRange(base + 2, 2);
                 // With 100 in memory the list runs down from base + 2, so its 80th card is base -
                 // 77. Of the stored rows base to base - 78 the last one goes: 78 stay, and the 2
                 // new ones make 80.
                 auto rest = idRange(base, 78);
                 v.insert(v.end(), rest.begin(), rest.end());
                 return v;
             }(),
         .countAfter = 80},
        {.name = "50 in memory: nothing deleted",
         .memoryCards = 48,
         .storedAfter =
             [&] {
                 auto v = idRange(base + 2, 2);
                 // With 50 in memory there is no 80th card, so all 79 rows stay and the table
                 // grows to 81.
                 auto rest = idRange(base, 79);
                 v.insert(v.end(), rest.begin(), rest.end());
                 return v;
             }(),
         .countAfter = 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run on the same manager, so the first one's list, rows and count must go.
        feed_->clearData();
        Cards memory = cards(base, c.memoryCards);
        feed_->refreshMemoryFeedList_fully(memory);
        // Cards of their own, not those in memory, since storing empties their JSON.
        Cards stored = cards(base, 79);
        feed_->refreshLocalFeedList_fully(stored);
        // One short of the bound, so that inserting two crosses it.
        ASSERT_EQ(feed_->localFeedCount(), 79);

        Cards newer = cards(base + 2, 2);
        feed_->insertFeedList(newer);
        EXPECT_EQ(feed_->feedList().size(), size_t(c.memoryCards + 2));
        EXPECT_EQ(feed_->localFeedCount(), c.countAfter);
        EXPECT_EQ(storedIds(), c.storedAfter);
    }
}

TEST_F(FeedManagerTest, AppendsStopReachingTheTableAtEighty) {
    Cards first = cards(1000, 70);
    feed_->appendFeedList(first);
    EXPECT_EQ(feed_->localFeedCount(), 70);
    Cards second = cards(930, 15);  // stored: the count is below 80 when they arrive
    feed_->appendFeedList(second);
    // The bound is checked once for each append, not for each card: 70 is below 80, so the whole
    // page goes in and the count passes 80.
    EXPECT_EQ(feed_->localFeedCount(), 85);
    Cards third = cards(915, 5);
    feed_->appendFeedList(third);
    // Memory has no such bound: 70 + 15 + 5.
    EXPECT_EQ(feed_->feedList().size(), 90u);
    EXPECT_EQ(feed_->localFeedCount(), 85);
    EXPECT_EQ(storedRows().size(), 85u);
    EXPECT_FALSE(third[0]->json.empty()) << "cards not stored keep their JSON";

    // The plain setters touch only memory; a count set to exactly 80 refuses appends too.
    feed_->setFeedList(cards(2000, 3));
    feed_->setLocalFeedCount(80);
    Cards fourth = cards(1990, 2);
    feed_->appendFeedList(fourth);
    EXPECT_EQ(ids(feed_->feedList()),
              (std::vector<std::string>{"2000", "1999", "1998", "1990", "1989"}));
    EXPECT_EQ(feed_->localFeedCount(), 80);
    // Neither the setters nor the refused append touched the table, which still holds the rows
    // from before.
    EXPECT_EQ(storedRows().size(), 85u);
}

TEST_F(FeedManagerTest, ClearDataEmptiesListTableAndCount) {
    Cards list = cards(50, 10);
    feed_->appendFeedList(list);
    ASSERT_EQ(storedRows().size(), 10u);
    feed_->clearData();
    EXPECT_TRUE(feed_->feedList().empty());
    EXPECT_EQ(feed_->localFeedCount(), 0);
    EXPECT_TRUE(storedRows().empty());
    // Reading back after the clear must not revive any of the ten cards.
    EXPECT_TRUE(readBack().empty());
}

// The launch screen's read must not undo a refresh that reached the list first.
TEST_F(FeedManagerTest, AReadGivesWayToALaterWriter) {
    Cards cached = cards(100, 5);
    feed_->refreshLocalFeedList_fully(cached);
    // The cached rows must be in the table before the read starts, or it would have nothing old to
    // bring back.
    clock_.settle();

    // An optional, so that a read answered with an empty list differs from one not answered yet.
    std::optional<Cards> answered;
    feed_->readFeedListFromLocal([&](const Cards& list) { answered = list; });
    // Both refreshes are called after the read was started but before its answer has been handled.
    Cards fresh = cards(200, 3);
    feed_->refreshMemoryFeedList_fully(fresh);
    feed_->refreshLocalFeedList_fully(fresh);
    ASSERT_TRUE(clock_.runUntil([&] { return answered.has_value(); }));
    // The caller is given the list as it now stands, not the cached rows 100 to 96 that the read
    // was asked for.
    EXPECT_EQ(ids(*answered), ids(fresh));
    EXPECT_EQ(ids(feed_->feedList()), ids(fresh));
    EXPECT_EQ(feed_->localFeedCount(), 3);
    EXPECT_EQ(storedIds(), idRange(200, 3));
}

// The home screen writes from a global queue while the main thread draws the list. Every
// change must reach the main thread whole and in call order.
TEST_F(FeedManagerTest, BackgroundWritersAndMainThreadReadersDoNotRace) {
    constexpr int kRounds = 40;
    std::atomic<int> done{0};
    // The manager is captured by value, so the worker holds its own reference and never touches
    // the fixture's member.
    DispatchQueue::global()->async([&, feed = feed_] {
        for (int round = 0; round < kRounds; ++round) {
            // Round r covers ten ids down from 100000 + 10r, so no two rounds overlap.
            Cards page = cards(100000 + round * 10, 10);
            // Rounds 0, 10, 20 and 30 replace both stores; the others append.
            if (round % 10 == 0) {
                feed->refreshMemoryFeedList_fully(page);
                feed->refreshLocalFeedList_fully(page);
            } else {
                feed->appendFeedList(page);
            }
        }
        done = 1;
    });
    size_t seen = 0;
    ASSERT_TRUE(clock_.runUntil([&] {
        // Adding up text lengths makes the main thread really read each card, which gives
        // ThreadSanitizer accesses to compare with the worker's.
        for (const auto& c : feed_->feedList()) seen += c->textCardId.size() + c->feedId.size();
        return done.load() == 1;
    }));
    // done says that the worker has made its calls; changes they queued may still be waiting.
    clock_.settle();
    EXPECT_GT(seen, 0u);
    // The last refresh was round 30; rounds 31 to 39 were appended after it.
    EXPECT_EQ(feed_->feedList().size(), 100u);
    // Round 30 starts at 100000 + 30 * 10, and appends leave the front alone.
    EXPECT_EQ(feed_->feedList().front()->feedId, "100300");
    // Rounds 31 to 37 bring 10 up to 80; the pages of 38 and 39 reach memory alone.
    EXPECT_EQ(feed_->localFeedCount(), 80) << "10 from the refresh, then appends until 80";
}
