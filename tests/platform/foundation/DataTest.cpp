// Groups: copies and parts share bytes, and a change to one never shows in another;
// appending bytes of the Data itself; blocks taken whole.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/foundation/Data.h"

namespace {

Data counting(size_t length) {
    std::vector<uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return Data(std::move(bytes));
}

}  // namespace

TEST(DataTest, CopiesShareBytesAndChangesStayApart) {
    const Data original = counting(64);
    // Each way of changing a copy leaves the original as it was.
    const std::vector<std::pair<const char*, void (*)(Data&)>> changes = {
        {"mutableBytes", [](Data& d) { d.mutableBytes()[0] = 0xEE; }},
        {"mutableVector", [](Data& d) { d.mutableVector().push_back(0xEE); }},
        {"appendBytes", [](Data& d) { d.appendBytes("\xEE", 1); }},
        {"setLength", [](Data& d) { d.setLength(3); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        Data copy = original;
        EXPECT_EQ(copy.bytes(), original.bytes());  // shared, not copied
        change(copy);
        EXPECT_NE(copy, original);
        EXPECT_EQ(original, counting(64));
    }
    Data alone = counting(8);
    const uint8_t* before = alone.bytes();
    alone.mutableBytes()[1] = 0xEE;  // held by no other: changed in place
    EXPECT_EQ(alone.bytes(), before);
    EXPECT_EQ(alone.bytes()[1], 0xEE);
}

TEST(DataTest, LargePartsShareSmallPartsCopy) {
    const Data whole = counting(100);
    Data large = whole.subdataWithRange({10, 60});
    EXPECT_EQ(large.bytes(), whole.bytes() + 10);
    EXPECT_EQ(large, Data(whole.bytes() + 10, 60));
    const Data small = whole.subdataWithRange({10, 20});
    EXPECT_NE(small.bytes(), whole.bytes() + 10);  // keeps no large buffer alive
    EXPECT_EQ(small, Data(whole.bytes() + 10, 20));
    // A part of a part is measured against the buffer both lie in.
    EXPECT_EQ(large.subdataWithRange({0, 50}).bytes(), whole.bytes() + 10);
    EXPECT_EQ(whole.subdataWithRange({90, 50}), Data(whole.bytes() + 90, 10));  // clamped
    EXPECT_TRUE(whole.subdataWithRange({100, 1}).empty());

    large.mutableBytes()[0] = 0xEE;
    large.appendBytes("\x01", 1);
    EXPECT_EQ(large.length(), 61u);
    EXPECT_EQ(large.bytes()[0], 0xEE);
    EXPECT_EQ(whole, counting(100));
}

TEST(DataTest, AppendsItsOwnBytes) {
    Data twice = counting(4);
    twice.appendData(twice);
    EXPECT_EQ(twice, Data({0, 1, 2, 3, 0, 1, 2, 3}));
    // A part alone with its bytes, appending from them while it becomes a whole of its own.
    Data part = counting(10).subdataWithRange({2, 6});
    part.appendBytes(part.bytes(), 2);
    EXPECT_EQ(part, Data({2, 3, 4, 5, 6, 7, 2, 3}));
}

TEST(DataTest, TakesABlockWhole) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[6]{5, 6, 7, 8, 9, 10});
    const uint8_t* at = block.get();
    Data data = Data::fromBlock(std::move(block), 4);  // only the first four are data
    EXPECT_EQ(data.bytes(), at);
    EXPECT_EQ(data, Data({5, 6, 7, 8}));
    const Data before = data;
    data.appendBytes(data.bytes() + 1, 2);
    EXPECT_EQ(data, Data({5, 6, 7, 8, 6, 7}));
    EXPECT_EQ(before, Data({5, 6, 7, 8}));
    EXPECT_EQ(before.subdataWithRange({1, 3}).bytes(), at + 1);
    EXPECT_TRUE(Data::fromBlock(nullptr, 0).empty());
}
