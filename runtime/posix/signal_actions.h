// The actions the runtime gives signals on POSIX, in one place: asking whether the process started
// with a signal ignored, ignoring one, catching a fault, blocking a set of signals on a thread,
// waiting for one of them, and taking a signal's default action now. Which signal gets which action
// is decided in process_signals.cpp.
//
// One rule for failures. sigaction, sigemptyset, sigaddset, pthread_sigmask, sigpending, sigwait
// and raise fail only for a signal number that is not valid (or is SIGKILL or SIGSTOP, whose action
// cannot be changed), an unknown `how` or an address that is not valid. The runtime passes only
// signals it names and addresses of its own, so none of these calls fails.
//
// Every function here but wait_for_signal is async-signal-safe, so that the fault handler may use
// it.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace rt::posix {

// The action `sig` has now, asked without changing it: whether it is SIG_IGN. Asked before the
// runtime does anything with `sig`, this tells whether the process started with it ignored (nohup,
// a background job of a shell without job control): the runtime leaves such a signal ignored.
bool ignored_now(int sig);

// Ignores `sig` from now on.
void ignore_signal(int sig);

// Catches the fault `sig` with `handler`, which gets the signal's information, every other signal
// blocked while it runs. Yields whether the process started with `sig` ignored, in which case it
// stays ignored.
bool catch_fault(int sig, void (*handler)(int, siginfo_t*, void*));

// Blocks the signals of `signals` on this thread, and so on every thread it starts from now on.
void block_signals(const sigset_t& signals);

// Unblocks the signals of `signals` on this thread.
void unblock_signals(const sigset_t& signals);

// Blocks until one of `signals`, blocked on every thread, is pending, takes it and yields it.
int wait_for_signal(const sigset_t& signals);

// Whether `sig` is pending for the process or for this thread.
bool pending(int sig);

// Sends `sig` to `thread`, making room in the queue of pending signals where it is full and the
// process may (system_features.h; getrlimit and setrlimit then, which are single system calls, as
// async-signal-safe as the rest, though POSIX does not list them). Whether it was sent.
bool send_to_thread(pthread_t thread, int sig);

// Takes the default action of `sig` now, on this thread: sets SIG_DFL, unblocks `sig` for this
// thread and raises it. For a signal whose default action ends the process: the process dies by
// `sig`, as a shell expects of it; only where not even the hard limit on pending signals leaves
// room for a real-time `sig` does it end with the status a shell reports for that death, 128+sig.
[[noreturn]] void die_by_default_action(int sig);

// The same for a stop signal, which has its default action all along and is blocked on this
// thread: the process stops here until it is continued, or goes on at once where the system stops
// no one for `sig` (a process group with no parent outside it in its session). Then `sig` is
// blocked again.
void stop_by_default_action(int sig);

}  // namespace rt::posix
