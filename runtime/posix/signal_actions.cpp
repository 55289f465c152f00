#include "signal_actions.h"

#include <unistd.h>

#include <csignal>

namespace rt::posix {

namespace {

// Sets `sig` to `action` with `flags` and every signal blocked while a handler runs; stores the
// action it had before in `previous` when that is not null. False when sigaction refuses.
bool set_action(int sig, void (*action)(int), int flags, struct sigaction* previous) {
  struct sigaction wanted {};
  wanted.sa_handler = action;
  wanted.sa_flags = flags;
  sigfillset(&wanted.sa_mask);
  return sigaction(sig, &wanted, previous) == 0;
}

// Sets SIG_DFL and unblocks `sig` on this thread (a thread of the runtime blocks every signal, and
// a handler has its own signal blocked), then raises it.
void raise_with_default_action(int sig, struct sigaction* previous) {
  set_action(sig, SIG_DFL, 0, previous);  // cannot fail, nor can the calls below: see the header
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
}

}  // namespace

bool install_handler(int sig, void (*handler)(int)) {
  return set_action(sig, handler, SA_RESTART, nullptr);
}

void ignore_signal(int sig) {
  set_action(sig, SIG_IGN, 0, nullptr);  // cannot fail: see the header
}

bool ignored_at_start(int sig) {
  struct sigaction current {};
  sigaction(sig, nullptr, &current);  // cannot fail: see the header
  return current.sa_handler == SIG_IGN;
}

void block_all_signals(sigset_t& previous) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);  // cannot fail: see the header
}

void set_signal_mask(const sigset_t& mask) {
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);  // cannot fail: see the header
}

void unblock_signals(const sigset_t& signals) {
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);  // cannot fail: see the header
}

void die_by_default_action(int sig) {
  raise_with_default_action(sig, nullptr);
  // Not reached for a signal whose default ends the process; the status a shell would report for
  // the death by it, should the process have outlived it all the same.
  _exit(128 + sig);
}

void stop_by_default_action(int sig) {
  struct sigaction callers {};
  raise_with_default_action(sig, &callers);
  sigaction(sig, &callers, nullptr);  // cannot fail: see the header
}

}  // namespace rt::posix
