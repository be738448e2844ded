// 10,000 events handed to the Vozo statistics recorder, against 10,000 empty blocks
// posted to a serial dispatch queue and against the same rows written by bare SQLite, in
// the same run.
//   BM_RecordEvents: event(eventID, pageID, userInfo) of the recorder, 10,000 times, timed
//     until every record is in the database: the calls, the recorder's queue, the store's
//     buffer written out (flushBuffers) and the database queue's writes, ten records to a
//     transaction as the store writes them. Emptying the table afterwards is untimed. The
//     event identifiers and user-info dictionaries are made beforehand, one per call, so
//     that no two records collide on their key.
//   BM_RecordEventsCallers: the same calls timed on the caller's thread only (each takes
//     the time and enqueues its work); the recorder and the database are waited for
//     untimed.
//   BM_BareSQLiteRows: the rows BM_RecordEvents writes (the same columns and texts), put
//     into a table of the same shape in a database of their own with one prepared
//     statement, ten to a transaction: the database's own share of BM_RecordEvents.
//   BM_PostEmptyBlocks: an empty block posted 10,000 times to a serial queue; the queue
//     is waited for untimed.
//   BM_ReadClock: the kit's clock read 10,000 times, as each recording call must to
//     date its record; on a virtual machine's clock this alone may cost about as much as
//     posting an empty block.
//   BM_RecordEventsQueueHeld: BM_RecordEventsCallers with the recorder's queue suspended
//     while the calls are made: the callers' own path, without the recorder's and the
//     database's threads working beside them.
//   BM_CopyArguments: only the copies of the arguments the calls pass (two texts and a
//     shared dictionary), released on another thread as the recorder does.
// Goals: BM_RecordEventsCallers within 2x of BM_PostEmptyBlocks; BM_RecordEvents within 2x
// of BM_BareSQLiteRows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/stats/VZSDKDBManager.h"
#include "sdk/vozo/stats/VZSDKDBObjectStore.h"
#include "sdk/vozo/stats/VZSDKStatisticsRecordManager.h"
#include "sdk/vozo/stats/VozovAVA+Statistics.h"

namespace {

constexpr int kEvents = 10'000;
// A fixed count: an iteration of the recorder writes a thousand buffers, each one
// committed to disk, and so does the untimed part of the callers' benchmarks.
constexpr int kIterations = 10;

struct StatisticsFixture {
    ScratchFolder folder{"vozostats"};  // the device folder
    std::shared_ptr<VZSDKStatisticsRecordManager> manager;
    std::vector<std::string> eventIDs;
    // A dictionary of its own for each call, as callers make them.
    std::vector<Value> userInfos;

    StatisticsFixture() {
        DeviceFolder::setPath(folder.path());
        VozovAVA::hooks().vozoAid = nullptr;  // no fetch from the real service
        VozovAVA::hooks().fetchAidIfNeeded = nullptr;
        VozovAVAStatistics::setStatisticsEnabled(true);
        manager = VZSDKStatisticsRecordManager::sharedManager();
        for (int i = 0; i < kEvents; ++i) {
            eventIDs.push_back("tap-" + std::to_string(i));
            userInfos.push_back(
                Value::dictionary({{"screen", Value("feed")}, {"position", Value(int64_t{i})}}));
        }
    }
    // Waits until every record handed to the recorder is in the database.
    void drain() const {
        manager->io_queue()->sync([] {});
        manager->store()->flushBuffers();
        VZSDKDBManager::sharedManager()->io_queue()->barrierSync([] {});
    }
    // Empties the table.
    void empty() const {
        manager->store()->deleteObjectsFromTime(NSDate::distantPast().timeIntervalSince1970,
                                                NSDate::distantFuture().timeIntervalSince1970);
        VZSDKDBManager::sharedManager()->io_queue()->barrierSync([] {});
    }
    void drainAndEmpty() const {
        drain();
        empty();
    }
};

StatisticsFixture& statisticsFixture() {
    static StatisticsFixture f;
    return f;
}

void BM_RecordEvents(benchmark::State& state) {
    StatisticsFixture& f = statisticsFixture();
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) f.manager->event(f.eventIDs[i], "feed", f.userInfos[i]);
        f.drain();
        state.PauseTiming();
        f.empty();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_RecordEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void BM_RecordEventsCallers(benchmark::State& state) {
    StatisticsFixture& f = statisticsFixture();
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) f.manager->event(f.eventIDs[i], "feed", f.userInfos[i]);
        state.PauseTiming();
        f.drainAndEmpty();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_RecordEventsCallers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kIterations);

