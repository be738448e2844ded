/*
 * Turns poll results for one descriptor into one-shot callbacks. The run loop asks pollEvents what
 * to wait for and passes poll's answer to handle, which disables the kinds that fired and then
 * runs the callback. The enabled bits, validity, callback and source share one mutex, which is
 * released before the callback runs or the source is woken or invalidated.
 */
#include "platform/foundation/CFFileDescriptor.h"

#include <poll.h>
#include <unistd.h>

#include "platform/foundation/NSRunLoop.h"

std::shared_ptr<CFFileDescriptor> CFFileDescriptor::create(int fd, bool closeOnInvalidate,
                                                           Callback callback) {
    if (fd < 0) return nullptr;
    return std::shared_ptr<CFFileDescriptor>(
        new CFFileDescriptor(fd, closeOnInvalidate, std::move(callback)));
}

// invalidate() must not use shared_from_this(), since no owner is left when it runs from here.
CFFileDescriptor::~CFFileDescriptor() { invalidate(); }

void CFFileDescriptor::enableCallBacks(uint32_t callBackTypes) {
    std::shared_ptr<CFRunLoopSource> source;
    {
        std::lock_guard lk(mutex_);
        if (!valid_) return;
        // Bits other than read and write are dropped.
        enabled_ |=
            callBackTypes & (kCFFileDescriptorReadCallBack | kCFFileDescriptorWriteCallBack);
        source = source_;
    }
    if (source) source->wakeLoops();  // a waiting loop polls again with the new events
}

void CFFileDescriptor::disableCallBacks(uint32_t callBackTypes) {
    std::lock_guard lk(mutex_);
    enabled_ &= ~callBackTypes;
}

uint32_t CFFileDescriptor::enabledCallBacks() const {
    std::lock_guard lk(mutex_);
    return enabled_;
}

bool CFFileDescriptor::isValid() const {
    std::lock_guard lk(mutex_);
    return valid_;
}

void CFFileDescriptor::invalidate() {
    // Declared outside the locked block so that the callback's captures are destroyed after the
    // lock is released; their destructors may call back into this object.
    Callback dead;
    std::shared_ptr<CFRunLoopSource> source;
    {
        std::lock_guard lk(mutex_);
        if (!valid_) return;
        // Cleared first, so a repeated or nested call returns early and the descriptor is closed
        // at most once.
        valid_ = false;
        enabled_ = 0;
        dead = std::move(callback_);
        callback_ = nullptr;
        source = std::move(source_);
        if (closeOnInvalidate_) ::close(fd_);
    }
    if (source) source->invalidate();
}

std::shared_ptr<CFRunLoopSource> CFFileDescriptor::createRunLoopSource(int64_t order) {
    std::lock_guard lk(mutex_);
    if (!valid_) return nullptr;
    if (!source_) {
        // The source's own block is empty because the work arrives through handle(). Later calls
        // return this same source, and their order argument has no effect.
        source_ = CFRunLoopSource::create(order, [] {});
        // Held weakly: this object owns the source, so a strong reference back would keep both
        // alive.
        source_->descriptor_ = weak_from_this();
    }
    return source_;
}

short CFFileDescriptor::pollEvents() const {
    std::lock_guard lk(mutex_);
    if (!valid_) return 0;
    short events = 0;
    if (enabled_ & kCFFileDescriptorReadCallBack) events |= POLLIN;
    if (enabled_ & kCFFileDescriptorWriteCallBack) events |= POLLOUT;
    return events;
}

void CFFileDescriptor::handle(short revents) {
    auto self = shared_from_this();
    Callback callback;
    uint32_t fired = 0;
    {
        std::lock_guard lk(mutex_);
        if (!valid_) return;
        const bool broken = revents & (POLLHUP | POLLERR | POLLNVAL);
        // Only enabled kinds fire: with just read enabled, POLLIN and POLLOUT together fire read
        // alone, while with both enabled a POLLHUP fires both in one call.
        if ((enabled_ & kCFFileDescriptorReadCallBack) && (broken || (revents & POLLIN))) {
            fired |= kCFFileDescriptorReadCallBack;
        }
        if ((enabled_ & kCFFileDescriptorWriteCallBack) && (broken || (revents & POLLOUT))) {
            fired |= kCFFileDescriptorWriteCallBack;
        }
        // Done before the callback runs, so a callback that enables its kind again is not undone
        // here.
        enabled_ &= ~fired;                    // one-shot until enabled again
        if (revents & POLLNVAL) enabled_ = 0;  // a closed descriptor would report forever
        callback = callback_;
    }
    if (fired && callback) callback(self, fired);
}
