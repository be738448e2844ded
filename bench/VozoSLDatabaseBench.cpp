// Writing statistics records: 1,000 rows shaped like the Vozo library's usage records
// (kind, page, event, label, a date as REAL seconds, a duration, a text of about 200
// bytes), in batches of ten, each batch one exclusive transaction whose insert is a
// cached statement. Through VZSDKSLDatabase against bare sqlite3 calls that prepare
// the insert once, in the same run. Goal: the wrapper within 1.2x of bare sqlite3.
//
// Argument 1 is the durable default (synchronous = FULL, dominated by the disk);
// argument 0 runs with synchronous = OFF, which leaves the cost of the code itself.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"

namespace {

constexpr int kRecords = 1000;
constexpr int kBatch = 10;
constexpr const char* kCreate =
    "create table if not exists statistics_records (id INTEGER PRIMARY KEY AUTOINCREMENT, type "
    "INTEGER NOT NULL, "
    "page TEXT, event TEXT, label TEXT, time DATE NOT NULL, duration REAL, extra TEXT)";
constexpr const char* kInsert =
    "insert into statistics_records (type, page, event, label, time, duration, extra) values (?, "
    "?, ?, ?, ?, ?, ?)";

struct Record {
    int type;
    std::string page, event, label, extra;
    double time, duration;
};

std::vector<Record> records() {
    std::vector<Record> out;
    for (int i = 0; i < kRecords; ++i) {
        out.push_back({.type = i % 4,
                       .page = "CardDetailViewController",
                       .event = "share_" + std::to_string(i % 7),
                       .label = "label" + std::to_string(i),
                       .extra = std::string(200, static_cast<char>('a' + i % 26)),
                       .time = 1420070400.0 + i,
                       .duration = 1.5 * (i % 9)});
    }
    return out;
}

// A database file in a fresh folder, removed with the folder afterwards.
class VozoScratchFile {
public:
    const std::string& path() const { return path_; }

private:
    ScratchFolder folder_;
    std::string path_ = folder_.path() + "/VZSDKStatistics.db";
};

void BM_StatisticsThroughWrapper(benchmark::State& state) {
    const std::vector<Record> rows = records();
    VozoScratchFile file;
    auto db = VZSDKSLDatabase::databaseWithPath(file.path());
    if (!db->open() || !db->executeUpdate(kCreate)) {
        state.SkipWithError("could not open the database");
        return;
    }
    db->setShouldCacheStatements(true);
    if (state.range(0) == 0) db->executeUpdate("pragma synchronous = off");
    for (auto _ : state) {
        db->executeUpdate("delete from statistics_records");
        for (int start = 0; start < kRecords; start += kBatch) {
            db->beginTransaction();
            for (int i = start; i < start + kBatch; ++i) {
                const Record& r = rows[i];
                db->executeUpdate(kInsert, {r.type, r.page, r.event, r.label, NSDate{r.time},
                                            r.duration, r.extra});
            }
            db->commit();
        }
    }
    if (db->intForQuery("select count(*) from statistics_records") != kRecords)
        state.SkipWithError("rows went missing");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_StatisticsThroughWrapper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StatisticsBareSQLite(benchmark::State& state) {
    const std::vector<Record> rows = records();
    VozoScratchFile file;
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
        sqlite3_exec(db, "delete from statistics_records", nullptr, nullptr, nullptr);
        for (int start = 0; start < kRecords; start += kBatch) {
            sqlite3_exec(db, "begin exclusive transaction", nullptr, nullptr, nullptr);
            for (int i = start; i < start + kBatch; ++i) {
                const Record& r = rows[i];
                sqlite3_bind_int64(insert, 1, r.type);
                sqlite3_bind_text(insert, 2, r.page.data(), int(r.page.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 3, r.event.data(), int(r.event.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 4, r.label.data(), int(r.label.size()), SQLITE_TRANSIENT);
                sqlite3_bind_double(insert, 5, r.time);
                sqlite3_bind_double(insert, 6, r.duration);
                sqlite3_bind_text(insert, 7, r.extra.data(), int(r.extra.size()), SQLITE_TRANSIENT);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_StatisticsBareSQLite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
