// The actions the runtime gives signals on POSIX, in one place: catching a signal, ignoring one,
// asking whether the process started with one ignored, blocking and unblocking signals on a
// thread, and taking a signal's default action now. Which signal gets which action is decided in
// process_signals.cpp.
//
// One rule for failures. sigaction, sigemptyset, sigfillset, sigaddset, pthread_sigmask and raise
// fail only for a signal number that is not valid (or is SIGKILL or SIGSTOP, whose action cannot
// be changed), an unknown `how` or an address that is not valid. The runtime passes only signals
// it names and addresses of its own, so none of these calls fails, and only install_handler yields
// a result: the console events take a refusal there as the platform refusing their callback, and
// check it.
//
// Every function here is async-signal-safe, so that a signal handler may use it.
#pragma once

#include <signal.h>

namespace rt::posix {

// Catches `sig` with `handler`. A system call that the handler interrupts goes on afterwards
// (SA_RESTART); every other signal is blocked while the handler runs, so that the runtime's
// handlers never interrupt one another. False when the system refuses.
bool install_handler(int sig, void (*handler)(int));

// Ignores `sig` from now on.
void ignore_signal(int sig);

// Whether `sig` is ignored. Asked before the runtime gives `sig` an action of its own, this tells
// whether the process started with it ignored (nohup, a background job of a shell without job
// control): the runtime leaves such a signal ignored.
bool ignored_at_start(int sig);

// Blocks every signal on this thread; the mask the thread had goes to `previous`.
void block_all_signals(sigset_t& previous);

// Sets this thread's signal mask to `mask`.
void set_signal_mask(const sigset_t& mask);

// Unblocks the signals of `signals` on this thread.
void unblock_signals(const sigset_t& signals);

// Takes the default action of `sig` now, on this thread: sets SIG_DFL, unblocks `sig` for this
// thread and raises it. For a signal whose default action ends the process: the process dies by
// `sig`, as a shell expects of it.
[[noreturn]] void die_by_default_action(int sig);

// The same for a signal whose default action stops the process, from that signal's own handler:
// the process stops here until it is continued (or goes on at once where the system stops no one
// for `sig`); then the action that `sig` had before, the caller's, is put back.
void stop_by_default_action(int sig);

}  // namespace rt::posix
