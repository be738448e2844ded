#include "platform/foundation/MainThreadFrame.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/NSThread.h"
#include "platform/foundation/detail/Parking.h"

// A named namespace: the module's sources are compiled in batches (see VeskModule.cmake).
namespace mainframes {

// A waiter registers, then reads drawing; the main thread clears drawing, then reads the
// count of waiters. Both are sequentially consistent, so one of the two sees the other and
// no waiter sleeps through the end of a frame.
struct State {
    std::atomic<bool> drawing{false};
    std::atomic<int> waiting{0};
    int depth = 0;  // main thread only
    std::mutex m;
    std::vector<detail::Parker*> parked;  // guarded by m
};

State& state() {
    static State s;
    return s;
}

}  // namespace mainframes

MainThreadFrame::Scope::Scope() : marks_(NSThread::isMainThread()) {
    auto& s = mainframes::state();
    if (marks_ && s.depth++ == 0) s.drawing.store(true);
}

MainThreadFrame::Scope::~Scope() {
    auto& s = mainframes::state();
    if (!marks_ || --s.depth != 0) return;
    s.drawing.store(false);
    if (s.waiting.load() == 0) return;
    std::lock_guard lock(s.m);
    for (detail::Parker* parker : s.parked) parker->unpark();
}

bool MainThreadFrame::drawing() {
    return mainframes::state().drawing.load(std::memory_order_relaxed);
}

void MainThreadFrame::waitWhileDrawing() {
    auto& s = mainframes::state();
    if (!s.drawing.load(std::memory_order_relaxed) || NSThread::isMainThread()) return;
    detail::Parker& self = detail::Parker::current();
    self.prepare();
    {
        std::lock_guard lock(s.m);
        s.parked.push_back(&self);
    }
    s.waiting.fetch_add(1);
    // A wake-up that comes between two frames stays as the parker's permit: the next park
    // returns at once and the loop reads drawing again.
    const double end = detail::hostNow() + kLongestWait;
    for (double left = kLongestWait; s.drawing.load() && left > 0; left = end - detail::hostNow())
        self.park(detail::kNoDeadline, left);
    s.waiting.fetch_sub(1);
    std::lock_guard lock(s.m);
    std::erase(s.parked, &self);
}
