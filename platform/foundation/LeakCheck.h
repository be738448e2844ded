#pragma once

// Leak checking in AddressSanitizer builds. By default LeakSanitizer checks at exit, after
// the static destructors, while threads they stopped may still be ending; a thread caught
// half-way through its exit can make the check itself crash ("Tracer caught signal 11")
// and fail a program that leaked nothing. Programs call checkLeaksNow() at the end of main,
// while their threads wait idle: what statics hold is reachable there as it is at exit, so
// the check finds the same leaks, and the check at exit is then skipped. Elsewhere a no-op.

#if defined(__SANITIZE_ADDRESS__)
#define VESK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_LEAK_CHECK 1
#endif
#endif

#ifdef VESK_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

inline void checkLeaksNow() {
#ifdef VESK_LEAK_CHECK
    __lsan_do_leak_check();
#endif
}
