#include "terminal_mode.h"

#include "system_features.h"

#if RT_POSIX_SET_MODE_IN_ONE_CALL
#include <sys/ioctl.h>

#include <cstddef>
#endif

namespace rt::posix {

#if RT_POSIX_SET_MODE_IN_ONE_CALL

namespace {

// The mode in the form the system takes it in TCSETS: the C library's struct termios holds more
// control characters (and speeds of its own), of which the system has the first kSystemCharacters.
constexpr std::size_t kSystemCharacters = 19;
struct SystemMode {
  tcflag_t c_iflag;
  tcflag_t c_oflag;
  tcflag_t c_cflag;
  tcflag_t c_lflag;
  cc_t c_line;
  cc_t c_cc[kSystemCharacters];
};
static_assert(kSystemCharacters <= NCCS);
// The C library's own mark, in the input flags, of an input speed of 0; never the system's.
constexpr tcflag_t kLibraryInputSpeedZero = 020000000000;

}  // namespace

int set_terminal_mode(int fd, const termios& mode) {
  // As large as the C library's termios: a memory checker's record of the call reads that much.
  union {
    SystemMode mode;
    termios room;
  } system{};
  system.mode.c_iflag = mode.c_iflag & ~kLibraryInputSpeedZero;
  system.mode.c_oflag = mode.c_oflag;
  system.mode.c_cflag = mode.c_cflag;
  system.mode.c_lflag = mode.c_lflag;
  system.mode.c_line = mode.c_line;
  for (std::size_t i = 0; i < kSystemCharacters; ++i) system.mode.c_cc[i] = mode.c_cc[i];
  return ioctl(fd, TCSETS, &system.mode);
}

#else

int set_terminal_mode(int fd, const termios& mode) {
  return tcsetattr(fd, TCSANOW, &mode);
}

#endif

}  // namespace rt::posix
