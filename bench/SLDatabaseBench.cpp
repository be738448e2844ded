// Storing a feed page: 80 rows of an integer id and about 2 KB of card JSON, inserted
// in one transaction into a real database file, the way the feed store does it
// ("delete from feed", begin, 80 inserts, commit). Through SLDatabase with its
// statement cache on (as the feed store sets it) and off, against bare sqlite3 calls
// that prepare the insert once. Goal: the layer within 1.2x of bare sqlite3.
//
// Argument 1 is the durable default (synchronous = FULL: the commit waits for the
// disk, which dominates and varies with other disk traffic); argument 0 runs the same
// work with synchronous = OFF, which leaves the cost of the code itself.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "db/SLDatabase.h"

namespace {

constexpr int kRows = 80;
constexpr const char* kCreate =
    "create table IF NOT EXISTS feed (feedid INT UNSIGNED NOT NULL, json TEXT DEFAULT NULL);";
constexpr const char* kInsert = "insert into feed values(?,?);";

// About 2 KB of card JSON, different for every row.
std::vector<std::string> feedJson() {
    std::vector<std::string> rows;
    for (int i = 0; i < kRows; ++i) {
        std::string json = "{\"textcardid\":\"" + std::to_string(90000 + i) + "\",\"feedid\":\"" +
                           std::to_string(70000 + i) + "\",\"content\":\"";
        while (json.size() < 1900) json += "山中何事？松花酿酒，春水煎茶。";
        json += "\",\"title\":\"题目" + std::to_string(i) +
                "\",\"commentcnt\":\"3\",\"hasliked\":false}";
        rows.push_back(std::move(json));
    }
    return rows;
}

// A database file in a fresh folder, removed with the folder afterwards.
class ScratchFile {
public:
    const std::string& path() const { return path_; }

private:
    ScratchFolder folder_;
    std::string path_ = folder_.path() + "/local.db";
};

void storeThroughLayer(benchmark::State& state, bool cacheStatements) {
    const std::vector<std::string> rows = feedJson();
    ScratchFile file;
    auto db = SLDatabase::databaseWithPath(file.path());
    if (!db->open() || !db->executeUpdate(kCreate)) {
        state.SkipWithError("could not open the database");
        return;
    }
    db->setShouldCacheStatements(cacheStatements);
    if (state.range(0) == 0) db->executeUpdate("pragma synchronous = off");
    for (auto _ : state) {
        db->executeUpdate("delete from feed");
        db->beginTransaction();
        for (int i = 0; i < kRows; ++i) db->executeUpdate(kInsert, {70000 + i, rows[i]});
        db->commit();
    }
    if (db->intForQuery("select count(*) from feed") != kRows)
        state.SkipWithError("rows went missing");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

void BM_FeedPageThroughLayer(benchmark::State& state) { storeThroughLayer(state, false); }
BENCHMARK(BM_FeedPageThroughLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FeedPageThroughLayerCached(benchmark::State& state) { storeThroughLayer(state, true); }
BENCHMARK(BM_FeedPageThroughLayerCached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FeedPageBareSQLite(benchmark::State& state) {
    const std::vector<std::string> rows = feedJson();
    ScratchFile file;
    sqlite3* db = nullptr;
    if (sqlite3_open(file.path().c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("could not open the database");
        return;
    }
    if (state.range(0) == 0)
        sqlite3_exec(db, "pragma synchronous = off", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "delete from feed", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "begin exclusive transaction", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_int64(insert, 1, 70000 + i);
            sqlite3_bind_text(insert, 2, rows[i].data(), int(rows[i].size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_FeedPageBareSQLite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
