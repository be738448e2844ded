/*
 * Moves progress bars along with transfers, either by watching the byte counters of a session task
 * or by wrapping the progress block of a request operation. Both paths end in a main-queue block
 * that locks a weak reference to the bar before touching it. For tasks the animated flag sits in a
 * per-view table and is read when the bar moves; for operations it is captured when the block is
 * installed.
 */
#include "net/HNURLConnectionOperation.h"
#include "net/UIProgressView+HNNetworking.h"
#include "net/detail/HNViewSlots.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/urlloading/NSURLSessionTask.h"

namespace {

// One flag per direction, so a bar can follow an upload and a download with different settings.
struct ProgressSlots {
    bool uploadAnimated = false;
    bool downloadAnimated = false;
};

hn::detail::ViewSlots<ProgressSlots>& progressViewSlots() {
    static auto* table = new hn::detail::ViewSlots<ProgressSlots>();
    return *table;
}

enum class Direction { Upload, Download };

// Moves the bar on the main queue, reading the counters then; the flag is the bar's.
void moveLater(std::weak_ptr<UIProgressView> weak, std::shared_ptr<NSURLSessionTask> task,
               Direction direction) {
    // The strong task capture keeps the counters readable until the block runs. As they are read
    // there, several queued moves show the newest counts instead of replaying old ones.
    DispatchQueue::main()->async([weak, task, direction] {
        auto view = weak.lock();
        if (!view) return;
        const bool upload = direction == Direction::Upload;
        const int64_t done = upload ? task->countOfBytesSent() : task->countOfBytesReceived();
        const int64_t expected =
            upload ? task->countOfBytesExpectedToSend() : task->countOfBytesExpectedToReceive();
        // Tested again because the total is read afresh here; it also rules out a division by
        // zero. With 250 of 1000 bytes the bar goes to 0.25.
        if (expected < 1) return;
        view->setProgress(
            static_cast<float>(done) / static_cast<float>(expected),
            upload ? hn_uploadProgressAnimated(*view) : hn_downloadProgressAnimated(*view));
    });
}

void observeTask(const std::shared_ptr<UIProgressView>& view,
                 const std::shared_ptr<NSURLSessionTask>& task, Direction direction) {
    if (!view || !task) return;
    std::weak_ptr<UIProgressView> weak = view;
    const char* counter =
        direction == Direction::Upload ? "countOfBytesSent" : "countOfBytesReceived";
    // The observer needs its registration number to remove itself, but that number exists only
    // once addKeyPathObserver returns. The lambda therefore shares a heap cell that is filled in
    // afterwards.
    auto token = std::make_shared<uint64_t>(0);
    *token = task->addKeyPathObserver(
        [weak, direction, counter, token](const std::shared_ptr<NSURLSessionTask>& t,
                                          std::string_view keyPath) {
            // A gone bar, or a completed task, ends the observation.
            if (weak.expired() ||
                (keyPath == "state" && t->state() == NSURLSessionTaskStateCompleted)) {
                t->removeKeyPathObserver(*token);
                return;
            }
            // State changes short of completion and the other direction's counter stop here. The
            // comparison is on the text, not the pointer.
            if (keyPath != counter) return;
            const int64_t expected = direction == Direction::Upload
                                         ? t->countOfBytesExpectedToSend()
                                         : t->countOfBytesExpectedToReceive();
            if (expected >= 1) moveLater(weak, t, direction);
        });
}

// A progress block that first calls the operation's earlier one, then moves the bar to
// total of expected on the main thread (while the bar is still there).
template <class Block>
Block followedByBar(Block previous, const std::shared_ptr<UIProgressView>& view, bool animated) {
    std::weak_ptr<UIProgressView> weak = view;
    // The generic first parameter lets one lambda fit both the upload and the download block type.
    // Each wrap holds the block before it, so with two bars on one operation a report runs the
    // caller's block, then queues the first bar's move, then the second's.
    return [previous = std::move(previous), weak, animated](auto bytes, int64_t total,
                                                            int64_t expected) {
        if (previous) previous(bytes, total, expected);
        DispatchQueue::main()->async([weak, animated, total, expected] {
            auto v = weak.lock();
            if (v && expected >= 1)
                v->setProgress(static_cast<float>(total) / static_cast<float>(expected), animated);
        });
    };
}

}  // namespace

bool hn_uploadProgressAnimated(const UIProgressView& view) {
    return progressViewSlots().get(view).uploadAnimated;
}

void hn_setUploadProgressAnimated(const UIProgressView& view, bool animated) {
    progressViewSlots().update(view, [animated](ProgressSlots& s) { s.uploadAnimated = animated; });
}

bool hn_downloadProgressAnimated(const UIProgressView& view) {
    return progressViewSlots().get(view).downloadAnimated;
}

void hn_setDownloadProgressAnimated(const UIProgressView& view, bool animated) {
    progressViewSlots().update(view,
                               [animated](ProgressSlots& s) { s.downloadAnimated = animated; });
}

void setProgressWithUploadProgressOfTask(const std::shared_ptr<UIProgressView>& view,
                                         const std::shared_ptr<NSURLSessionTask>& task,
                                         bool animated) {
    if (!view) return;
    // Stored before observing so that the first move already uses it. It is stored even when task
    // is null, which changes the flag for tasks the bar already follows in this direction.
    hn_setUploadProgressAnimated(*view, animated);
    observeTask(view, task, Direction::Upload);
}

void setProgressWithDownloadProgressOfTask(const std::shared_ptr<UIProgressView>& view,
                                           const std::shared_ptr<NSURLSessionTask>& task,
                                           bool animated) {
    if (!view) return;
    hn_setDownloadProgressAnimated(*view, animated);
    observeTask(view, task, Direction::Download);
}

void setProgressWithUploadProgressOfOperation(
    const std::shared_ptr<UIProgressView>& view,
    const std::shared_ptr<HNURLConnectionOperation>& operation, bool animated) {
    if (!view || !operation) return;
    operation->setUploadProgressBlock(followedByBar(operation->uploadProgress(), view, animated));
}

void setProgressWithDownloadProgressOfOperation(
    const std::shared_ptr<UIProgressView>& view,
    const std::shared_ptr<HNURLConnectionOperation>& operation, bool animated) {
    if (!view || !operation) return;
    operation->setDownloadProgressBlock(
        followedByBar(operation->downloadProgress(), view, animated));
}
