/*
 * Keeps unit counts and the paused and cancelled states under one mutex. Setters only store
 * values; pause() and cancel() change a state and fetch its handler under the lock, then run the
 * handler after releasing it. Cancelling is final, while resume() lets a later pause() run its
 * handler again.
 */
#include "platform/foundation/NSProgress.h"

std::shared_ptr<NSProgress> NSProgress::progressWithTotalUnitCount(int64_t unitCount) {
    auto progress = std::make_shared<NSProgress>();
    progress->setTotalUnitCount(unitCount);
    return progress;
}

int64_t NSProgress::totalUnitCount() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void NSProgress::setTotalUnitCount(int64_t count) {
    std::lock_guard lock(mutex_);
    total_ = count;
}

int64_t NSProgress::completedUnitCount() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

void NSProgress::setCompletedUnitCount(int64_t count) {
    std::lock_guard lock(mutex_);
    completed_ = count;
}

double NSProgress::fractionCompleted() const {
    std::lock_guard lock(mutex_);
    return total_ > 0 ? static_cast<double>(completed_) / static_cast<double>(total_) : 0.0;
}

void NSProgress::setPausingHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    pausing_ = std::move(handler);
}

void NSProgress::setCancellationHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    cancellation_ = std::move(handler);
}

void NSProgress::pause() {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (paused_ || cancelled_) return;
        paused_ = true;
        // Copied, not moved, since a pause after resume() needs it again.
        handler = pausing_;
    }
    // The mutex is not recursive, so a handler that calls back into this object would deadlock if
    // the lock were still held.
    if (handler) handler();
}

void NSProgress::resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
}

void NSProgress::cancel() {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        // Moved out, since it can run only once; what it captured is released when this call ends.
        handler = std::move(cancellation_);
    }
    if (handler) handler();
}

bool NSProgress::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool NSProgress::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}
