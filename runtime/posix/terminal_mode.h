// Setting a terminal's mode, at once and in as few calls to the system as it allows.
#pragma once

#include <termios.h>

namespace rt::posix {

// Sets `mode` on the terminal `fd` at once, without waiting for output to drain: what
// tcsetattr(fd, TCSANOW, &mode) sets. 0, or -1 with errno. Async-signal-safe.
int set_terminal_mode(int fd, const termios& mode);

}  // namespace rt::posix
