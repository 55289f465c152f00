#include "process_signals.h"

#include <atomic>
#include <csignal>
#include <thread>

#include "../test_seam.h"
#include "descriptors.h"
#include "job_control.h"
#include "process_end.h"
#include "sanitizers.h"
#include "signal_actions.h"
#include "terminal.h"

namespace rt::posix {

namespace {

// The signals whose default action ends the process, sent from outside or by the system: the
// console's four, the timers', the user signals, and those of each system that has them. (The
// real-time signals, whose numbers are known only when the program runs, are added there.)
constexpr int kEndingSignals[] = {
    SIGINT,    SIGQUIT, SIGHUP, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGSYS,
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#if defined(SIGIO) && (!defined(SIGPOLL) || SIGIO != SIGPOLL)
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// The signals of a fault of the program itself, which end it with a core by default: the
// terminal is given back before the core is written. (kill can send them too.) A sanitizer reports
// these itself; SIGSYS, which none of them handles, is among the signals above.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

// The signals whose default action stops the process.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Ignored, so that a write they would punish fails instead.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// Written at start-up, before the signal thread starts; read only afterwards.
sigset_t taken;            // the signals the signal thread takes
sigset_t taken_at_once;    // those of them that it takes as they come: SIGCONT, the console's four
sigset_t left_pending;     // the others, which it leaves pending until it acts on them
sigset_t ignored_at_exec;  // those of them, and of the faults, that the process started ignored

// The receiver of the console's events, once the callback is installed.
std::atomic<void (*)(int)> console_receiver{nullptr};

bool is_console_signal(int sig) {
  return sig == SIGINT || sig == SIGQUIT || sig == SIGHUP || sig == SIGTERM;
}

bool is_stop_signal(int sig) {
  return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

void on_fault(int sig, siginfo_t* info, void*) {
  // A code of 0 or below is a signal sent by a process (kill, sigqueue, tgkill), not a fault.
  end_by_fault_in_handler(sig, info != nullptr && info->si_code <= 0);
}

// Takes `sig` unless the process started with it ignored.
void take_unless_ignored(int sig) {
  if (ignored_now(sig)) {
    sigaddset(&ignored_at_exec, sig);
  } else {
    sigaddset(&taken, sig);
  }
}

// The next signal to act on. Where the signals are watched through `watch`, SIGCONT and the
// console's signals are taken, one at a time, and every other is left pending for the system to
// carry out: a stop signal, so that a continue that comes at any moment after it discards it, and
// a signal that ends the process, which its default action then delivers as it was sent, without
// a new one that a full queue of pending signals could refuse. Without a watch (-1, or once it
// fails), sigwait takes every signal, and a stop signal is made pending again at once: a continue
// in that instant is lost.
int next_signal(int& watch) {
  while (watch >= 0) {
    if (!wait_until_pending(watch)) break;
    test_seam::reach(test_seam::Point::signals_pending);
    if (const int sig = take_pending(taken_at_once)) return sig;
    if (const int sig = first_pending(left_pending)) return sig;
    // Taken away by a signal that came meanwhile, a continue that discarded a stop: it is
    // pending in its turn, or nothing is and the poll sleeps.
  }
  watch = -1;
  const int sig = wait_for_signal(taken);
  if (is_stop_signal(sig)) leave_pending(sig);
  return sig;
}

// What the signal thread does with each signal it takes, for the whole life of the process,
// watching them through `watch` where there is one.
[[noreturn]] void take_signals(int watch) {
  mark_signal_thread();
  for (;;) {
    const int sig = next_signal(watch);
    // An end by a signal on another thread hands its death to this thread (process_end.h).
    if (sig == signal_ending_the_process()) die_by_default_action(sig);
    if (sig == SIGCONT) {
      terminal_continued();
      test_seam::reach(test_seam::Point::continue_done);
    } else if (is_stop_signal(sig)) {
      test_seam::reach(test_seam::Point::stop_begins);
      terminal_stop(sig);
    } else if (const auto receive = console_receiver.load(); receive && is_console_signal(sig)) {
      receive(sig);
    } else {
      end_by_signal_unless_ending(sig);
      // Another end has begun, which this signal gives way to: it is done with.
      if (sigismember(&left_pending, sig) == 1 && pending(sig)) discard_pending(sig);
    }
  }
}

}  // namespace

bool take_process_signals() {
  sigemptyset(&taken);
  sigemptyset(&ignored_at_exec);
  for (const int sig : kEndingSignals) take_unless_ignored(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take_unless_ignored(sig);
#endif
  for (const int sig : kStopSignals) take_unless_ignored(sig);
  left_pending = taken;
  sigemptyset(&taken_at_once);
  for (const int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
    if (sigismember(&taken, sig) != 1) continue;
    sigaddset(&taken_at_once, sig);
    sigdelset(&left_pending, sig);
  }
  // A continue is a continue, however the process started: the system continues the process
  // whatever SIGCONT's action, and a blocked SIGCONT waits for the signal thread all the same.
  sigaddset(&taken, SIGCONT);
  sigaddset(&taken_at_once, SIGCONT);
  // Under a sanitizer the faults are the sanitizer's to report: its own handlers keep them.
  if (!RT_POSIX_SANITIZED) {
    for (const int sig : kFaultSignals) {
      if (catch_fault(sig, on_fault)) sigaddset(&ignored_at_exec, sig);
    }
  }
  for (const int sig : kIgnoredSignals) ignore_signal(sig);
  // A fault sent from outside reaches its handler, whatever mask the parent left behind.
  sigset_t faults;
  sigemptyset(&faults);
  for (const int sig : kFaultSignals) sigaddset(&faults, sig);
  unblock_signals(faults);
  // Blocked before the thread starts, which takes this mask with it: a signal that comes in
  // between waits for it. A signal taken is blocked whatever mask the parent left behind, and
  // taken all the same.
  block_signals(taken);
  int watch = watch_signals(taken);
  try {
    std::thread(take_signals, watch).detach();
  } catch (...) {
    // Without the thread each signal it would take has the action it had at exec, unblocked;
    // the faults' handler and the ignored signals stay.
    unblock_signals(taken);
    sigemptyset(&taken);
    close_descriptor(watch);
    return false;
  }
  return true;
}

bool ignored_at_start(int sig) {
  return sigismember(&ignored_at_exec, sig) == 1;
}

void send_console_events_to(void (*receive)(int sig)) {
  console_receiver.store(receive);
}

}  // namespace rt::posix
