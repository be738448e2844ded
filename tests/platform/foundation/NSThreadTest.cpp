// Groups: identity (main thread, current thread, names); handing work to threads
// (performSelector on a thread, on the main thread, waiting or not).
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/VirtualTimeTest.h"

class NSThreadTest : public VirtualTimeTest {};

TEST_F(NSThreadTest, KnowsTheMainThreadAndNamesStartedThreads) {
    EXPECT_TRUE(NSThread::isMainThread());
    EXPECT_TRUE(NSThread::currentThread()->isMain());
    EXPECT_EQ(NSThread::currentThread(), NSThread::mainThread());

    std::atomic<bool> done{false};
    std::string systemName;
    bool isMain = true;
    std::shared_ptr<NSThread> seenCurrent;
    auto thread = NSThread::create([&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        systemName = name;
        isMain = NSThread::isMainThread();
        seenCurrent = NSThread::currentThread();
        done = true;
    });
    thread->setName("HNNetworking");
    EXPECT_FALSE(thread->isExecuting());
    thread->start();
    thread->start();  // a second start does nothing
    EXPECT_TRUE(clock_.runUntil([&] { return done.load() && thread->isFinished(); }));
    EXPECT_EQ(systemName, "HNNetworking");
    EXPECT_EQ(thread->name(), "HNNetworking");
    EXPECT_FALSE(isMain);
    EXPECT_EQ(seenCurrent, thread);
}

// The network thread's pattern: a thread that runs its loop forever takes work handed to
// it without the caller waiting; a waiting caller gets the work done before it returns.
TEST_F(NSThreadTest, PerformsWorkHandedToAThreadsRunLoop) {
    auto thread = NSThread::create([] {
        NSRunLoop::currentRunLoop()->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
        NSRunLoop::currentRunLoop()->run();
    });
    std::atomic<int> handled{0};
    std::atomic<bool> onThread{true};
    // Handed before the thread runs: kept by its loop until it does.
    performSelectorOnThread(
        thread, [&] { ++handled; }, false);
    thread->start();
    performSelectorOnThread(
        thread,
        [&] {
            onThread = onThread && NSThread::currentThread() == thread;
            ++handled;
        },
        true);
    EXPECT_EQ(handled.load(), 2);
    EXPECT_TRUE(onThread.load());
    thread->runLoop()->stop();
    EXPECT_TRUE(clock_.runUntil([&] { return thread->isFinished(); }));
}

TEST_F(NSThreadTest, PerformOnMainThreadRunsInTheMainLoopOrAtOnceOnMain) {
    std::vector<std::string> log;
    performSelectorOnMainThread([&] { log.push_back("inline"); }, true);  // on main: at once
    EXPECT_EQ(log, std::vector<std::string>{"inline"});

    std::atomic<bool> returned{false};
    DispatchQueue::global()->async([&] {
        performSelectorOnMainThread([&] { log.push_back("from worker"); }, true);
        returned = true;  // only after the main loop ran it
    });
    EXPECT_TRUE(clock_.runUntil([&] { return returned.load(); }));
    performSelectorOnMainThread([&] { log.push_back("queued"); }, false);
    EXPECT_EQ(log.size(), 2u);
    clock_.settle();
    EXPECT_EQ(log, (std::vector<std::string>{"inline", "from worker", "queued"}));
}
