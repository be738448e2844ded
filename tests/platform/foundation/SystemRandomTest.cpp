// Groups: the system's generator; a test's source in its place; bounded numbers without
// bias.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "platform/foundation/SystemRandom.h"

namespace {

class SystemRandomTest : public ::testing::Test {
protected:
    void TearDown() override { SystemRandom::setSource(nullptr); }
};

TEST_F(SystemRandomTest, TheSystemsNumbersSpreadOverTheRange) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 64; ++i) seen.insert(SystemRandom::arc4random_uniform(1000));
    EXPECT_GT(seen.size(), 40u);
    EXPECT_LT(*seen.rbegin(), 1000u);
}

// Numbers below 2^32 mod bound are drawn again: with bound 3 that is 2^32 mod 3 = 1, so
// the number 0 is skipped and the next one answers; with bound 10 it is 6.
TEST_F(SystemRandomTest, ATestsSourceAnswersAndBoundedNumbersDrawAgainBelowTheFloor) {
    std::deque<uint32_t> script{0, 7, 0xFFFFFFFF, 5, 16};
    SystemRandom::setSource([&script] {
        if (script.empty()) return uint32_t{0};
        const uint32_t next = script.front();
        script.pop_front();
        return next;
    });
    EXPECT_EQ(SystemRandom::arc4random_uniform(3), 7u % 3);
    EXPECT_EQ(SystemRandom::arc4random(), 0xFFFFFFFFu);
    EXPECT_EQ(SystemRandom::arc4random_uniform(1), 0u);  // draws nothing
    EXPECT_EQ(SystemRandom::arc4random_uniform(0), 0u);
    EXPECT_EQ(SystemRandom::arc4random_uniform(10), 16u % 10);  // 5 is drawn again
    EXPECT_TRUE(script.empty());
}

}  // namespace
