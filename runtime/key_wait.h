// The unechoed single-key wait on the console itself: one code per call, the second code of a
// two-code key kept for the next call.
#pragma once

#include <atomic>

#include "fifo_lock.h"
#include "platform.h"

namespace rt {

class KeyWait {
 public:
  explicit KeyWait(ConsoleInput& console) : console_(console) {}

  // Yields a code from 0 to 255, or -1 when the console cannot be opened or read. Holds the console
  // lock for the whole call, the blocking read included, so two waits never share a key; waits on
  // several threads take their turns in the order they began.
  int wait();

  // Opens the console, as the first wait does, and tells whether it is open: false when a wait
  // would yield -1 at once. Holds the console lock as a wait does.
  bool open();

  // Whether a second code is pending for the next wait. Asked under the console lock, so it waits
  // for a wait under way on another thread and answers for the state that wait leaves.
  bool code_pending();

  // At the ordinary exit: closes the console if it was opened. Takes no lock, since a handler on
  // another thread may hold the console lock in a wait that never ends.
  void close();

 private:
  // Where the console stands: not opened before the first wait, open, failed for good when it
  // could not be opened, closed at the ordinary exit.
  enum class ConsoleState { not_opened, open, failed, closed };

  int wait_in_turn();      // the wait itself, under the console lock
  bool console_is_open();  // opens it on first need; under the console lock
  int read_code();

  ConsoleInput& console_;
  FifoLock lock_;
  int pending_ = -1;  // the second code of the last two-code key, -1 when none
  std::atomic<ConsoleState> console_state_{ConsoleState::not_opened};
};

}  // namespace rt
