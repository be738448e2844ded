#pragma once

// While one lives, the run loops of the sources its thread signals (CFRunLoopSource::signal)
// are woken only when it ends, each once: a thread that signals many sources in a burst
// (the network thread handing over one pass's replies) wakes a waiting loop once, for one
// turn that performs them all by order, instead of once per source. Nested scopes wake at
// the end of the outermost.
// Thread: a scope belongs to the thread that made it, and lives on its stack.
class CFRunLoopSourceSignalBatch {
public:
    CFRunLoopSourceSignalBatch();
    ~CFRunLoopSourceSignalBatch();
    CFRunLoopSourceSignalBatch(const CFRunLoopSourceSignalBatch&) = delete;
    CFRunLoopSourceSignalBatch& operator=(const CFRunLoopSourceSignalBatch&) = delete;

private:
    bool outermost_;
};
