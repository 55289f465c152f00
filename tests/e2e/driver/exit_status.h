// How a child process ended, as a parent sees it.
#pragma once

#include <ostream>

namespace e2e {

struct ExitStatus {
  bool signaled = false;  // killed by a signal rather than exited
  int value = 0;          // the exit status, or the signal's number
  bool core = false;      // the signal left a core dump

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

inline ExitStatus exited(int status) {
  return {false, status, false};
}
inline ExitStatus killed_by(int sig) {
  return {true, sig, false};
}

ExitStatus from_wait_status(int status);

void PrintTo(const ExitStatus& status, std::ostream* out);

}  // namespace e2e
