#include "signal_actions.h"

#include <unistd.h>

#include <csignal>

namespace rt::posix {

namespace {

sigset_t only(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  return set;
}

}  // namespace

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

bool pending(int sig) {
  sigset_t set;
  sigpending(&set);  // cannot fail: see the header
  return sigismember(&set, sig) == 1;
}

void die_by_default_action(int sig) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(sig, &fallback, nullptr);  // cannot fail, nor can the calls below: see the header
  unblock_signals(only(sig));
  ::raise(sig);
  // Not reached for a signal whose default ends the process; the status a shell would report for
  // the death by it, should the process have outlived it all the same.
  _exit(128 + sig);
}

void stop_by_default_action(int sig) {
  const sigset_t set = only(sig);
  ::raise(sig);  // pending on this thread until it is unblocked
  unblock_signals(set);
  block_signals(set);
}

}  // namespace rt::posix
