// The controlling terminal as one object: its descriptors, the mode the job was given there, and
// the state of terminal_state.h, which only `apply` changes. terminal.cpp (the waits, the reads,
// the ends) and job_control.cpp (the stops and continues) are its two users.
//
// Threads and the lock. Every step takes `lock`: a wait's switch (main, or an event's thread whose
// handler waits), a whole stop and a continue (the signal thread), an end (the thread that ends the
// process). So a stop that comes while a wait switches finds the switch done or not begun, never
// half done; no switch comes between a stop's giving back and the process stopped; and the end's
// giving back is the last, since every step after it finds `ending`. A wait's blocking read takes
// no lock: stops, continues and ends set the mode while it reads.
//
// The handler of a fault is the one exception: it may have interrupted a holder of the lock, so it
// takes none. It reads `held_now`, which a step stores after the given mode is read and before it
// sets a mode of the runtime's, and gives the terminal back where that says it holds one.
#pragma once

#include <termios.h>

#include <atomic>
#include <mutex>

#include "terminal_state.h"

namespace rt::posix {

class ControllingTerminal {
 public:
  std::mutex lock;

  // Under the lock: the step of `event`, carried out.
  void apply(TerminalEvent event);

  // Under the lock: looks which group has the terminal and applies what it finds, `in_front` or
  // `behind`. The terminal's foreground group, or -1 where there is none to tell.
  int look(TerminalEvent in_front = TerminalEvent::seen_in_front,
           TerminalEvent behind = TerminalEvent::seen_behind);

  // Under the lock.
  const TerminalState& state() const { return state_; }
  void opened(int fd, int at_once, bool in_front);

  // Without the lock, for a read, a write and a fault: the descriptors (-1 before the first wait
  // and once closed), and whether the group had the terminal at the last look.
  int fd() const { return fd_.load(); }
  int at_once() const { return at_once_.load(); }
  bool foreground() const { return foreground_.load(); }
  void closed() { fd_.store(-1); }

  // In the handler of a fault: gives the terminal back, with async-signal-safe calls only.
  void give_back_in_fault() const;

 private:
  bool carry_out(const TerminalStep& to);

  TerminalState state_;
  termios given_{};  // read once, by the first switch; written only while held_now is `given`
  std::atomic<int> fd_{-1};
  // The same terminal opened a second time, without blocking, for the rest of a key: a read that
  // finds it there takes it at once, and only one that finds nothing waits for the deadline. -1
  // where no descriptor was left for it: then a poll comes before each of those reads.
  std::atomic<int> at_once_{-1};
  std::atomic<Held> held_now_{Held::given};
  std::atomic<bool> foreground_{false};
};

// The process's one.
ControllingTerminal& controlling_terminal();

// The process's own group, which it never leaves: the runtime changes no group, and a parent may
// move a child into another only until the child's exec.
int own_process_group();

// Whether the process's group is the foreground group of the terminal `fd`.
bool in_foreground(int fd);

// Whether a read or write of `fd` was refused because the process is in the background, where
// every thread blocks SIGTTIN: the terminal is there, but not this process's now.
bool refused_in_background(int fd);

}  // namespace rt::posix
