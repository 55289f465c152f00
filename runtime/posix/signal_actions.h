// The actions the runtime gives signals on POSIX, in one place: asking whether the process started
// with a signal ignored, ignoring one, catching a fault, blocking a set of signals on a thread,
// waiting for one of them or watching for one to be pending, taking one, and taking a signal's
// default action now. Which signal gets which action is decided in process_signals.cpp.
//
// One rule for failures. sigaction, sigemptyset, sigaddset, pthread_sigmask, sigpending, sigwait
// and raise fail only for a signal number that is not valid (or is SIGKILL or SIGSTOP, whose action
// cannot be changed), an unknown `how` or an address that is not valid; sigtimedwait with a zero
// timeout fails besides only when none of its signals is pending. The runtime passes only signals
// it names and addresses of its own, so none of these calls fails otherwise.
//
// The fault handler uses die_by_default_action alone, which makes only async-signal-safe calls
// (sigaction, pthread_sigmask, pthread_self, pthread_kill, _exit); the rest runs in ordinary code,
// on the signal thread or a thread that ends the process.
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

// A descriptor, above the standard streams and closed at exec, that wait_until_pending watches for
// `signals`, blocked on every thread (system_features.h: RT_POSIX_SIGNALFD); -1 where the system
// has none or no descriptor is left.
int watch_signals(const sigset_t& signals);

// Blocks until one of the signals that `watch` watches is pending for the process or for this
// thread, and takes none of them: a signal sent to another thread of the process wakes nothing.
// False when `watch` no longer watches anything (a descriptor closed behind the runtime's back) or
// the system refuses the wait.
bool wait_until_pending(int watch);

// Takes one of `signals` that is pending for the process or for this thread, without waiting, and
// yields it; 0 when none is, or where nothing watches the signals.
int take_pending(const sigset_t& signals);

// The lowest of `signals` that is pending for the process or for this thread, taking none; 0 when
// none is.
int first_pending(const sigset_t& signals);

// Takes `sig` if it is pending for the process or for this thread, and does nothing
// with it. (The portable form, for a stop signal, ignores it for a moment, which discards it, and
// one that comes in that moment with it.)
void discard_pending(int sig);

// Makes `sig`, blocked on this thread, pending on it again, as if it had not been taken.
void leave_pending(int sig);

// The signal thread (process_signals.h) says so as it starts, so that what it runs itself, such as
// the callback of an event that had no thread of its own, can tell that it runs there.
void mark_signal_thread();

// Whether this thread is the signal thread.
bool on_signal_thread();

// Sends `sig` to the signal thread, once it runs. Whether it was sent.
bool send_to_signal_thread(int sig);

// Whether `sig` is pending for the process or for this thread.
bool pending(int sig);

// Sends `sig` to `thread`. Whether it was sent: a real-time signal that the process sends itself
// counts against its limit on pending signals, which may leave no room.
bool send_to_thread(pthread_t thread, int sig);

// Takes the default action of `sig` now, on this thread: sets SIG_DFL, unblocks `sig` for this
// thread, where the system delivers it if it is still pending, and raises it otherwise. For a
// signal whose default action ends the process: the process dies by `sig`, as a shell expects of
// it; only where `sig` was taken and a real-time `sig` finds no room to be raised anew (the
// portable form takes every signal) does it end with the status a shell reports for that death,
// 128+sig.
[[noreturn]] void die_by_default_action(int sig);

// The same for a stop signal, which has its default action all along, is blocked on this thread
// and was pending for the process or for this thread: unblocked on this thread, the system stops
// the process here until it is continued, if `sig` is still pending; not where a continue came
// since `sig` was sent, which discarded it, nor where the system stops no one for `sig` (a process
// group with no parent outside it in its session), which discards it as it delivers it. Then `sig`
// is blocked again.
void stop_if_pending(int sig);

}  // namespace rt::posix
