#include "job_control.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "../test_seam.h"
#include "controlling_terminal.h"
#include "events_on_their_way.h"
#include "signal_actions.h"

namespace rt::posix {

namespace {

// The stops that a read or write in the background asks for, under the terminal's lock.
struct StopsAskedFor {
  std::uint64_t count = 0;  // the stops the signal thread has carried out
  StopOutcome last = StopOutcome::not_stopped;
  int asked = 0;  // the signal that a read or write in the background sent, until taken
};
constinit StopsAskedFor asked_for;

// A stop has been made, or not, since `count` was read. Made in storage of its own when first
// used, so that a stop never allocates (the signal thread has no way to report a failure), and
// never destroyed, as a thread may wait for it while the process ends.
std::condition_variable& stop_made() {
  alignas(std::condition_variable) static unsigned char storage[sizeof(std::condition_variable)];
  static std::condition_variable* const made = new (storage) std::condition_variable;
  return *made;
}

// Under the lock: a stop came out as `outcome`; the read or write that waits for it goes on.
void answer(StopOutcome outcome) {
  ++asked_for.count;
  asked_for.last = outcome;
  stop_made().notify_all();
}

bool stop_signal_pending() {
  return pending(SIGTSTP) || pending(SIGTTIN) || pending(SIGTTOU);
}

// Whether the process's parent keeps its group from being orphaned, being in another group of the
// same session: then the system stops the group for a stop signal, and a stop that seems not to
// have been made was overtaken by a continue that is gone (as where a sanitizer's runtime takes
// one). Where it does not, another member of the group may; the stop tells.
bool parent_keeps_the_group() {
  const pid_t parent = getppid();
  const pid_t group = getpgid(parent);
  return group >= 0 && group != own_process_group() && getsid(parent) == getsid(0);
}

// Under the lock, after a stop or for a continue: looks again which group has the terminal, and
// switches the runtime's mode in again there, or gives the terminal back elsewhere.
void look_again(ControllingTerminal& terminal) {
  terminal.look(TerminalEvent::continued_in_front, TerminalEvent::continued_behind);
}

// Under the lock, on the signal thread, for the stop signal `sig`, pending: the whole of a stop.
// `may_defer`: whether a stop that a read or write asked for may wait for events on their way,
// which the signal thread hands out and so must not wait for when it reads or writes itself.
void make_stop(ControllingTerminal& terminal, int sig, bool may_defer) {
  terminal.apply(TerminalEvent::stop);
  test_seam::reach(test_seam::Point::stop_sets_back);
  const bool asked = asked_for.asked == sig;
  asked_for.asked = 0;
  const int fd = terminal.fd();
  const bool in_front = asked && fd >= 0 && in_foreground(fd);
  const StopPlan plan = plan_stop(asked, in_front, terminal.state().ending, may_defer,
                                  asked && may_defer && events_unsettled());
  if (plan == StopPlan::make) {
    test_seam::reach(test_seam::Point::stop_is_made);
    // The system makes the stop, unless a continue that came since the stop signal has discarded
    // it, as the system ends a stop that a continue overtakes.
    stop_if_pending(sig);
  } else {
    discard_pending(sig);
  }
  const StopOutcome outcome =
      outcome_of(plan, pending(SIGCONT) || stop_signal_pending() || parent_keeps_the_group());
  look_again(terminal);
  answer(outcome);
}

// A read or a write in the background: the process group is stopped by `sig`, SIGTTIN or
// SIGTTOU, as the system stops a reader or writer in the background that has not blocked it, and
// the read or write is tried again once continued. Under `guard`. The signal thread makes the
// stop; when it reads or writes itself (the callback of an event that had no thread of its own
// runs there), it makes it here instead of waiting for itself.
StopOutcome stop_in_background(std::unique_lock<std::mutex>& guard, int sig) {
  ControllingTerminal& terminal = controlling_terminal();
  const std::uint64_t before = asked_for.count;
  asked_for.asked = sig;
  kill(0, sig);
  test_seam::reach(test_seam::Point::stop_asked_for);
  if (on_signal_thread()) {
    make_stop(terminal, sig, false);
  } else {
    stop_made().wait(guard, [&] { return asked_for.count != before; });
  }
  return asked_for.last;
}

// A read or write in the background that has met a stop: whether it is tried again, after the
// events on their way have settled where the stop waits for them.
bool try_again_after(StopOutcome outcome, std::unique_lock<std::mutex>& guard) {
  if (outcome == StopOutcome::deferred) {
    guard.unlock();
    await_events_caught_before();
  }
  return outcome != StopOutcome::not_stopped;
}

// How long a wait in the background that cannot stop (SIGTTIN ignored at start) waits before it
// looks again whether the process has come to the foreground, where no signal tells it.
constexpr auto kLookForForeground = std::chrono::milliseconds(100);

}  // namespace

void terminal_stop(int sig) {
  ControllingTerminal& terminal = controlling_terminal();
  std::lock_guard guard(terminal.lock);
  make_stop(terminal, sig, true);
}

void terminal_continued() {
  ControllingTerminal& terminal = controlling_terminal();
  std::lock_guard guard(terminal.lock);
  look_again(terminal);
  // A stop that a read or write in the background asked for, and that the signal thread has not
  // made, ends as a stop that a continue ends, and the read or write is tried again: a continue
  // that came before the signal thread saw the stop signal has discarded it. The stop signal,
  // where it is still pending, is still the one asked for.
  if (asked_for.asked != 0) answer(StopOutcome::stopped);
}

bool wait_for_foreground(bool may_stop) {
  ControllingTerminal& terminal = controlling_terminal();
  for (;;) {
    {
      std::unique_lock guard(terminal.lock);
      // Whether a continue brings the process to the foreground or the shell alone (bash's and
      // zsh's fg of a job that runs), the look switches the wait's mode in there.
      const int group = terminal.look();
      // A terminal that is no longer there is not the shell's either: the read tells what it is.
      if (group < 0 || group == own_process_group()) return true;
      if (may_stop) {
        if (!try_again_after(stop_in_background(guard, SIGTTIN), guard)) return false;
        continue;
      }
    }
    std::this_thread::sleep_for(kLookForForeground);
  }
}

bool terminal_write_may_go_on(int fd) {
  ControllingTerminal& terminal = controlling_terminal();
  // Once the terminal is open, whether the process is in its foreground is known, looked at again
  // after every stop and continue, the ways a job in front is sent to the background: a job in
  // front writes without asking. (Another terminal than this one stops no writer anyway.)
  if (terminal.fd() >= 0 && terminal.foreground()) return true;
  for (;;) {
    if (!refused_in_background(fd)) return true;
    termios mode{};
    if (tcgetattr(fd, &mode) != 0 || (mode.c_lflag & TOSTOP) == 0) return true;
    // Once continued the write goes on, wherever the process is then: the writer holds the output,
    // which the handler of an event run on the signal thread may be waiting for, so it asks for no
    // second stop; only a stop put off for an event on its way is asked for again.
    std::unique_lock guard(terminal.lock);
    const StopOutcome outcome = stop_in_background(guard, SIGTTOU);
    if (outcome != StopOutcome::deferred) return outcome == StopOutcome::stopped;
    try_again_after(outcome, guard);
  }
}

}  // namespace rt::posix
