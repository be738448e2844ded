/*
 * Drives a block from one repeating timer whose fire times lie on a fixed grid of frames. The
 * first addToRunLoop creates the timer and sets the grid's origin; pausing and resuming only move
 * the timer's fire time. The mutex guards the link's state, and the block is called and released
 * outside it, so the block can call the link's own methods.
 */
#include "platform/foundation/CADisplayLink.h"

#include <cmath>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithBlock(Block block) {
    return std::shared_ptr<CADisplayLink>(new CADisplayLink(std::move(block)));
}

CADisplayLink::~CADisplayLink() {
    if (timer_) timer_->invalidate();
}

// The first grid point strictly later than the given time. With the origin at 10 and a time of
// 10.02, 1.2 frames have passed, so k is 2 and the answer is about 10.033. The loop corrects a
// product that rounding left at or before the given time.
CFTimeInterval CADisplayLink::nextGridPointLocked(CFTimeInterval after) const {
    if (after < anchor_) return anchor_;
    double k = std::floor((after - anchor_) / kFrameDuration) + 1;
    CFTimeInterval t = anchor_ + k * kFrameDuration;
    while (t <= after) t = anchor_ + (++k) * kFrameDuration;
    return t;
}

void CADisplayLink::addToRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode) {
    std::shared_ptr<NSTimer> timer;
    {
        std::lock_guard lk(m_);
        if (!valid_ || !runLoop) return;
        // Later calls, for other modes, reuse the timer, so the grid keeps its origin.
        if (!timer_) {
            anchor_ = Clock::now() + kFrameDuration;
            // The timer's block holds the link, as the platform's run loop holds its links;
            // invalidate() breaks the cycle.
            auto self = shared_from_this();
            timer_ = NSTimer::timerWithTimeInterval(
                kFrameDuration, true,
                [self](const std::shared_ptr<NSTimer>& t) { self->frame(t); });
            // An infinite fire time keeps a paused timer in its modes without ever coming due.
            timer_->setFireTime(paused_ ? std::numeric_limits<double>::infinity() : anchor_);
        }
        timer = timer_;
    }
    runLoop->addTimer(timer, mode);
}

void CADisplayLink::removeFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop,
                                      std::string_view mode) {
    std::shared_ptr<NSTimer> timer;
    {
        std::lock_guard lk(m_);
        timer = timer_;
    }
    if (timer && runLoop) runLoop->removeTimer(timer, mode);
}

void CADisplayLink::invalidate() {
    std::shared_ptr<NSTimer> timer;
    Block dead;
    {
        std::lock_guard lk(m_);
        if (!valid_) return;
        valid_ = false;
        timer = std::move(timer_);
        timer_ = nullptr;
        // Moved out so that the block is destroyed after the lock is released; destroying what it
        // captured may call back into this link.
        dead = std::move(block_);
        block_ = nullptr;
    }
    if (timer) timer->invalidate();  // releases the timer's block, and with it this link
}

bool CADisplayLink::isPaused() const {
    std::lock_guard lk(m_);
    return paused_;
}

void CADisplayLink::setPaused(bool paused) {
    std::lock_guard lk(m_);
    if (paused_ == paused) return;
    paused_ = paused;
    // Before the first add only the flag is kept, and addToRunLoop reads it when it makes the
    // timer.
    if (!timer_) return;
    timer_->setFireTime(paused ? std::numeric_limits<double>::infinity()
                               : nextGridPointLocked(Clock::now()));
}

CFTimeInterval CADisplayLink::timestamp() const {
    std::lock_guard lk(m_);
    return timestamp_;
}

void CADisplayLink::frame(const std::shared_ptr<NSTimer>& timer) {
    auto self = shared_from_this();
    Block block;
    {
        std::lock_guard lk(m_);
        if (!valid_ || paused_) return;
        timestamp_ = timer->fireTime();  // the grid point being delivered
        // A copy, so a block that invalidates its own link does not destroy the function that is
        // running.
        block = block_;
    }
    if (block) block(self);
}
