/*
 * Fixes a burst's length and the place of one certain stop, then draws the rest while sending.
 */
#include "stop_bursts.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace e2e {

void send_stop_burst(pid_t pid, std::mt19937& random) {
  const int count = std::uniform_int_distribution<int>(2, 12)(random);
  // Stays below the last index, which is kept for SIGCONT: a count of 2 leaves only 0.
  const int stop_at = std::uniform_int_distribution<int>(0, count - 2)(random);
  for (int i = 0; i < count; ++i) {
    const bool stop = i == stop_at || (i < count - 1 && random() % 2 == 0);
    kill(pid, stop ? SIGTSTP : SIGCONT);
    if (random() % 2 == 0) continue;
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(1, 2000)(random)));
  }
}

}  // namespace e2e
