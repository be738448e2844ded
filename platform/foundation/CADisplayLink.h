#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/foundation/Clock.h"

class NSRunLoop;
class NSTimer;

using CFTimeInterval = double;

// The media clock: seconds on the kit's monotonic clock (what CACurrentMediaTime answers).
inline CFTimeInterval CACurrentMediaTime() { return Clock::now(); }

// Calls a block once per display frame, at 60 frames per second of the kit's clock, on
// the run loop it is added to (the platform's CADisplayLink; the animation engine adds one
// to the main run loop in the common modes).
//
// Frames fall on a grid: the first frame one duration after the link is first added, the
// next ones a whole number of durations later; a paused link skips frames and, when
// resumed, continues with the next point of the grid. timestamp is the time of the frame
// being delivered (a grid point); a late frame is delivered once and the missed ones are
// skipped.
// Lifetime: the run loop holds the link while it is added and valid; invalidate() removes
// it from every mode and releases its block (and its target).
// Thread: use a link on the thread of its run loop; setPaused and invalidate may come from
// any thread.
class CADisplayLink : public std::enable_shared_from_this<CADisplayLink> {
public:
    using Block = std::function<void(const std::shared_ptr<CADisplayLink>& link)>;
    static constexpr CFTimeInterval kFrameDuration = 1.0 / 60.0;

    static std::shared_ptr<CADisplayLink> displayLinkWithBlock(Block block);
    // The platform's form: the link holds its target strongly until invalidated.
    template <class T>
    static std::shared_ptr<CADisplayLink> displayLinkWithTarget(
        const std::shared_ptr<T>& target,
        void (T::*selector)(const std::shared_ptr<CADisplayLink>&)) {
        return displayLinkWithBlock([target, selector](const std::shared_ptr<CADisplayLink>& link) {
            ((*target).*selector)(link);
        });
    }
    ~CADisplayLink();

    void addToRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode);
    void removeFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode);
    void invalidate();

    bool isPaused() const;
    void setPaused(bool paused);
    // The time of the current (last delivered) frame; 0 before the first one.
    CFTimeInterval timestamp() const;
    CFTimeInterval duration() const { return kFrameDuration; }
    CFTimeInterval targetTimestamp() const { return timestamp() + kFrameDuration; }

private:
    explicit CADisplayLink(Block block) : block_(std::move(block)) {}
    void frame(const std::shared_ptr<NSTimer>& timer);
    CFTimeInterval nextGridPointLocked(CFTimeInterval after) const;

    mutable std::mutex m_;
    Block block_;
    std::shared_ptr<NSTimer> timer_;
    CFTimeInterval anchor_ = 0;  // the grid's origin
    CFTimeInterval timestamp_ = 0;
    bool paused_ = false;
    bool valid_ = true;
};
