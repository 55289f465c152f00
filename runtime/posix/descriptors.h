// File descriptors the runtime opens for itself.
#pragma once

namespace rt::posix {

// Moves `fd` to a number above standard error, close-on-exec, so that a descriptor of the runtime's
// never stands in for a standard stream that was closed at start. Yields the new descriptor, or -1
// (with `fd` closed) when it cannot be moved.
int move_above_stdio(int fd);

// Makes `fd` one that the key wait can watch, where the wait can watch only some (select, below
// FD_SETSIZE: system_features.h): a descriptor above the limit is moved to the lowest free number
// above standard error. Yields the descriptor, or -1 (with `fd` closed) when it cannot be placed.
int place_for_wait(int fd);

// Closes `fd` if it is open and sets it to -1.
void close_descriptor(int& fd);

}  // namespace rt::posix
