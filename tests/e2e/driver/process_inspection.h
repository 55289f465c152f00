// What /proc tells about a running child: whether it is blocked waiting for input, how much it has
// read, how much processor time it has used, and whether it is stopped. Linux's /proc only: on
// other systems each yields nothing, and the tests that need one skip.
#pragma once

#include <sys/types.h>

#include <optional>

// At the start of a test that watches the program through /proc: skips it where there is none.
#ifdef __linux__
#define E2E_REQUIRES_PROC() static_cast<void>(0)
#else
#define E2E_REQUIRES_PROC() GTEST_SKIP() << "needs Linux's /proc to watch the program"
#endif

namespace e2e {

// Every thread of the process is blocked in a system call and one of them in a wait for input
// without a deadline (poll or select, in any of their forms): the process can do nothing more until
// input or a signal comes. Nothing when the process cannot be inspected (it has ended). A caller
// that looks for this after causing something must have seen the cause taken in first (its input
// read, its signal sent).
std::optional<bool> blocked_in_untimed_wait(pid_t pid);

// Every thread of the process is blocked in a system call, whichever: the process can do nothing
// more until something outside it moves (a reader, a key, a signal).
std::optional<bool> blocked(pid_t pid);

// The bytes the process has read by read(2) and its kind, all descriptors together.
std::optional<unsigned long long> bytes_read(pid_t pid);

// User and system time used by all threads of the process, in clock ticks.
std::optional<unsigned long long> cpu_ticks(pid_t pid);

// The process has stopped (by SIGSTOP, SIGTSTP and the like).
std::optional<bool> stopped(pid_t pid);

// The process ignores `sig` (its disposition is SIG_IGN).
std::optional<bool> ignores(pid_t pid, int sig);

// Every thread of the process has stopped, not only the first: nothing of it runs until continued.
std::optional<bool> every_thread_stopped(pid_t pid);

}  // namespace e2e
