#include "process_end.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "../test_seam.h"
#include "signal_actions.h"
#include "system_features.h"
#include "terminal.h"

#if RT_POSIX_PR_SET_DUMPABLE
#include <sys/prctl.h>
#endif

namespace rt::posix {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the fault handler claims the end");

// The console's status for an invalid parameter; a POSIX parent sees its low byte, 13.
constexpr int kStatusInvalidParameter = static_cast<int>(0xC000000DU);

// Set by the first end to begin, never cleared.
std::atomic<bool> end_claimed{false};

// The signal the process is dying by, once an end by a signal has claimed the end; 0 before.
std::atomic<int> dying_by{0};

bool claim_end() {
  return !end_claimed.exchange(true);
}

// An end that came second, on a thread: the end that came first ends the process; this thread
// waits for that without using the processor.
[[noreturn]] void give_way() {
  for (;;) pause();
}

// The end by `sig`, once claimed.
[[noreturn]] void die_by(int sig) {
  dying_by.store(sig);
  test_seam::reach(test_seam::Point::end_by_signal);
  terminal_end();
  if (sig == SIGQUIT) {
    // A console break leaves no core dump behind: neither a file nor, where the system can hand
    // one to a program, that (system_features.h). Neither call can fail: lowering a limit is
    // always allowed, and 0 is a valid setting of the dumpable flag.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#if RT_POSIX_PR_SET_DUMPABLE
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  }
  // On another thread than the signal thread, the signal thread takes the death from it. That is
  // the same death by `sig` where the system kills the process at once; where the default action
  // reaches the process as `sig` sent to it instead (as under qemu-user, which carries out a
  // default action so), the signal thread, waiting for `sig`, would otherwise take it for a new
  // one.
  if (!on_signal_thread() && send_to_signal_thread(sig)) give_way();
  die_by_default_action(sig);
}

}  // namespace

void end_by_signal(int sig) {
  if (!claim_end()) give_way();
  die_by(sig);
}

void end_by_signal_unless_ending(int sig) {
  if (claim_end()) die_by(sig);
}

void end_by_fault_in_handler(int sig, bool sent) {
  if (!claim_end() && sent) return;
  terminal_end_in_fault();
  die_by_default_action(sig);
}

void end_now(int status) {
  if (!claim_end()) give_way();
  test_seam::reach(test_seam::Point::quick_exit_begins);
  terminal_end();
  test_seam::reach(test_seam::Point::quick_exit);
  _exit(status);
}

void end_invalid_parameter(const char* report) {
  if (!claim_end()) give_way();
  terminal_end();
  std::size_t left = std::strlen(report);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, report, left);
    if (written <= 0) break;
    report += written;
    left -= static_cast<std::size_t>(written);
  }
  _exit(kStatusInvalidParameter);
}

void begin_ordinary_exit() {
  if (!claim_end()) give_way();
}

bool end_has_begun() {
  return end_claimed.load();
}

int signal_ending_the_process() {
  return dying_by.load();
}

}  // namespace rt::posix
