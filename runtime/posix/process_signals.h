// Which signals the runtime acts on, how, and on which thread, on POSIX.
//
// The backend's threads and locks, in short:
//   main           the program: its key waits (switch, read, switch between waits), the quick
//                  exit of raise, the ordinary exit.
//   signal thread  one, from start-up: takes every asynchronous signal the runtime acts on and
//                  acts in ordinary code: a stop or a continue at the terminal, an end by a
//                  signal, a console event handed to a thread of its own (or its callback, where
//                  no thread can be had for it).
//   event threads  one per console event: the callback, the handler it calls (whose key wait is
//                  a wait like main's), the end by the event's signal when it is not handled.
//   any thread     the fault handler, the only signal handler.
// Locks: the terminal's (controlling_terminal.h) guards its state and mode and is held by a wait's
// switch, by a whole stop, by a continue and by an end's giving back, never during a read; the key
// wait's lock (the portable core) lets one wait at a time have the console; the lock of the events
// on their way (events_on_their_way.cpp) counts the events caught and settled, for the ordinary
// exit and a stop asked for in the background to wait on;
// the end of the process is claimed once, by an atomic flag, and the first claim wins
// (process_end.h). The orderings: the signals are blocked before the signal thread starts, so
// that every thread blocks them; a stop gives the terminal back before the process stops, and a
// continue that comes after the stop signal, until the system stops the process, ends the stop; an
// end gives the terminal back and no switch or continue comes after; an event is counted before its
// thread starts, and the ordinary exit waits for the events counted before it, then claims the end.
// scripts/mutants.sh takes each of these away in turn and shows a test that fails without it.
//
// Why this shape: no code but the faults' runs in a signal handler, so the terminal needs one
// ordinary lock and no handshake between handlers and switches, and a key costs the system calls
// of its work (the wait's mode set, the read, the mode between waits set; the given mode is read
// once, by the first wait), with a poll only while the rest of an escape sequence is awaited.
// What it cannot do: a signal sent with tgkill to one thread of the program stays pending there,
// since every thread blocks it (kill, the terminal and the system's timers signal the process),
// and never wakes the signal thread, whose watch sees only what is
// pending for itself or for the process; and, since every thread blocks SIGTTIN and SIGTTOU,
// the system stops no reader or writer in the background: the runtime does so itself
// (job_control.h), so a read or a write with TOSTOP there stops the job as the system would.
//
// How a stop is made, so that no continue is lost. The system keeps the latest of a stop signal
// and SIGCONT: sending either discards the other where it is pending. So the signal thread never
// takes a stop signal before the stop: it watches the signals it takes with poll on a signalfd
// (system_features.h), which wakes while one of them is pending and takes none, looks which are,
// takes SIGCONT and the console's signals with sigtimedwait and acts on them, and leaves a stop
// signal pending, as it leaves every other signal that ends the process; the stop, having given
// the terminal back, unblocks that signal on the signal thread alone, where its action
// is the default, and the system stops the process if the signal is still there. A continue that
// came at any moment since the stop signal was sent has discarded it, and nothing stops. A stop
// signal of a process group that the system stops for no one is discarded as it is delivered.
// SIGCONT and a stop signal are never pending at once. A stop that a read or write in the
// background asked for (job_control.h) and whose signal a continue discarded before the signal
// thread saw it ends with that continue. Where there is no signalfd (the portable form), or no
// descriptor was left for it at start-up, the thread takes every signal with sigwait and makes a
// stop signal pending again on itself at once with raise, which discards a SIGCONT that came in
// the instant between: that instant's continue is lost there.
//
// At start-up, on the main thread before main runs, take_process_signals blocks every asynchronous
// signal the runtime acts on, on this thread and so on every thread the process starts, and starts
// the signal thread, which takes them one at a time and acts on each in ordinary code:
// - the console's four (SIGINT, SIGQUIT, SIGHUP, SIGTERM), once the console callback is installed,
//   go to the events' receiver (console_events.cpp), which runs the callback on a thread of its
//   own;
// - those and every other signal whose default action ends the process (the timers', the user
//   signals, the real-time signals, ...) otherwise end it as the platform's own handling of an
//   unhandled console event does (end_by_signal): the terminal given back, then death by that
//   signal, never a core for SIGQUIT;
// - the stop signals (SIGTSTP, SIGTTIN, SIGTTOU) give the terminal back, stop the process by their
//   default action and switch the terminal in again once continued; SIGCONT switches it in again.
// A signal that the process started with ignored (nohup, a background job of a shell without job
// control) stays ignored and is not taken, SIGCONT aside: a continue is a continue. The faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT) are not blocked: a handler on the thread that
// faults gives the terminal back before the core is written, unless a sanitizer reports them.
// SIGPIPE and SIGXFSZ are ignored: a write that a reader gone or a file size limit refuses fails,
// as on a console, instead of ending the process. A signal mask that the parent left behind is
// overridden for these signals: the signal thread takes them however they were blocked at exec.
#pragma once

namespace rt::posix {

// At start-up: gives every signal its action and starts the signal thread. False when no thread
// can be had; then the signals it would take are unblocked again, each with the action it had at
// exec, while the faults keep their handler and SIGPIPE and SIGXFSZ stay ignored.
bool take_process_signals();

// Whether the process started with `sig` ignored, so that the runtime leaves it so.
bool ignored_at_start(int sig);

// From now on the console's four signals go to `receive`, on the signal thread.
void send_console_events_to(void (*receive)(int sig));

}  // namespace rt::posix
