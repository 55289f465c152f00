#include "signal_actions.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "system_features.h"

#if RT_POSIX_SIGNALFD
#include <poll.h>
#include <sys/signalfd.h>

#include <ctime>

#include "descriptors.h"
#endif

namespace rt::posix {

namespace {

// The signal thread, once it runs, and whether it does: written once, before `signal_thread_known`.
pthread_t signal_thread{};
std::atomic<bool> signal_thread_known{false};

// Gives `sig` its default action.
void take_default_action(int sig) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(sig, &fallback, nullptr);  // cannot fail: see the header
}

sigset_t only(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  return set;
}

}  // namespace

bool send_to_thread(pthread_t thread, int sig) {
  return pthread_kill(thread, sig) == 0;
}

bool ignored_now(int sig) {
  struct sigaction current {};
  sigaction(sig, nullptr, &current);  // cannot fail: see the header
  return current.sa_handler == SIG_IGN;
}

void ignore_signal(int sig) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigaction(sig, &ignored, nullptr);  // cannot fail: see the header
}

bool catch_fault(int sig, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction wanted {};
  wanted.sa_sigaction = handler;
  wanted.sa_flags = SA_SIGINFO;
  sigfillset(&wanted.sa_mask);
  struct sigaction previous {};
  sigaction(sig, &wanted, &previous);  // cannot fail: see the header
  if (previous.sa_handler != SIG_IGN) return false;
  sigaction(sig, &previous, nullptr);
  return true;
}

void block_signals(const sigset_t& signals) {
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // cannot fail: see the header
}

void unblock_signals(const sigset_t& signals) {
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);  // cannot fail: see the header
}

int wait_for_signal(const sigset_t& signals) {
  int sig = 0;
  while (sigwait(&signals, &sig) != 0) {
  }
  return sig;
}

#if RT_POSIX_SIGNALFD

int watch_signals(const sigset_t& signals) {
  return move_above_stdio(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
}

bool wait_until_pending(int watch) {
  // Never read: poll finds the descriptor readable while a signal is pending and leaves it so.
  pollfd entry{watch, POLLIN, 0};
  for (;;) {
    const int ready = poll(&entry, 1, -1);
    if (ready == 1) return (entry.revents & POLLIN) != 0;
    // A poll the system refuses (no memory for it) would be refused again at once: the caller
    // waits another way rather than try again without sleeping.
    if (ready < 0 && errno != EINTR) return false;
  }
}

int take_pending(const sigset_t& signals) {
  const timespec now{0, 0};
  for (;;) {
    const int sig = sigtimedwait(&signals, nullptr, &now);
    if (sig > 0) return sig;
    if (errno != EINTR) return 0;
  }
}

void discard_pending(int sig) {
  take_pending(only(sig));
}

#else

// Without a watch (macOS has neither signalfd nor sigtimedwait) nothing watches or takes without
// waiting.
int watch_signals(const sigset_t&) {
  return -1;
}

bool wait_until_pending(int) {
  return false;
}

int take_pending(const sigset_t&) {
  return 0;
}

// A pending signal whose action is set to SIG_IGN is discarded: the stop signal's default comes
// back at once.
void discard_pending(int sig) {
  ignore_signal(sig);
  take_default_action(sig);
}

#endif

void leave_pending(int sig) {
  ::raise(sig);  // pending on this thread, which blocks it
}

void mark_signal_thread() {
  signal_thread = pthread_self();
  signal_thread_known.store(true);
}

bool on_signal_thread() {
  return signal_thread_known.load() && pthread_equal(pthread_self(), signal_thread);
}

bool send_to_signal_thread(int sig) {
  return signal_thread_known.load() && send_to_thread(signal_thread, sig);
}

int first_pending(const sigset_t& signals) {
  sigset_t set;
  sigpending(&set);  // cannot fail: see the header
#ifdef SIGRTMAX
  const int last = SIGRTMAX;
#else
  const int last = 64;
#endif
  for (int sig = 1; sig <= last; ++sig) {
    if (sigismember(&signals, sig) == 1 && sigismember(&set, sig) == 1) return sig;
  }
  return 0;
}

bool pending(int sig) {
  sigset_t set;
  sigpending(&set);  // cannot fail: see the header
  return sigismember(&set, sig) == 1;
}

void die_by_default_action(int sig) {
  take_default_action(sig);  // cannot fail, nor can the calls below: see the header
  unblock_signals(only(sig));
  send_to_thread(pthread_self(), sig);
  // Not reached for a signal whose default ends the process, unless the queue of pending signals
  // had no room for it; the status a shell would report for the death by it.
  _exit(128 + sig);
}

void stop_if_pending(int sig) {
  const sigset_t set = only(sig);
  unblock_signals(set);  // the system acts on `sig`, if it is still pending, before this returns
  block_signals(set);
}

}  // namespace rt::posix
