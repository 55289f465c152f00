// What the end-to-end driver uses beyond POSIX.1-2008, in one place, as the program's backend has
// runtime/posix/system_features.h. Each switch says what it is for, where it holds, and its
// portable form, which the build option INTERRUPT_DEMO_PORTABLE_POSIX takes on Linux as well.
//
// What the driver reads of /proc (process_inspection.h) has no portable form: the tests that need
// it say so and skip on other systems.
#pragma once

// close_range: between fork and exec, the child closes every descriptor above the standard streams
// that it may have had from the driver (or from a library the driver uses). Linux has it. Portable
// form: close each number up to the limit of open files, which the driver takes before the fork.
#if !defined(INTERRUPT_DEMO_PORTABLE_POSIX) && defined(__linux__)
#define E2E_CLOSE_RANGE 1
#else
#define E2E_CLOSE_RANGE 0
#endif

// pidfd_open: a descriptor that becomes readable when the child ends, so that a wait for its output
// also wakes at its end. Linux has it. Portable form: no such descriptor; the driver then looks
// for the end every few milliseconds between its waits.
#if !defined(INTERRUPT_DEMO_PORTABLE_POSIX) && defined(__linux__)
#define E2E_PIDFD 1
#else
#define E2E_PIDFD 0
#endif
