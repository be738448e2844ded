#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/Value.h"

// A thread of execution (the platform's NSThread).
//
// The main thread is the process's first thread, which runs the main run loop (in tests,
// the GoogleTest thread). A thread made here gets its run loop at creation, so other
// threads can hand it work (performSelectorOnThread) before it runs; its body typically
// adds a port and runs the loop forever (the network thread).
// Lifetime: a started thread keeps its NSThread alive until its body returns.
// Time: sleeps read the kit's clock (VirtualClock.h: on the main thread under a virtual
// clock a sleep moves time forward by the interval).
class NSThread : public std::enable_shared_from_this<NSThread> {
public:
    using Block = std::function<void()>;

    // A thread that will run block once started (the platform's initWithBlock:).
    static std::shared_ptr<NSThread> create(Block block);
    static void detachNewThreadWithBlock(Block block);

    static std::shared_ptr<NSThread> currentThread();
    static std::shared_ptr<NSThread> mainThread();
    static bool isMainThread();
    static void sleepForTimeInterval(NSTimeInterval seconds);
    static void sleepUntilDate(NSDate date);

    // Starts the thread; a second call does nothing.
    void start();
    // Asks the body to stop; the body checks isCancelled().
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return state_.load() == State::Executing; }
    bool isFinished() const { return state_.load() == State::Finished; }
    bool isMain() const { return isMain_; }

    // The name; set before start(), or on the current thread, it also names the system
    // thread (its first 15 bytes), which debuggers and ps show.
    std::string name() const;
    void setName(std::string name);

    const std::shared_ptr<NSRunLoop>& runLoop() const { return runLoop_; }

    // The thread's own dictionary, where code keeps values per thread. Use it only on
    // this thread (currentThread()->threadDictionary()); it lives as long as the NSThread.
    Value::Dictionary& threadDictionary() { return threadDictionary_; }

    // Marks a thread the kit started as idle while it blocks outside the kit (a blocking
    // system call), so that advancing virtual time does not wait for it (VirtualClock.h).
    class OutsideWaitScope {
    public:
        OutsideWaitScope();
        ~OutsideWaitScope();
        OutsideWaitScope(const OutsideWaitScope&) = delete;
        OutsideWaitScope& operator=(const OutsideWaitScope&) = delete;
    };

private:
    enum class State { Created, Executing, Finished };
    NSThread(Block block, bool isMain, std::shared_ptr<NSRunLoop> runLoop);
    static std::shared_ptr<NSThread> adoptCurrent();

    const bool isMain_;
    std::shared_ptr<NSRunLoop> runLoop_;
    Block block_;
    std::atomic<State> state_{State::Created};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    std::string name_;
    Value::Dictionary threadDictionary_;
};

// The platform's performSelector family, with blocks in place of selectors.
//
// Runs block on the main thread in the next turn of the main run loop in one of the
// modes; with waitUntilDone the caller waits for it, and on the main thread itself the
// block runs at once.
void performSelectorOnMainThread(std::function<void()> block, bool waitUntilDone,
                                 std::vector<std::string> modes = {NSRunLoopCommonModes});
// The same on a thread's run loop (the thread must be running its loop in one of the
// modes for the block to run).
void performSelectorOnThread(const std::shared_ptr<NSThread>& thread, std::function<void()> block,
                             bool waitUntilDone,
                             std::vector<std::string> modes = {NSRunLoopCommonModes});
// Runs block on the current thread's run loop after delay, in the modes; target tags the
// request for cancelPreviousPerformRequestsWithTarget.
void performSelectorAfterDelay(const void* target, std::function<void()> block,
                               NSTimeInterval delay,
                               std::vector<std::string> modes = {NSDefaultRunLoopMode});
// Drops the delayed requests made with the target on the current thread's run loop.
void cancelPreviousPerformRequestsWithTarget(const void* target);
