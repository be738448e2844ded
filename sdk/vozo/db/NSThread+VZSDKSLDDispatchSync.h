#pragma once

#include <memory>
#include <string>

class DispatchQueue;
class NSThread;

// Per-thread counts of how deep a thread is inside work of a dispatch queue, kept in
// the thread's dictionary, so that work sent to a queue from inside that queue's own
// work runs at once instead of waiting on itself. Use them on the current thread.

// "com.vedi.thread_dispatch_count.<label>_<the queue's address as a 32-bit number>".
std::string vzsdksld_operationCountKeyForDispatchQueue(NSThread& thread,
                                                       const DispatchQueue& queue);
// The count; 0 when none is stored.
long vzsdksld_operationCountOfQueue(NSThread& thread, const DispatchQueue& queue);
void vzsdksld_operationAddOfQueue(NSThread& thread, const DispatchQueue& queue);
// Never below 0.
void vzsdksld_operationEndOfQueue(NSThread& thread, const DispatchQueue& queue);
