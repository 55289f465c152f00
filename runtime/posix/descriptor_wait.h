// Waiting until a descriptor can be read or written: the terminal for the key wait, standard output
// for a write that would block. With poll where it works on terminals, with select where it does
// not (system_features.h); under select the descriptor is below FD_SETSIZE (descriptors.h).
#pragma once

#include <chrono>
#include <optional>

namespace rt::posix {

enum class Readiness {
  ready,   // the descriptor can be read or written, or has hung up, which the next call tells
  none,    // the deadline passed
  failed,  // the system refused the wait
};

// Blocks until `fd` can be read, or until `deadline` when there is one. A signal that interrupts
// the wait does not end it.
Readiness wait_readable(int fd, std::optional<std::chrono::steady_clock::time_point> deadline);

// Blocks until `fd` can be written. A signal that interrupts the wait does not end it.
Readiness wait_writable(int fd);

}  // namespace rt::posix
