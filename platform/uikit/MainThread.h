#pragma once

#include <cassert>

#include "platform/foundation/NSThread.h"

// The toolkit is used on the main thread only; public entry points check it in debug
// builds (a broken contract of the caller's code, not an outside condition).
inline void assertMainThread() { assert(NSThread::isMainThread()); }
