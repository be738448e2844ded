#include "platform/uikit/detail/ScreenUpdates.h"

#include <vector>

#include "platform/foundation/MainThreadFrame.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/CATransaction.h"
#include "platform/uikit/MainThread.h"

namespace detail {

namespace {

struct State {
    // The run loop holds the pending observer; a reset of the main run loop drops it, and
    // this weak reference then expires, so the next change schedules a new one.
    std::weak_ptr<CFRunLoopObserver> pending;
    uint64_t turn = 1;
    uint64_t generation = 0;
    std::vector<std::weak_ptr<CALayer>> toDisplay;
    std::function<void()> layoutHandler;
    bool running = false;
};

State& state() {
    static State* s = new State;  // never destroyed: layers may change during exit
    return *s;
}

// After CA's own commit observer on the platform (order 2000000) and before the toolkit's
// later ones.
constexpr int64_t kCommitOrder = 2000000;

// Whether the layer is in a visible window and some of its bounds lies inside that window:
// through the clip of every layer above it that masks to its bounds, by the model's
// geometry. A layer scrolled out of sight (a long cell's lower part) is drawn when it comes
// into view, not on every pass that finds it waiting; one that shows only through an
// animation is drawn when the renderer reaches it.
bool showsInVisibleWindow(const CALayer& layer) {
    CGRect box = layer.bounds();
    const CALayer* l = &layer;
    for (const CALayer* up = l->superlayerPointer(); up; l = up, up = up->superlayerPointer()) {
        if (!box.isEmpty()) {
            box = l->convertRectToLayer(box, up);
            if (up->masksToBounds()) box = box.intersection(up->bounds());
            if (box.isNull()) return false;
        }
    }
    if (!l->isVisibleWindowRoot()) return false;
    // An empty layer shows nothing; it is drawn as before, to let go of what it had.
    return box.isEmpty() || !box.intersection(l->bounds()).isNull();
}

}  // namespace

void ScreenUpdates::schedule() {
    State& s = state();
    if (auto pending = s.pending.lock(); pending && pending->isValid()) return;
    auto observer = CFRunLoopObserver::createWithHandler(
        kCFRunLoopBeforeWaiting | kCFRunLoopExit, false, kCommitOrder,
        [](const std::shared_ptr<CFRunLoopObserver>&, CFRunLoopActivity) { ScreenUpdates::run(); });
    s.pending = observer;
    NSRunLoop::mainRunLoop()->addObserver(observer, NSRunLoopCommonModes);
}

void ScreenUpdates::run() {
    assertMainThread();
    State& s = state();
    if (s.running) return;  // a layout or drawing callout flushed: the pass is under way
    MainThreadFrame::Scope frame;
    s.running = true;
    if (auto pending = s.pending.lock()) {
        pending->invalidate();
        s.pending.reset();
    }
    CATransaction::commitImplicit();
    if (s.layoutHandler) {
        auto handler = s.layoutHandler;  // a copy: the handler may replace itself
        handler();
    }
    // Draw what asked for it and is on screen; the rest waits for its next render.
    std::vector<std::weak_ptr<CALayer>> pending;
    pending.swap(s.toDisplay);
    for (const auto& weak : pending) {
        auto layer = weak.lock();
        if (!layer || !layer->needsDisplay()) continue;
        if (showsInVisibleWindow(*layer))
            layer->displayIfNeeded();
        else
            s.toDisplay.push_back(weak);
    }
    ++s.turn;
    s.running = false;
    // Changes made by layout and drawing belong to the next pass.
    CATransaction::commitImplicit();
}

uint64_t ScreenUpdates::turn() { return state().turn; }
uint64_t ScreenUpdates::contentGeneration() { return state().generation; }
void ScreenUpdates::contentChanged() { ++state().generation; }

void ScreenUpdates::needsDisplay(const std::shared_ptr<CALayer>& layer) {
    state().toDisplay.push_back(layer);
    schedule();
}

void ScreenUpdates::setLayoutHandler(std::function<void()> handler) {
    state().layoutHandler = std::move(handler);
}

}  // namespace detail
