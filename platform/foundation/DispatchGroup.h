#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/detail/Parking.h"

// A count of unfinished work (the platform's dispatch group): enter() adds one, leave()
// takes one away; when it reaches zero, waiters return and notify blocks are submitted.
// Thread: any thread. Time: wait's time-out is on the kit's clock (VirtualClock.h).
class DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
public:
    static std::shared_ptr<DispatchGroup> create() { return std::make_shared<DispatchGroup>(); }

    void enter();
    // A leave() without a matching enter() is our own bug: it asserts in debug builds and
    // is ignored otherwise.
    void leave();
    // Runs block on queue as a member of the group (enter, then leave after the block).
    void async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block);
    // Submits block to queue once the group is empty (at once when it is empty now).
    void notify(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block);
    // Waits until the group is empty or timeout seconds pass; answers whether it emptied.
    bool wait(NSTimeInterval timeout = DISPATCH_TIME_FOREVER);

private:
    std::mutex m_;
    detail::Condition emptied_;
    long count_ = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Block>> notifications_;
};
