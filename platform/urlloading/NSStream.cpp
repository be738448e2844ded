/*
 * Keeps what all streams share: the first error, the weakly held delegate and the run loops that
 * events go to. A failure is recorded first and then posted, and postEvent() turns the schedules
 * into blocks that look up the delegate when they run. The lock covers only the delegate and the
 * schedules, and it is free again while a delegate is being called.
 */
#include "platform/urlloading/NSStream.h"

#include <algorithm>

#include "platform/foundation/NSRunLoop.h"

Value NSStream::propertyForKey(std::string_view) const { return Value(); }

bool NSStream::setProperty(const Value&, std::string_view) { return false; }

void NSStream::failWithError(NSError error) {
    // Only the first failure is kept and posted; a later one leaves error_ as it was and sends no
    // second event.
    const bool first = !error_;
    if (first) error_ = std::move(error);
    status_ = NSStreamStatusError;
    if (first) postEvent(NSStreamEventErrorOccurred);
}

void NSStream::setDelegate(std::weak_ptr<NSStreamDelegate> delegate) {
    std::lock_guard lock(eventsMutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<NSStreamDelegate> NSStream::delegate() const {
    std::lock_guard lock(eventsMutex_);
    return delegate_.lock();
}

void NSStream::scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode) {
    if (!runLoop) return;
    std::lock_guard lock(eventsMutex_);
    for (const auto& [loop, m] : schedules_)
        if (loop.lock() == runLoop && m == mode) return;
    schedules_.emplace_back(runLoop, std::string(mode));
}

void NSStream::removeFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode) {
    std::lock_guard lock(eventsMutex_);
    // Entries whose run loop is gone are dropped along the way, whatever loop was asked for.
    std::erase_if(schedules_, [&](const auto& s) {
        auto loop = s.first.lock();
        return !loop || (loop == runLoop && s.second == mode);
    });
}

void NSStream::postEvent(NSStreamEvent event) {
    // One block per run loop, runnable in every mode the stream is scheduled in there.
    std::vector<std::pair<std::shared_ptr<NSRunLoop>, std::vector<std::string>>> loops;
    {
        std::lock_guard lock(eventsMutex_);
        if (delegate_.expired()) return;
        for (const auto& [weakLoop, mode] : schedules_) {
            auto loop = weakLoop.lock();
            if (!loop) continue;
            // Grouping keeps an event from arriving twice: a stream scheduled in modes A and B of
            // one loop gets a single block that can run in either.
            auto it = std::find_if(loops.begin(), loops.end(),
                                   [&](const auto& l) { return l.first == loop; });
            if (it == loops.end())
                loops.emplace_back(loop, std::vector<std::string>{mode});
            else
                it->second.push_back(mode);
        }
    }
    // The blocks hold the stream weakly: a stream dropped meanwhile delivers nothing.
    std::weak_ptr<NSStream> weakSelf = weak_from_this();
    for (auto& [loop, modes] : loops) {
        loop->performBlock(
            [weakSelf, event] {
                auto self = weakSelf.lock();
                if (!self) return;
                // Looked up at delivery, so a delegate replaced after the event was posted does
                // not hear it; the new one does.
                auto delegate = self->delegate();
                if (delegate) delegate->streamHandleEvent(self, event);
            },
            std::move(modes));
    }
}
