// Groups: finding a result again (equal text and rectangle; the oldest goes when full);
// threads asking at once share the one result kept.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/RecentResults.h"

namespace {

NSAttributedString textOf(int i) { return NSAttributedString("晚风 " + std::to_string(i)); }

}  // namespace

TEST(RecentResultsTest, FindsAResultByEqualTextAndRectangleAndDropsTheOldest) {
    RecentResults<std::shared_ptr<int>, 2> recent;
    int made = 0;
    auto get = [&](int text, double width) {
        return recent.get(textOf(text), CGRect::make(0, 0, width, 10),
                          [&] { return std::make_shared<int>(++made); });
    };
    const auto first = get(1, 100);
    EXPECT_EQ(get(1, 100), first);  // an equal text in an equal rectangle
    EXPECT_NE(get(1, 90), first);   // another rectangle
    EXPECT_EQ(made, 2);
    get(1, 100);  // the first is the most recent again
    get(2, 100);  // full: the oldest (1 at 90) goes
    EXPECT_EQ(get(1, 100), first);
    get(1, 90);
    EXPECT_EQ(made, 4);
}

TEST(RecentResultsTest, ThreadsAskingAtOnceShareTheResultKept) {
    // Each text is asked for by every thread at about the same time; a result may be made
    // more than once, but every thread goes on with the one kept.
    constexpr int kTexts = 8, kThreads = 4;
    RecentResults<std::shared_ptr<int>, kTexts> recent;
    std::atomic<int> made{0};
    std::vector<std::vector<std::shared_ptr<int>>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i)
                got[size_t(t)].push_back(recent.get(textOf(i), CGRect::make(0, 0, 50, 50), [&] {
                    return std::make_shared<int>(made.fetch_add(1) + 1);
                }));
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kTexts; ++i) {
        const auto kept = recent.get(textOf(i), CGRect::make(0, 0, 50, 50),
                                     [] { return std::shared_ptr<int>(); });
        ASSERT_TRUE(kept) << "text " << i;
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[size_t(t)][size_t(i)], kept) << i;
    }
    EXPECT_GE(made.load(), kTexts);
}
