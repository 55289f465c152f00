// Bursts of stops and continues from outside, as a person at another terminal or a script sends
// them: `kill -TSTP` and `kill -CONT` in quick succession.
#pragma once

#include <sys/types.h>

#include <random>

namespace e2e {

// One burst at `pid`: 2 to 12 signals, each SIGTSTP or SIGCONT, SIGTSTP at least once and SIGCONT
// last, half of them sent at once after the one before and the others up to 2 ms after it, as
// `random` chooses.
void send_stop_burst(pid_t pid, std::mt19937& random);

}  // namespace e2e
