#include "process_signals.h"

#include <cerrno>
#include <csignal>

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
// terminal is set back before the core is written. (kill can send them too.) A sanitizer reports
// these itself; SIGSYS, which none of them handles, is among the signals above.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

// The signals whose default action stops the process.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Ignored, so that a write they would punish fails instead.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

extern "C" void on_ending_signal(int sig) {
  const int saved_errno = errno;
  end_by_signal_in_handler(sig);  // returns when the process has begun to end another way
  errno = saved_errno;
}

// The signals the runtime acts on, collected as it gives each its action, to be unblocked at the
// end. sigaddset cannot fail for these numbers, nor can installing the runtime's own handlers
// (signal_actions.h).
class Actions {
 public:
  Actions() { sigemptyset(&taken_); }

  // Catches `sig` with `handler`, unless the process started with it ignored.
  void catch_unless_ignored(int sig, void (*handler)(int)) {
    if (!ignored_at_start(sig)) install_handler(sig, handler);
    sigaddset(&taken_, sig);
  }
  void always_catch(int sig, void (*handler)(int)) {
    install_handler(sig, handler);
    sigaddset(&taken_, sig);
  }
  void ignore(int sig) {
    ignore_signal(sig);
    sigaddset(&taken_, sig);
  }

  // Handlers first, then this: a signal left pending under the inherited mask reaches its handler.
  void unblock() const { unblock_signals(taken_); }

 private:
  sigset_t taken_;
};

}  // namespace

void take_process_signals() {
  Actions actions;
  for (const int sig : kEndingSignals) actions.catch_unless_ignored(sig, on_ending_signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    actions.catch_unless_ignored(sig, on_ending_signal);
  }
#endif
  // Under a sanitizer the faults are the sanitizer's to report: its own handlers keep them.
  if (!RT_POSIX_SANITIZED) {
    for (const int sig : kFaultSignals) actions.catch_unless_ignored(sig, on_ending_signal);
  }
  for (const int sig : kStopSignals) actions.catch_unless_ignored(sig, terminal_on_stop);
  // A continue is a continue, however the process started.
  actions.always_catch(SIGCONT, terminal_on_continue);
  for (const int sig : kIgnoredSignals) actions.ignore(sig);
  actions.unblock();
}

}  // namespace rt::posix
