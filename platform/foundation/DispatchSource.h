#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"

class CFFileDescriptor;
class DispatchQueue;

// Nanoseconds in a second, for timer sources (the platform's NSEC_PER_SEC).
inline constexpr int64_t NSEC_PER_SEC = 1000000000;

// Runs a handler on a queue when a descriptor becomes readable or writable, or when a
// timer falls due (the platform's dispatch source; dispatch_source_create(type, handle,
// 0, queue) is DispatchSource::create(type, handle, queue)).
//
// Kinds and their data (data(), read inside the event handler):
//  - Read: the descriptor has bytes to read; the data is how many (FIONREAD), 0 at the
//    peer's end of stream, 1 for a readable descriptor that cannot count (a listening
//    socket). Level-triggered: while the descriptor stays readable and the source is
//    resumed, the handler runs again after each run.
//  - Write: the descriptor can take bytes; the data is 1. Level-triggered likewise.
//  - Timer: one-shot; fires once, setTimer() nanoseconds after the call, with no leeway;
//    the data is 1. Setting the timer again re-arms it.
//
// Life: a source starts suspended; resume() starts it. suspend() and resume() nest, and
// an extra resume() is ignored. cancel() stops events for good and lets go of the event
// handler; the cancel handler then runs once on the queue, after any event handler still
// running, and only once the source is not suspended (as on the platform, a cancelled
// source that stays suspended never runs it). A second cancel() does nothing.
// Handlers of one source never run side by side, even on a concurrent queue.
// The source does not own the descriptor: close it in the cancel handler.
//
// Threads: descriptors are watched by the run loop of one kit thread, which hands each
// event to the queue; every member may be called from any thread.
// Time: timers read the kit's clock (under a virtual clock they fire when the test moves
// time past their deadline, at exactly that time).
class DispatchSource : public std::enable_shared_from_this<DispatchSource> {
public:
    using Handler = std::function<void()>;
    enum class Type { Read, Write, Timer };

    // handle: the descriptor of a read or write source; ignored for a timer.
    static std::shared_ptr<DispatchSource> create(Type type, int handle,
                                                  std::shared_ptr<DispatchQueue> queue);
    ~DispatchSource();
    DispatchSource(const DispatchSource&) = delete;
    DispatchSource& operator=(const DispatchSource&) = delete;

    Type type() const { return type_; }
    int handle() const { return handle_; }
    uint64_t data() const;

    void setEventHandler(Handler handler);
    void setCancelHandler(Handler handler);
    // Timers: fire once, nanoseconds from now (0 or less: as soon as resumed).
    void setTimer(int64_t nanosecondsFromNow);

    void suspend();
    void resume();
    void cancel();
    bool testCancel() const;

private:
    DispatchSource(Type type, int handle, std::shared_ptr<DispatchQueue> queue);
    void armLocked();
    void disarmLocked();
    void scheduleCancelHandlerLocked();
    void descriptorReady();
    void deliverDescriptorEvent();
    void deliverTimerEvent(uint64_t generation);

    const Type type_;
    const int handle_;
    const std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex m_;
    Handler eventHandler_;
    Handler cancelHandler_;
    std::shared_ptr<CFFileDescriptor> watcher_;  // read and write sources
    uint64_t data_ = 0;
    int suspendCount_ = 1;
    bool cancelled_ = false;
    bool cancelHandlerScheduled_ = false;
    bool inFlight_ = false;  // an event is on its way to, or running on, the queue
    // Timers: the deadline on the kit's clock, whether it has fired, and a generation
    // that outdates requests already handed to the queue.
    NSTimeInterval deadline_ = 0;
    bool timerSet_ = false;
    bool timerFired_ = false;
    uint64_t timerGeneration_ = 0;
};
