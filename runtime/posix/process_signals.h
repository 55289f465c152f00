// Which signals the runtime acts on, how, and on which thread, on POSIX.
//
// At start-up, on the main thread before main runs, take_process_signals blocks every asynchronous
// signal the runtime acts on, on this thread and so on every thread the process starts, and starts
// the signal thread, which takes them one at a time (sigwait) and acts on each in ordinary code:
// - the console's four (SIGINT, SIGQUIT, SIGHUP, SIGTERM), once the console callback is installed,
//   go to the events' receiver (console_events.cpp), which runs the callback on a thread of its
//   own;
// - those and every other signal whose default action ends the process (the timers', the user
//   signals, the real-time signals, ...) otherwise end it as the platform's own handling of an
//   unhandled console event does (end_by_signal): the terminal set back, then death by that
//   signal, never a core for SIGQUIT;
// - the stop signals (SIGTSTP, SIGTTIN, SIGTTOU) set the terminal back, stop the process by their
//   default action and switch the terminal in again once continued; SIGCONT switches it in again.
// A signal that the process started with ignored (nohup, a background job of a shell without job
// control) stays ignored and is not taken, SIGCONT aside: a continue is a continue. The faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT) are not blocked: a handler on the thread that
// faults sets the terminal back before the core is written, unless a sanitizer reports them.
// SIGPIPE and SIGXFSZ are ignored: a write that a reader gone or a file size limit refuses fails,
// as on a console, instead of ending the process. A signal mask that the parent left behind is
// overridden for these signals: the signal thread takes them however they were blocked at exec.
#pragma once

namespace rt::posix {

// At start-up: gives every signal its action and starts the signal thread. False when no thread
// can be had; then no signal is blocked, and each takes the action it has at exec.
bool take_process_signals();

// Whether the process started with `sig` ignored, so that the runtime leaves it so.
bool ignored_at_start(int sig);

// From now on the console's four signals go to `receive`, on the signal thread.
void send_console_events_to(void (*receive)(int sig));

}  // namespace rt::posix
