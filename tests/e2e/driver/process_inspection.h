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

// The terminal a program waits for keys on, as the driver knows it: the device number of its
// device file (st_rdev), the file system that holds that file (st_dev; nothing where unknown, as
// pseudo-terminals of different instances of devpts may share numbers), and a descriptor of the
// driver's own on the terminal, through which its mode is read (-1 where the driver has none).
struct KeyTerminal {
  dev_t device = 0;
  std::optional<dev_t> file_system;
  int descriptor = -1;
};

// Every thread of the process is blocked in a system call and one of them in a wait for a key on
// `terminal` without a deadline: a read of a descriptor of the terminal (in a mode without a read
// timer), or a poll or select, in any of their forms, that watches one for input and has no
// timeout. The process can do nothing more until a key or a signal comes; a sleep, a timed wait or
// a wait on another descriptor is none of this. Nothing when the process cannot be inspected (it
// has ended). A caller that looks for this after causing something must have seen the cause taken
// in first (its input read, its signal sent).
std::optional<bool> blocked_in_key_wait(pid_t pid, const KeyTerminal& terminal);

// The controlling terminal of the process, without a descriptor of the driver's: nothing when it
// has none.
std::optional<KeyTerminal> controlling_terminal(pid_t pid);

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
