// Which sanitizers this code is built with, as switches that are 1 or 0: GCC names them by macros,
// Clang by features. The runtime leaves the fault signals to a sanitizer's own handlers; the
// end-to-end driver, built as the program is, learns from these what its program is built with.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define RT_POSIX_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define RT_POSIX_THREAD_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RT_POSIX_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define RT_POSIX_THREAD_SANITIZER 1
#endif
#if __has_feature(memory_sanitizer)
#define RT_POSIX_MEMORY_SANITIZER 1
#endif
#endif

#ifndef RT_POSIX_ADDRESS_SANITIZER
#define RT_POSIX_ADDRESS_SANITIZER 0
#endif
#ifndef RT_POSIX_THREAD_SANITIZER
#define RT_POSIX_THREAD_SANITIZER 0
#endif
#ifndef RT_POSIX_MEMORY_SANITIZER
#define RT_POSIX_MEMORY_SANITIZER 0
#endif

#define RT_POSIX_SANITIZED \
  (RT_POSIX_ADDRESS_SANITIZER || RT_POSIX_THREAD_SANITIZER || RT_POSIX_MEMORY_SANITIZER)
