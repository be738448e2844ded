// The statistics recorder and its store with callers on several threads at once (this
// suite also runs under ThreadSanitizer): every record made on any thread is stored
// exactly once, and reads and flushes in between see whole batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/vozo/VZSDKStatisticsTestSupport.h"

namespace {

class VZSDKStatisticsThreadsTest : public VozoStatisticsTest {};

constexpr int kThreads = 4;
constexpr int kEventsPerThread = 60;
constexpr int kPagesPerThread = 15;
constexpr int kStoreAddsPerThread = 25;

}  // namespace

TEST_F(VZSDKStatisticsThreadsTest, RecordsFromEveryThreadAreStoredOnce) {
    setStatisticsOn(true);
    auto manager = VZSDKStatisticsRecordManager::sharedManager();
    ASSERT_TRUE(manager);
    auto store = recordStore();
    const double now = NSDate::date().timeIntervalSince1970;

    // Time stands still, so every record is told apart by its event or page.
    std::atomic<int> reads{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            const std::string tag = "t" + std::to_string(t);
            for (int i = 0; i < kEventsPerThread; ++i) {
                Value info = Value::dictionary({{"i", Value(int64_t{i})}});
                manager->event(tag + "-e" + std::to_string(i), "feed", info);
                if (i % 20 == 0)
                    store->objectsFromTime(now - 60, now + 60, [&reads](auto) { ++reads; });
            }
            for (int i = 0; i < kPagesPerThread; ++i) {
                const std::string page = tag + "-p" + std::to_string(i);
                manager->beginLogPageView(page);
                manager->endLogPageView(page);
            }
            for (int i = 0; i < kStoreAddsPerThread; ++i) {
                store->addObject(statisticsRecordAt(now, tag + "-s" + std::to_string(i)));
                if (i % 10 == 0) store->flushBuffers();
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        store->flushBuffers();
        EXPECT_EQ(store->bufferSize(), VZSDKDBObjectStore::kDefaultBufferSize);
    }
    for (auto& caller : callers) caller.join();

    const auto records = storedRecords(manager);
    std::set<std::string> keys;
    for (const auto& record : records)
        keys.insert(record->eventID.value_or("") + "/" + record->pageID.value_or(""));
    EXPECT_EQ(records.size(),
              size_t{kThreads * (kEventsPerThread + kPagesPerThread + kStoreAddsPerThread)});
    EXPECT_EQ(keys.size(), records.size());
    EXPECT_EQ(reads.load(), kThreads * 3);
}

TEST_F(VZSDKStatisticsThreadsTest, EachCallIsOnTheQueueWhenItReturns) {
    setStatisticsOn(true);
    auto manager = VZSDKStatisticsRecordManager::sharedManager();
    ASSERT_TRUE(manager);
    auto store = recordStore();
    store->setBufferSize(1'000'000);  // every record stays in the buffer, where it can be seen

    // A caller that waits for the queue right after its call finds the call's record
    // made, though other threads were appending calls of their own at the same time.
    std::atomic<int> missing{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kEventsPerThread; ++i) {
                const std::string eventID = "t" + std::to_string(t) + "-e" + std::to_string(i);
                manager->event(eventID, std::nullopt, std::nullopt);
                manager->io_queue()->sync([] {});
                const auto buffered = store->recordBuffers();
                const bool found =
                    std::any_of(buffered.begin(), buffered.end(), [&](const auto& object) {
                        return std::static_pointer_cast<VZSDKStatisticsRecord>(object)->eventID ==
                               eventID;
                    });
                if (!found) ++missing;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(missing.load(), 0);

    // Each thread's records reached the store in the order of its calls.
    std::vector<int> next(kThreads, 0);
    for (const auto& object : store->recordBuffers()) {
        const std::string eventID =
            std::static_pointer_cast<VZSDKStatisticsRecord>(object)->eventID.value_or("");
        const int t = eventID[1] - '0';
        EXPECT_EQ(eventID, "t" + std::to_string(t) + "-e" + std::to_string(next[t]));
        ++next[t];
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kEventsPerThread));
    store->setBufferSize(0);
}
