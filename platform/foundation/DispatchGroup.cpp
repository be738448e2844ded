/*
 * Counts unfinished work under one mutex; the leave() that brings the count to zero wakes the
 * waiters and submits the stored notify blocks, each once.
 */
#include "platform/foundation/DispatchGroup.h"

#include <cassert>
#include <cmath>

void DispatchGroup::enter() {
    std::lock_guard lk(m_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Block>> ready;
    {
        std::lock_guard lk(m_);
        assert(count_ > 0 && "leave() without enter()");
        if (count_ == 0) return;
        if (--count_ > 0) return;
        // Taken out under the lock but submitted after it is released, so no queue is entered with
        // m_ held.
        ready.swap(notifications_);
        emptied_.notifyAll();
    }
    for (auto& [queue, block] : ready) queue->async(std::move(block));
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block) {
    if (!queue || !block) return;
    // Entered before submitting, so the group cannot look empty while the block is still queued.
    enter();
    queue->async([self = shared_from_this(), block = std::move(block)] {
        block();
        self->leave();
    });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue,
                           DispatchQueue::Block block) {
    if (!queue || !block) return;
    {
        std::lock_guard lk(m_);
        if (count_ > 0) {
            notifications_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool DispatchGroup::wait(NSTimeInterval timeout) {
    const NSTimeInterval deadline =
        std::isinf(timeout) ? detail::kNoDeadline : Clock::now() + timeout;
    std::unique_lock lk(m_);
    // The count is checked again after each wake, against one fixed deadline, so early wakes do
    // not lengthen the time-out.
    while (count_ > 0) {
        if (Clock::now() >= deadline) return false;
        emptied_.wait(lk, deadline);
    }
    return true;
}
