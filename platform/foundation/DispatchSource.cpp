// How sources run.
//  (1) A read or write source watches its descriptor through a CFFileDescriptor on the
//      run loop of one kit thread ("vesk.dispatch.sources"). Its callbacks are one-shot:
//      the watcher is enabled ("armed") only while the source is resumed, not cancelled
//      and has no event on its way, so at most one event per source is in flight and a
//      readable descriptor does not flood the queue.
//  (2) An event hops to the queue and runs the handler there, unless the source was
//      suspended or cancelled meanwhile; afterwards the watcher is armed again, which is
//      what makes the source level-triggered. A read event whose bytes were taken while
//      it waited for the queue (the descriptor no longer readable) is dropped and the
//      watcher armed again: the handler would read its 0 as the end of stream.
//  (3) A timer is a dispatch_after on the queue, tagged with a generation; re-arming,
//      suspending and cancelling bump the generation, so requests already handed to the
//      timer thread do nothing when they come due.
//  (4) The cancel handler is scheduled once, when the source is cancelled, not suspended
//      and has no event in flight; whichever of cancel(), resume() and the end of an
//      event makes that true schedules it.
#include "platform/foundation/DispatchSource.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <cmath>

#include "platform/foundation/CFFileDescriptor.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"

namespace {

// The kit thread whose run loop watches the descriptors of every read and write source.
std::shared_ptr<NSRunLoop> sourcesRunLoop() {
    static auto* loop = [] {
        auto thread = NSThread::create([] {
            auto current = NSRunLoop::currentRunLoop();
            current->addPort(NSPort::port(), NSDefaultRunLoopMode);
            for (;;) current->run();
        });
        thread->setName("vesk.dispatch.sources");
        thread->start();
        return new std::shared_ptr<NSRunLoop>(thread->runLoop());  // lives for the process
    }();
    return *loop;
}

uint32_t callBackFor(DispatchSource::Type type) {
    return type == DispatchSource::Type::Read ? kCFFileDescriptorReadCallBack
                                              : kCFFileDescriptorWriteCallBack;
}

}  // namespace

std::shared_ptr<DispatchSource> DispatchSource::create(Type type, int handle,
                                                       std::shared_ptr<DispatchQueue> queue) {
    if (!queue) return nullptr;
    if (type != Type::Timer && handle < 0) return nullptr;
    auto source =
        std::shared_ptr<DispatchSource>(new DispatchSource(type, handle, std::move(queue)));
    if (type != Type::Timer) {
        std::weak_ptr<DispatchSource> weak = source;
        source->watcher_ = CFFileDescriptor::create(
            handle, false, [weak](const std::shared_ptr<CFFileDescriptor>&, uint32_t) {
                if (auto s = weak.lock()) s->descriptorReady();
            });
        sourcesRunLoop()->addSource(source->watcher_->createRunLoopSource(), NSDefaultRunLoopMode);
    }
    return source;
}

DispatchSource::DispatchSource(Type type, int handle, std::shared_ptr<DispatchQueue> queue)
    : type_(type), handle_(type == Type::Timer ? -1 : handle), queue_(std::move(queue)) {}

DispatchSource::~DispatchSource() {
    // Stop watching before the handlers (which may own the descriptor) are destroyed.
    if (watcher_) watcher_->invalidate();
}

uint64_t DispatchSource::data() const {
    std::lock_guard lk(m_);
    return data_;
}

void DispatchSource::setEventHandler(Handler handler) {
    std::lock_guard lk(m_);
    if (!cancelled_) eventHandler_ = std::move(handler);
}

void DispatchSource::setCancelHandler(Handler handler) {
    std::lock_guard lk(m_);
    if (!cancelHandlerScheduled_) cancelHandler_ = std::move(handler);
}

void DispatchSource::setTimer(int64_t nanosecondsFromNow) {
    if (type_ != Type::Timer) return;
    std::lock_guard lk(m_);
    if (cancelled_) return;
    deadline_ = Clock::now() + static_cast<double>(std::max<int64_t>(nanosecondsFromNow, 0)) /
                                   static_cast<double>(NSEC_PER_SEC);
    timerSet_ = true;
    timerFired_ = false;
    disarmLocked();
    armLocked();
}

void DispatchSource::suspend() {
    std::lock_guard lk(m_);
    ++suspendCount_;
    disarmLocked();
}

