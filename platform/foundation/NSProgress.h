#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// How much of a piece of work is done, in units the owner picks (bytes for a
// transfer), with handlers that a pause or a cancel asks the owner to act on (the
// platform's NSProgress, the subset the HTTP layer uses).
//
// Thread: any; counts are read and written under a lock, and the handlers run on the
// thread that called pause() or cancel(), with no lock held. Held by shared_ptr.
class NSProgress {
public:
    using Handler = std::function<void()>;

    static std::shared_ptr<NSProgress> progressWithTotalUnitCount(int64_t unitCount);

    // Total may be -1 (or any negative value): not known.
    int64_t totalUnitCount() const;
    void setTotalUnitCount(int64_t count);
    int64_t completedUnitCount() const;
    void setCompletedUnitCount(int64_t count);
    // completed / total, 0 while the total is not positive.
    double fractionCompleted() const;

    void setPausingHandler(Handler handler);
    void setCancellationHandler(Handler handler);
    // Marks the progress paused and runs the pausing handler (once per pause).
    void pause();
    // Marks it running again.
    void resume();
    // Marks it cancelled and runs the cancellation handler once, ever.
    void cancel();
    bool isPaused() const;
    bool isCancelled() const;

private:
    mutable std::mutex mutex_;
    int64_t total_ = 0;
    int64_t completed_ = 0;
    bool paused_ = false;
    bool cancelled_ = false;
    Handler pausing_;
    Handler cancellation_;
};
