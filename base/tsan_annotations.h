#pragma once
// Marks for ThreadSanitizer where one thread hands work to another through a library it cannot see
// into. Qt is not instrumented: a blocking queued call waits on a semaphore inside libQt6Core, so the
// sanitizer sees the worker's and the UI thread's accesses to the call's data as unordered. The
// handing thread marks a release on an address both threads know, the receiving thread an acquire on the
// same address, and the sanitizer then orders everything before the release before everything after the
// acquire.
//
// Only a ThreadSanitizer build gives the macros a body; in every other build they compile to nothing.
#if defined(__SANITIZE_THREAD__)
#define MORVALIN_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVALIN_TSAN_BUILD 1
#endif
#endif

#if defined(MORVALIN_TSAN_BUILD)
#include <sanitizer/tsan_interface.h>
#define MORVALIN_TSAN_RELEASE(address) \
  __tsan_release(const_cast<void*>(static_cast<const volatile void*>(address)))
#define MORVALIN_TSAN_ACQUIRE(address) \
  __tsan_acquire(const_cast<void*>(static_cast<const volatile void*>(address)))
#else
#define MORVALIN_TSAN_RELEASE(address) static_cast<void>(0)
#define MORVALIN_TSAN_ACQUIRE(address) static_cast<void>(0)
#endif
