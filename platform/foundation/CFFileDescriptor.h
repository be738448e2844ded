#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CFRunLoopSource;

// The callback kinds of a file descriptor, with the platform's bit values.
enum : uint32_t {
    kCFFileDescriptorReadCallBack = 1u << 0,
    kCFFileDescriptorWriteCallBack = 1u << 1,
};

// Watches a file descriptor (a socket, a pipe) from a run loop, so that a thread can wait
// for network readiness, timers and signals in one place (the platform's CFFileDescriptor).
//
// Callbacks are one-shot: when the descriptor becomes readable, the read callback runs
// once on the run loop's thread and is then disabled until enableCallBacks() asks again;
// the same for writable. A hang-up or error counts as both readable and writable.
// Lifetime: the run loop holds the descriptor's source; invalidate() (or the source's)
// stops it, and closes the descriptor when it was made with closeOnInvalidate.
// Thread: enableCallBacks and disableCallBacks may be called from any thread.
class CFFileDescriptor : public std::enable_shared_from_this<CFFileDescriptor> {
public:
    using Callback =
        std::function<void(const std::shared_ptr<CFFileDescriptor>&, uint32_t callBackTypes)>;

    static std::shared_ptr<CFFileDescriptor> create(int fd, bool closeOnInvalidate,
                                                    Callback callback);
    ~CFFileDescriptor();

    int nativeDescriptor() const { return fd_; }
    void enableCallBacks(uint32_t callBackTypes);
    void disableCallBacks(uint32_t callBackTypes);
    uint32_t enabledCallBacks() const;
    void invalidate();
    bool isValid() const;
    // The source to add to a run loop (one per descriptor; order as for any source).
    std::shared_ptr<CFRunLoopSource> createRunLoopSource(int64_t order = 0);

private:
    friend class NSRunLoop;
    CFFileDescriptor(int fd, bool closeOnInvalidate, Callback callback)
        : fd_(fd), closeOnInvalidate_(closeOnInvalidate), callback_(std::move(callback)) {}
    // The poll events wanted now (0 when none or invalid).
    short pollEvents() const;
    // Called by the run loop with poll's answer: disables and runs the callbacks that fired.
    void handle(short revents);

    const int fd_;
    const bool closeOnInvalidate_;
    mutable std::mutex mutex_;
    Callback callback_;
    uint32_t enabled_ = 0;
    bool valid_ = true;
    std::shared_ptr<CFRunLoopSource> source_;
};