void DispatchSource::resume() {
    std::lock_guard lk(m_);
    if (suspendCount_ == 0) return;
    if (--suspendCount_ > 0) return;
    if (cancelled_) {
        scheduleCancelHandlerLocked();  // (4)
    } else {
        armLocked();
    }
}

void DispatchSource::cancel() {
    Handler dead;
    {
        std::lock_guard lk(m_);
        if (cancelled_) return;
        cancelled_ = true;
        disarmLocked();
        if (watcher_) watcher_->invalidate();
        dead = std::move(eventHandler_);
        eventHandler_ = nullptr;
        scheduleCancelHandlerLocked();
    }
}

bool DispatchSource::testCancel() const {
    std::lock_guard lk(m_);
    return cancelled_;
}

// ---- arming ----

void DispatchSource::armLocked() {
    if (cancelled_ || suspendCount_ > 0 || inFlight_) return;  // (1)
    if (type_ != Type::Timer) {
        watcher_->enableCallBacks(callBackFor(type_));
        return;
    }
    if (!timerSet_ || timerFired_) return;
    const uint64_t generation = ++timerGeneration_;  // (3)
    std::weak_ptr<DispatchSource> weak = weak_from_this();
    queue_->after(deadline_ - Clock::now(), [weak, generation] {
        if (auto s = weak.lock()) s->deliverTimerEvent(generation);
    });
}

void DispatchSource::disarmLocked() {
    if (type_ == Type::Timer) {
        ++timerGeneration_;
    } else if (watcher_) {
        watcher_->disableCallBacks(callBackFor(type_));
    }
}

void DispatchSource::scheduleCancelHandlerLocked() {
    if (!cancelled_ || suspendCount_ > 0 || inFlight_ || cancelHandlerScheduled_) return;
    cancelHandlerScheduled_ = true;
    Handler handler = std::move(cancelHandler_);
    cancelHandler_ = nullptr;
    if (handler) queue_->async(std::move(handler));
}

// ---- events ----

namespace {

// Whether a read of the descriptor would not block now (bytes, the end of stream, an
// error).
bool readableNow(int fd) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    return ::poll(&p, 1, 0) > 0 &&
           (p.revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0;
}

}  // namespace

void DispatchSource::descriptorReady() {  // on the sources thread
    {
        std::lock_guard lk(m_);
        if (cancelled_ || suspendCount_ > 0 || inFlight_) return;
        inFlight_ = true;
    }
    std::weak_ptr<DispatchSource> weak = weak_from_this();
    queue_->async([weak] {
        if (auto s = weak.lock()) s->deliverDescriptorEvent();
    });
}

void DispatchSource::deliverDescriptorEvent() {  // (2)
    Handler handler;
    {
        std::lock_guard lk(m_);
        if (cancelled_ || suspendCount_ > 0) {
            inFlight_ = false;
            scheduleCancelHandlerLocked();
            armLocked();
            return;
        }
        if (type_ == Type::Read) {
            // Readiness first, then the count: bytes arriving between the two only raise
            // the count. The other order could count 0 just before bytes came and then
            // find the descriptor readable, which reads as the end of the stream.
            if (!readableNow(handle_)) {  // (2) a stale event
                inFlight_ = false;
                armLocked();
                return;
            }
            int count = 0;
            data_ = ::ioctl(handle_, FIONREAD, &count) == 0 ? static_cast<uint64_t>(count) : 1;
        } else {
            data_ = 1;
        }
        handler = eventHandler_;  // a copy: the handler may cancel the source
    }
    if (handler) handler();
    handler = nullptr;
    std::lock_guard lk(m_);
    inFlight_ = false;
    scheduleCancelHandlerLocked();
    armLocked();
}

void DispatchSource::deliverTimerEvent(uint64_t generation) {  // on the queue
    Handler handler;
    {
        std::lock_guard lk(m_);
        if (generation != timerGeneration_ || cancelled_ || suspendCount_ > 0 || timerFired_) {
            return;
        }
        timerFired_ = true;
        inFlight_ = true;
        data_ = 1;
        handler = eventHandler_;
    }
    if (handler) handler();
    handler = nullptr;
    std::lock_guard lk(m_);
    inFlight_ = false;
    scheduleCancelHandlerLocked();
}
