// Which action each signal of the process has on POSIX, set once at start-up, before main.
#pragma once

namespace rt::posix {

// At start-up, on the main thread before main runs. A signal that the process started with
// ignored stays ignored (nohup, a background job of a shell without job control). Of the others:
// - every signal whose default action ends the process ends it as the platform's own handling of
//   an unhandled console event does (end_by_signal): the terminal set back, then death by that
//   signal, never a core for SIGQUIT; the first registration turns SIGINT, SIGQUIT, SIGHUP and
//   SIGTERM into console events instead;
// - the stop signals (SIGTSTP, SIGTTIN, SIGTTOU) set the terminal back before the process stops,
//   and SIGCONT switches it again for a wait under way;
// - SIGPIPE and SIGXFSZ are ignored: a write that a reader gone or a file size limit refuses
//   fails, as on a console, instead of ending the process.
// Then every one of these signals is unblocked on this thread, and so on every thread it starts:
// a signal mask that the parent left behind (as some process managers do) is taken for the
// accident it almost always is, where an ignored signal is a choice.
void take_process_signals();

}  // namespace rt::posix
