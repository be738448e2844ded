// 10,000 events handed to the Vozo statistics recorder, against 10,000 empty blocks
// posted to a serial dispatch queue in the same run.
//   BM_RecordEvents: event(eventID, pageID, userInfo) of the recorder, 10,000 times,
//     timed on the caller's thread only: each call takes the time and enqueues its work.
//     The recorder's queue and the database are waited for, and the table emptied,
//     untimed. The event identifiers and user-info dictionaries are made beforehand,
//     one per call, so that no two records collide on their key.
//   BM_PostEmptyBlocks: an empty block posted 10,000 times to a serial queue; the queue
//     is waited for untimed.
//   BM_ReadClock: the kit's clock read 10,000 times, as each recording call must to
//     date its record; on a virtual machine's clock this alone may cost about as much as
//     posting an empty block.
//   BM_RecordEventsQueueHeld: BM_RecordEvents with the recorder's queue suspended while
//     the calls are made: the callers' own path, without the recorder's and the
//     database's threads working beside them.
//   BM_CopyArguments: only the copies of the arguments BM_RecordEvents passes (two
//     texts and a shared dictionary), released on another thread as the recorder does.
// Goal: BM_RecordEvents within 2x of BM_PostEmptyBlocks.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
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
// A fixed count: the untimed part of an iteration (a thousand buffer writes, each one
// committed to disk) is far longer than the timed part, which would otherwise decide
// how many iterations run.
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
            userInfos.push_back(Value::dictionary({{"screen", Value("feed")}, {"position", Value(int64_t{i})}}));
        }
    }
    // Waits for the recorder and the database, then empties the table.
    void drainAndEmpty() const {
        manager->io_queue()->sync([] {});
        manager->store()->deleteObjectsFromTime(NSDate::distantPast().timeIntervalSince1970,
                                                NSDate::distantFuture().timeIntervalSince1970);
        VZSDKDBManager::sharedManager()->io_queue()->barrierSync([] {});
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
        state.PauseTiming();
        f.drainAndEmpty();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_RecordEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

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
BENCHMARK(BM_PostEmptyBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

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
BENCHMARK(BM_RecordEventsQueueHeld)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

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
        for (int i = 0; i < kEvents; ++i) copies->push_back({f.eventIDs[i], "feed", f.userInfos[i]});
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
