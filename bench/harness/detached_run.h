// A program run without a controlling terminal, timed from its start to its end.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Finished {
  bool started = false;  // false when the program could not be started
  int status = 0;        // the wait status
  double seconds = 0;    // wall time from spawning to reaping
};

// Runs `argv` as the leader of a session of its own, so that it has no controlling terminal, with
// standard input and standard error on /dev/null and standard output on `stdout_fd`, and waits for
// its end. `report_fd`, when not negative, becomes its descriptor 3.
Finished run_detached(const std::vector<std::string>& argv, int stdout_fd, int report_fd = -1);

}  // namespace bench
