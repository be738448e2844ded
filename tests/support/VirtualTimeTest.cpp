/*
 * Resets the foundation's shared queues, main run loop and default notification center in turn, so
 * one test's leftovers cannot reach the next.
 */
#include "tests/support/VirtualTimeTest.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSRunLoop.h"

void VirtualTimeTest::resetSharedState() {
    DispatchQueue::resetSharedQueues();
    NSOperationQueue::resetMainQueue();
    NSRunLoop::resetMainRunLoop();
    NSNotificationCenter::resetDefaultCenter();
}
