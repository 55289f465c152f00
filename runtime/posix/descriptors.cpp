#include "descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace rt::posix {

int move_above_stdio(int fd) {
  if (fd < 0) return -1;
  if (fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

void close_descriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace rt::posix
