// 10,000 custom events kept by the statistics store, against bare SQLite inserts of the
// same texts in the same run.
//   BM_StoreCustomEvents: each event handed to storeEvent (its JSON written with the
//     settings, environment and user record of the moment, then inserted), waited for
//     until every completion has run; the table is emptied between iterations, untimed.
//   BM_BareInserts: the JSON texts of the same events, written once beforehand, inserted
//     with one prepared statement in one transaction into a table of the same shape.
// The store's cap is raised above 10,000 so that no event is evicted. Both are timed by
// the clock on the wall: the store writes on its own queue's thread.
// Goal: BM_StoreCustomEvents within 5x of BM_BareInserts.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatEvents.h"
#include "sdk/lumechat/stats/LMStatStore.h"

namespace {

constexpr int kEvents = 10'000;

std::shared_ptr<LMStatCustomEvent> benchEvent(int i) {
    auto event = std::make_shared<LMStatCustomEvent>();
    event->eventID = "button_tap";
    event->kvs = Value::dictionary({{"screen", Value("feed")}, {"position", Value(int64_t{i})}});
    event->duration = static_cast<uint32_t>(i % 7);
    event->sid = 42;
    return event;
}

struct StoreFixture {
    ScratchFolder folder{"lmstat"};  // the device folder
    StoreFixture() {
        DeviceFolder::setPath(folder.path());
        LMStatConfig::getInstance()->setMaxStoreEventCount(kEvents * 2);
    }
};

StoreFixture& storeFixture() {
    static StoreFixture f;
    return f;
}

void BM_StoreCustomEvents(benchmark::State& state) {
    storeFixture();
    auto store = LMStatStore::getInstance();
    for (auto _ : state) {
        state.PauseTiming();
        store->updateDatabase("delete from events");
        store->launch();  // recounts
        store->taskQueue()->sync([] {});
        std::vector<std::shared_ptr<LMStatCustomEvent>> events;
        for (int i = 0; i < kEvents; ++i) events.push_back(benchEvent(i));
        state.ResumeTiming();

        std::atomic<int> stored{0};
        for (auto& event : events)
            store->storeEvent(std::move(event), [&stored](LMStatStore::Outcome outcome) {
                if (outcome == LMStatStore::Outcome::Stored) ++stored;
            });
        store->taskQueue()->sync([] {});
        if (stored != kEvents) state.SkipWithError("not every event was stored");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_StoreCustomEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareInserts(benchmark::State& state) {
    StoreFixture& f = storeFixture();
    std::vector<std::string> texts;
    for (int i = 0; i < kEvents; ++i) texts.push_back(benchEvent(i)->toJsonString(false));
    sqlite3* db = nullptr;
    if (sqlite3_open((f.folder.path() + "/bare.db").c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("cannot open");
        return;
    }
    sqlite3_exec(db,
                 "create table if not exists events(event_id INTEGER PRIMARY KEY AUTOINCREMENT NOT "
                 "NULL, content TEXT, status INTEGER, send_count INTEGER, ts INTEGER)",
                 nullptr, nullptr, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "delete from events", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt* insert = nullptr;
        sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "insert into events(content, status, send_count, ts) values(?, 1, 0, ?)",
                           -1, &insert, nullptr);
        for (const std::string& text : texts) {
            sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, 1'700'000'000);
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