// A database of its own with the statistics table's shape.
class BareRows {
public:
    BareRows() {
        const std::string path = folder_.path() + "/rows.sqlite";
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open");
        exec(
            "CREATE TABLE rows (uniqueID TEXT NOT NULL UNIQUE, type INTEGER NOT NULL, "
            "time DATE NOT NULL, aid TEXT, duration LONG, pageID TEXT, eventID TEXT, "
            "extendPara TEXT)");
        sqlite3_prepare_v2(
            db_,
            "INSERT INTO rows (uniqueID, type, time, aid, duration, pageID, eventID, "
            "extendPara) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            -1, &insert_, nullptr);
    }
    ~BareRows() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // One row as the recorder writes an event's.
    bool insert(const std::string& key, double time, const std::string& eventID,
                const std::string& extend) {
        sqlite3_reset(insert_);
        sqlite3_bind_text(insert_, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert_, 2, 2);
        sqlite3_bind_double(insert_, 3, time);
        sqlite3_bind_null(insert_, 4);
        sqlite3_bind_double(insert_, 5, 0);
        sqlite3_bind_text(insert_, 6, "feed", 4, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 7, eventID.c_str(), int(eventID.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert_, 8, extend.c_str(), int(extend.size()), SQLITE_TRANSIENT);
        return sqlite3_step(insert_) == SQLITE_DONE;
    }

private:
    ScratchFolder folder_{"vozostats-bare"};
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

void BM_BareSQLiteRows(benchmark::State& state) {
    StatisticsFixture& f = statisticsFixture();
    BareRows rows;
    std::vector<std::string> keys, extends;
    for (int i = 0; i < kEvents; ++i) {
        // As uniqueID() makes them: event, page, time with six decimals, type.
        keys.push_back(f.eventIDs[i] + "_feed_" + std::to_string(1700000000.0 + i) + "_2");
        extends.push_back("{\"screen\":\"feed\",\"position\":" + std::to_string(i) + "}");
    }
    for (auto _ : state) {
        for (int i = 0; i < kEvents; i += 10) {
            rows.exec("BEGIN");
            for (int k = i; k < i + 10; ++k)
                if (!rows.insert(keys[k], 1700000000.0 + k, f.eventIDs[k], extends[k]))
                    state.SkipWithError("insert failed");
            rows.exec("COMMIT");
        }
        state.PauseTiming();
        rows.exec("DELETE FROM rows");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_BareSQLiteRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void BM_PostEmptyBlocks(benchmark::State& state) {
    auto queue = DispatchQueue::create("bench.empty-blocks");
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) queue->async([] {});
        state.PauseTiming();
        queue->sync([] {});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_PostEmptyBlocks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kIterations);

void BM_ReadClock(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) benchmark::DoNotOptimize(NSDate::date());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_ReadClock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void BM_RecordEventsQueueHeld(benchmark::State& state) {
    StatisticsFixture& f = statisticsFixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.manager->io_queue()->suspend();
        state.ResumeTiming();
        for (int i = 0; i < kEvents; ++i) f.manager->event(f.eventIDs[i], "feed", f.userInfos[i]);
        state.PauseTiming();
        f.manager->io_queue()->resume();
        f.drainAndEmpty();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_RecordEventsQueueHeld)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kIterations);

struct CopiedArguments {
    std::optional<std::string> eventID;
    std::optional<std::string> pageID;
    std::optional<Value> userInfo;
};

void BM_CopyArguments(benchmark::State& state) {
    StatisticsFixture& f = statisticsFixture();
    auto releaser = DispatchQueue::create("bench.release-arguments");
    for (auto _ : state) {
        state.PauseTiming();
        auto* copies = new std::vector<CopiedArguments>();
        copies->reserve(kEvents);
        state.ResumeTiming();
        for (int i = 0; i < kEvents; ++i)
            copies->push_back({f.eventIDs[i], "feed", f.userInfos[i]});
        state.PauseTiming();
        releaser->async([copies] { delete copies; });
        releaser->sync([] {});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_CopyArguments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

}  // namespace

BENCHMARK_MAIN();
