/*
 * Passes each call on to process-wide state: reads, installation and the settle limit go to the
 * shared VirtualTime, while moving time and waiting for a predicate go to the main run loop.
 */
#include "platform/foundation/VirtualClock.h"

#include <atomic>
#include <cassert>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/detail/Parking.h"

namespace {
std::atomic<bool> gInstalled{false};
}

VirtualClock::VirtualClock(NSTimeInterval wallTime) {
    // The exchange stands outside the assert so that the flag is still set when NDEBUG removes the
    // check.
    [[maybe_unused]] const bool wasInstalled = gInstalled.exchange(true);
    assert(!wasInstalled && "one VirtualClock at a time");
    detail::VirtualTime::shared().install(kStartTime, wallTime);
}

VirtualClock::~VirtualClock() {
    detail::VirtualTime::shared().uninstall();
    gInstalled.store(false);
}

NSTimeInterval VirtualClock::now() const { return detail::VirtualTime::shared().now(); }

NSTimeInterval VirtualClock::wallTime() const { return detail::VirtualTime::shared().wallTime(); }

void VirtualClock::advanceBy(NSTimeInterval seconds) {
    // A negative amount counts as zero: -3 at 100000 gives the target 100000, so the call only
    // settles.
    advanceTo(now() + (seconds > 0 ? seconds : 0));
}

void VirtualClock::advanceTo(NSTimeInterval time) {
    assert(NSThread::isMainThread());
    NSRunLoop::mainRunLoop()->advanceVirtualTimeTo(time);
}

bool VirtualClock::runUntil(const std::function<bool()>& predicate, NSTimeInterval limit) {
    return NSRunLoop::mainRunLoop()->runUntil(predicate, limit);
}

NSTimeInterval VirtualClock::settleLimit() { return detail::VirtualTime::shared().settleLimit(); }

void VirtualClock::setSettleLimit(NSTimeInterval seconds) {
    detail::VirtualTime::shared().setSettleLimit(seconds);
}
