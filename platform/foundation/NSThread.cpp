/*
 * Gives each thread one NSThread object and passes work between threads through their run loops. A
 * thread started here puts its object in a thread-local slot before its body runs; another thread
 * gets one made on first request, and the main thread has a single object outside that slot. An
 * atomic state lets a single start() through and becomes Finished after the body returns. Work for
 * another thread is queued on that thread's run loop, and a caller that waits blocks on a
 * condition until the loop has run it.
 */
#include "platform/foundation/NSThread.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/foundation/detail/Parking.h"

namespace {

thread_local std::shared_ptr<NSThread> tCurrent;

}  // namespace

NSThread::NSThread(Block block, bool isMain, std::shared_ptr<NSRunLoop> runLoop)
    : isMain_(isMain), runLoop_(std::move(runLoop)), block_(std::move(block)) {}

bool NSThread::isMainThread() {
    // The process's first thread has the process's id as its thread id.
    thread_local const bool isMain = ::gettid() == ::getpid();
    return isMain;
}

std::shared_ptr<NSThread> NSThread::mainThread() {
    // The pointer is never deleted, so the object is still there for callers that run during
    // static destruction.
    static auto* main = [] {
        auto* t =
            new std::shared_ptr<NSThread>(new NSThread(nullptr, true, NSRunLoop::mainRunLoop()));
        (*t)->state_.store(State::Executing);
        (*t)->name_ = "main";
        return t;
    }();
    return *main;
}

std::shared_ptr<NSThread> NSThread::adoptCurrent() {
    auto thread =
        std::shared_ptr<NSThread>(new NSThread(nullptr, false, NSRunLoop::currentRunLoop()));
    thread->state_.store(State::Executing);
    return thread;
}

std::shared_ptr<NSThread> NSThread::currentThread() {
    if (isMainThread()) return mainThread();
    if (!tCurrent) tCurrent = adoptCurrent();
    return tCurrent;
}

std::shared_ptr<NSThread> NSThread::create(Block block) {
    return std::shared_ptr<NSThread>(new NSThread(std::move(block), false, NSRunLoop::make(false)));
}

void NSThread::detachNewThreadWithBlock(Block block) { create(std::move(block))->start(); }

void NSThread::start() {
    State expected = State::Created;
    // The exchange succeeds for one caller only, so the block is moved out and run once. The main
    // thread and adopted threads are already Executing, so start() does nothing on them.
    if (!state_.compare_exchange_strong(expected, State::Executing)) return;
    auto self = shared_from_this();
    detail::ParkingLot::startThread(name(), [self] {
        // Must come before the body, or currentThread() inside it would adopt a second NSThread.
        tCurrent = self;
        self->runLoop_->bindToCurrentThread();
        Block body = std::move(self->block_);
        self->block_ = nullptr;
        if (body) body();
        // Destroys the block's captures on this thread before isFinished() can turn true.
        body = nullptr;
        self->state_.store(State::Finished);
        tCurrent.reset();
    });
}

std::string NSThread::name() const {
    std::lock_guard lk(mutex_);
    return name_;
}

void NSThread::setName(std::string name) {
    {
        std::lock_guard lk(mutex_);
        name_ = name;
    }
    // Looks at the slot directly, because currentThread() would make an object for a thread that
    // has none.
    const bool current = isMain_ ? isMainThread() : tCurrent.get() == this;
    if (current) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void NSThread::sleepForTimeInterval(NSTimeInterval seconds) {
    // The negated test also returns for NaN, along with zero and negative intervals.
    if (!(seconds > 0)) return;
    const NSTimeInterval deadline = Clock::now() + seconds;
    if (isMainThread() && detail::VirtualTime::active()) {
        detail::VirtualTime::shared().advanceTo(deadline);  // the main thread drives virtual time
        return;
    }
    detail::Parker& self = detail::Parker::current();
    while (Clock::now() < deadline) {
        self.prepare();
        self.park(deadline);
    }
}

void NSThread::sleepUntilDate(NSDate date) { sleepForTimeInterval(date.timeIntervalSinceNow()); }

NSThread::OutsideWaitScope::OutsideWaitScope() { detail::ParkingLot::enterOutsideWait(); }

NSThread::OutsideWaitScope::~OutsideWaitScope() { detail::ParkingLot::leaveOutsideWait(); }

// ---- performSelector ----

void performSelectorOnThread(const std::shared_ptr<NSThread>& thread, std::function<void()> block,
                             bool waitUntilDone, std::vector<std::string> modes) {
    if (!thread || !block) return;
    if (!waitUntilDone) {
        thread->runLoop()->performBlock(std::move(block), std::move(modes));
        return;
    }
    const bool onThread =
        thread->isMain() ? NSThread::isMainThread() : NSThread::currentThread() == thread;
    // Queuing the block and then waiting would stall the very loop that has to run it.
    if (onThread) {
        block();
        return;
    }
    std::mutex m;
    detail::Condition done;
    bool finished = false;
    // Capturing locals by reference works because this frame stays until finished is set. If the
    // loop never runs in one of the modes, the caller waits for good.
    thread->runLoop()->performBlock(
        [&] {
            block();
            std::lock_guard lk(m);
            finished = true;
            // Notifies with the lock held, so the waiter cannot return and destroy m and done
            // during the call.
            done.notifyOne();
        },
        std::move(modes));
    std::unique_lock lk(m);
    while (!finished) done.wait(lk);
}

void performSelectorOnMainThread(std::function<void()> block, bool waitUntilDone,
                                 std::vector<std::string> modes) {
    performSelectorOnThread(NSThread::mainThread(), std::move(block), waitUntilDone,
                            std::move(modes));
}

void performSelectorAfterDelay(const void* target, std::function<void()> block,
                               NSTimeInterval delay, std::vector<std::string> modes) {
    NSRunLoop::currentRunLoop()->performAfterDelay(target, std::move(block), delay,
                                                   std::move(modes));
}

void cancelPreviousPerformRequestsWithTarget(const void* target) {
    NSRunLoop::currentRunLoop()->cancelPerformRequests(target);
}
