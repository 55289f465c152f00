#include "descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include "system_features.h"

#if !RT_POSIX_POLL_TERMINAL
#include <sys/select.h>
#endif

namespace rt::posix {

int move_above_stdio(int fd) {
  if (fd < 0) return -1;
  if (fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

int place_for_wait(int fd) {
#if RT_POSIX_POLL_TERMINAL
  return fd;
#else
  if (fd < FD_SETSIZE) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  if (moved < FD_SETSIZE) return moved;
  close(moved);
  return -1;
#endif
}

void close_descriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace rt::posix
