// Work ahead of need stands aside while the main thread draws a frame.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MainThreadFrame.h"
#include "tests/support/VirtualTimeTest.h"

class MainThreadFrameTest : public VirtualTimeTest {};

TEST_F(MainThreadFrameTest, AWorkerWaitsUntilTheFrameEndsAndTheMainThreadNever) {
    std::atomic<bool> done{false};
    std::atomic<bool> drawingWhenDone{true};
    std::atomic<bool> markedElsewhere{true};
    {
        MainThreadFrame::Scope frame;
        {
            MainThreadFrame::Scope nested;  // a render inside a layout pass
        }
        EXPECT_TRUE(MainThreadFrame::drawing());
        MainThreadFrame::waitWhileDrawing();  // returns: the main thread never waits on itself

        DispatchQueue::global(DispatchQueue::Priority::Low)->async([&] {
            MainThreadFrame::waitWhileDrawing();
            drawingWhenDone = MainThreadFrame::drawing();
            done = true;
        });
        clock_.settle();  // until the worker is parked in its wait
        EXPECT_FALSE(done.load());
    }
    EXPECT_FALSE(MainThreadFrame::drawing());
    EXPECT_TRUE(clock_.runUntil([&] { return done.load(); }));
    EXPECT_FALSE(drawingWhenDone.load());

    // A scope made on another thread marks no frame of the main thread.
    done = false;
    DispatchQueue::global()->async([&] {
        MainThreadFrame::Scope scope;
        markedElsewhere = MainThreadFrame::drawing();
        done = true;
    });
    EXPECT_TRUE(clock_.runUntil([&] { return done.load(); }));
    EXPECT_FALSE(markedElsewhere.load());
}
