// Groups: one-shot messages (add, take once, replace) within a run, and none across runs.
#include <gtest/gtest.h>

#include "app/GlobalToDo.h"
#include "tests/support/TemporaryDevice.h"

// Messages wait under a key until fetchToDo takes them, and restarting the device drops those not
// yet taken.
TEST(GlobalToDoTest, MessagesAreTakenOnce) {
    TemporaryDevice device;
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kJTUP), std::nullopt);  // before any add

    GlobalToDo::addToDo(GlobalToDo::kDidAddCard, 1);
    GlobalToDo::addToDo(GlobalToDo::kDidAddCard, 2);
    GlobalToDo::addToDo(GlobalToDo::kReLoadUserCenter, 1);
    // The second add replaced the first, so 2 comes out and no 1 is left behind it.
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kDidAddCard), Value(2));
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kDidAddCard), std::nullopt);
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kJTUP), std::nullopt);
    // The literal pins the key's text, which callers may use instead of the constant.
    EXPECT_EQ(GlobalToDo::fetchToDo("Todo_ReLoadUserCenter"), Value(1));
}

TEST(GlobalToDoTest, ANewRunStartsWithNone) {
    TemporaryDevice device;
    GlobalToDo::addToDo(GlobalToDo::kHLAJNow, 1);
    device.restart();
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kHLAJNow), std::nullopt);
}
