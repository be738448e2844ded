/*
 * Keeps a stack of open transactions, whose top frame supplies the current settings. A setter
 * called with nothing open pushes an implicit frame, which commitImplicit later removes; begin and
 * commit push and pop explicit ones. Completion blocks live in shared groups that outlast their
 * frames, because animations may stop long after the commit.
 */
#include "platform/uikit/CATransaction.h"

#include <vector>

#include "platform/foundation/NSRunLoop.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/detail/ScreenUpdates.h"

namespace {

// A completion block waiting for its transaction's commit and for the animations added
// while the transaction was open.
struct CompletionGroup {
    std::function<void()> block;
    // Animations counted by trackAnimation that have not yet stopped.
    int pending = 0;
    bool committed = false;

    // Called after the commit and after an animation stops; whichever comes last posts the block.
    // With two animations, the commit finds pending at 2 and does nothing, and the second stop
    // brings it to 0.
    static void maybeFire(const std::shared_ptr<CompletionGroup>& group) {
        if (!group->committed || group->pending > 0 || !group->block) return;
        auto block = std::move(group->block);
        // Emptied so that the block cannot be posted twice.
        group->block = nullptr;
        NSRunLoop::mainRunLoop()->performBlock(std::move(block));
    }
};

struct Frame {
    bool implicit = false;
    bool disableActions = false;
    double duration = 0.25;
    // Null stands for the default curve, which animationTimingFunction looks up.
    std::shared_ptr<CAMediaTimingFunction> timing;
    std::shared_ptr<CompletionGroup> completion;
};

std::vector<Frame>& frameStack() {
    // Never deleted, so the stack stays usable while other statics are destroyed at exit.
    static auto* frames = new std::vector<Frame>;
    return *frames;
}

// For setters, as it may open a transaction; the getters read the stack without doing so. The
// reference is valid until the stack next changes.
Frame& currentFrame() {
    auto& frames = frameStack();
    if (frames.empty()) {
        Frame implicit;
        implicit.implicit = true;
        frames.push_back(implicit);
    }
    // The implicit transaction ends with the turn; scheduling again is cheap and keeps it so
    // even after the run loop's observers were dropped (a test's reset).
    if (frames.front().implicit) detail::ScreenUpdates::schedule();
    return frames.back();
}

void finish(Frame& frame) {
    if (frame.completion) {
        frame.completion->committed = true;
        CompletionGroup::maybeFire(frame.completion);
    }
}

}  // namespace

void CATransaction::begin() {
    assertMainThread();
    auto& frames = frameStack();
    // Settings are copied from the surrounding frame, but not its completion group, which stays
    // with its own transaction.
    Frame frame;
    if (!frames.empty()) {
        frame.disableActions = frames.back().disableActions;
        frame.duration = frames.back().duration;
        frame.timing = frames.back().timing;
    }
    frames.push_back(frame);
}

void CATransaction::commit() {
    assertMainThread();
    auto& frames = frameStack();
    if (frames.empty() || frames.back().implicit) return;
    Frame frame = std::move(frames.back());
    frames.pop_back();
    finish(frame);
}

void CATransaction::flush() { detail::ScreenUpdates::run(); }

void CATransaction::commitImplicit() {
    auto& frames = frameStack();
    // While an explicit transaction is open above it, the implicit one stays.
    if (frames.size() != 1 || !frames.back().implicit) return;
    Frame frame = std::move(frames.back());
    frames.pop_back();
    finish(frame);
}

bool CATransaction::disableActions() {
    const auto& frames = frameStack();
    return !frames.empty() && frames.back().disableActions;
}

void CATransaction::setDisableActions(bool disable) { currentFrame().disableActions = disable; }

double CATransaction::animationDuration() {
    const auto& frames = frameStack();
    return frames.empty() ? 0.25 : frames.back().duration;
}

void CATransaction::setAnimationDuration(double duration) { currentFrame().duration = duration; }

std::shared_ptr<CAMediaTimingFunction> CATransaction::animationTimingFunction() {
    const auto& frames = frameStack();
    if (!frames.empty() && frames.back().timing) return frames.back().timing;
    return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault);
}

void CATransaction::setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> function) {
    currentFrame().timing = std::move(function);
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    Frame& frame = currentFrame();
    // Setting a block again keeps the group, and with it the count of running animations.
    if (!frame.completion) frame.completion = std::make_shared<CompletionGroup>();
    frame.completion->block = std::move(block);
}

std::function<void()> CATransaction::trackAnimation() {
    std::vector<std::shared_ptr<CompletionGroup>> groups;
    for (const Frame& frame : frameStack()) {
        // Counts only for blocks already set, so set the block before adding the animations it
        // should wait for.
        if (frame.completion && frame.completion->block) {
            ++frame.completion->pending;
            groups.push_back(frame.completion);
        }
    }
    // The result may be an empty function, which must be tested before it is called.
    if (groups.empty()) return nullptr;
    // Holds the groups alive after their frames are popped. Call it exactly once, since a call
    // lowers the counts by one.
    return [groups] {
        for (const auto& group : groups) {
            --group->pending;
            CompletionGroup::maybeFire(group);
        }
    };
}

// Frames are dropped without finish, so their groups are never marked committed and their blocks
// do not run.
void CATransaction::reset() { frameStack().clear(); }
