// Groups: limits (total cost, count, lowered limits, an object above the limit);
// eviction order (least recently set or read first); replacing and removing; objects
// dropped while in use; use from several threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NSCache.h"

namespace {
using Cache = NSCache<std::string, int>;
std::shared_ptr<int> number(int n) { return std::make_shared<int>(n); }
}  // namespace

TEST(NSCache, DropsTheLeastRecentlyUsedOverItsCostLimit) {
    Cache cache;
    cache.setTotalCostLimit(10);
    // a and b cost 8 together, within the limit of 10. Adding c makes 12, so one object has to go,
    // which brings the total back to 8.
    cache.setObject(number(1), "a", 4);
    cache.setObject(number(2), "b", 4);
    ASSERT_TRUE(cache.objectForKey("a"));  // a read is a use: b is now the oldest
    cache.setObject(number(3), "c", 4);
    EXPECT_FALSE(cache.objectForKey("b"));
    // These reads count as uses as well, and their order matters further down.
    EXPECT_TRUE(cache.objectForKey("a"));
    EXPECT_TRUE(cache.objectForKey("c"));

    // 11 can never fit in 10, so the object is turned away without evicting others to make room
    // for it.
    cache.setObject(number(4), "huge", 11);
    EXPECT_FALSE(cache.objectForKey("huge")) << "above the limit on its own";
    EXPECT_TRUE(cache.objectForKey("a")) << "and it took nothing with it";

    // The read of a just above made it the newest. The total of 8 must come down to 4, so c goes
    // and a stays, exactly at the limit.
    cache.setTotalCostLimit(4);  // c is the older use now
    EXPECT_FALSE(cache.objectForKey("c")) << "lowering the limit drops at once";
    EXPECT_TRUE(cache.objectForKey("a"));
}

TEST(NSCache, CountLimitAndNoLimits) {
    Cache unlimited;
    // The costs add up to 1,000,000,000. Key 0 was set first, so it would be the first to go if a
    // limit applied.
    for (int i = 0; i < 1000; ++i) unlimited.setObject(number(i), std::to_string(i), 1000000);
    EXPECT_TRUE(unlimited.objectForKey("0")) << "0 means no limit";

    Cache counted;
    counted.setCountLimit(2);
    counted.setObject(number(1), "a");
    counted.setObject(number(2), "b");
    counted.setObject(number(3), "c");
    EXPECT_FALSE(counted.objectForKey("a"));
    EXPECT_EQ(*counted.objectForKey("c"), 3);
}

TEST(NSCache, ReplacesAndRemoves) {
    Cache cache;
    cache.setTotalCostLimit(10);
    cache.setObject(number(1), "a", 8);
    cache.setObject(number(2), "a", 2);  // the old cost goes with the old object
    // 2 + 8 is exactly the limit, so both stay. Had the replaced object's 8 still counted, the sum
    // would be 18 and something would be dropped.
    cache.setObject(number(3), "b", 8);
    EXPECT_EQ(*cache.objectForKey("a"), 2);
    EXPECT_EQ(*cache.objectForKey("b"), 3);
    // Setting null leaves nothing to read under the key.
    cache.setObject(nullptr, "a");
    EXPECT_FALSE(cache.objectForKey("a"));
    cache.removeObjectForKey("b");
    cache.removeObjectForKey("missing");
    EXPECT_FALSE(cache.objectForKey("b"));
    cache.setObject(number(5), "c", 10);
    cache.removeAllObjects();
    EXPECT_FALSE(cache.objectForKey("c"));
    cache.setObject(number(6), "d", 10);
    EXPECT_TRUE(cache.objectForKey("d")) << "removing everything gave back the whole budget";
    cache.setName("images");
    EXPECT_EQ(cache.name(), "images");
}

TEST(NSCache, ADroppedObjectLivesOnWithItsUser) {
    Cache cache;
    cache.setCountLimit(1);
    cache.setObject(number(7), "a");
    // The caller's shared pointer keeps the object alive after the cache has let go of its own.
    std::shared_ptr<int> held = cache.objectForKey("a");
    cache.setObject(number(8), "b");
    EXPECT_FALSE(cache.objectForKey("a"));
    EXPECT_EQ(*held, 7);
}

TEST(NSCache, ServesSeveralThreadsAtOnce) {
    Cache cache;
    cache.setTotalCostLimit(500);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                // All threads draw on the same 97 keys, so they replace, read and evict each
                // other's objects.
                const std::string key = std::to_string((i * 7 + t) % 97);
                if (i % 3 == 0) {
                    cache.setObject(number(i), key, static_cast<size_t>(i % 13));
                } else if (auto found = cache.objectForKey(key)) {
                    EXPECT_GE(*found, 0);
                }
                // The limit moves through 100, 200, 300 and 400 at i = 0, 500, 1000 and 1500, so
                // evictions also start from here while other threads write.
                if (i % 500 == 0) cache.setTotalCostLimit(static_cast<size_t>(100 + i % 400));
            }
        });
    for (auto& thread : threads) thread.join();
    // Each thread's last change set the limit to 400, so a new object of cost 1 must be kept.
    cache.setObject(number(1), "last", 1);
    EXPECT_TRUE(cache.objectForKey("last"));
}
