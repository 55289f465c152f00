// How long the driver waits for an event before it calls it missing. Generous, since a sanitized
// program on a loaded machine is slow; a run that behaves never comes near it.
#pragma once

#include <chrono>
#include <thread>

namespace e2e {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kPatience{60};

inline Clock::time_point deadline() {
  return Clock::now() + kPatience;
}

// Looks every millisecond whether `condition` holds, until it does or `until` has come: whether it
// came to hold.
template <typename Predicate>
bool wait_for(Predicate condition, Clock::time_point until) {
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Milliseconds left until `until`, for poll: never negative.
int milliseconds_left(Clock::time_point until);

}  // namespace e2e
