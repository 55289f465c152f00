// The key wait's blocking step: until the terminal, or the pipe that wakes the wait after a stop,
// can be read.
#pragma once

#include <chrono>
#include <optional>

namespace rt::posix {

enum class Readable {
  terminal,  // the terminal has bytes, or has hung up, which its read then tells
  wake,      // the wake pipe has bytes; it comes first when both have
  none,      // the deadline passed
  failed,    // the system refused the wait
};

// Blocks until `terminal` or `wake` (-1 for none) can be read, or until `deadline` when there is
// one. A signal that interrupts the wait does not end it. With poll where it works on terminals,
// with select where it does not (system_features.h); under select both descriptors are below
// FD_SETSIZE (descriptors.h).
Readable wait_readable(int terminal, int wake,
                       std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace rt::posix
