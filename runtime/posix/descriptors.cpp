#include "descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include "system_features.h"

#if !RT_POSIX_POLL_TERMINAL
#include <sys/select.h>
#endif

namespace rt::posix {

namespace {

bool make_pipe(int ends[2]) {
#if RT_POSIX_PIPE2
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
#else
  if (pipe(ends) != 0) return false;
  if (fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(ends[1], F_SETFD, FD_CLOEXEC) != 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
#endif
  // The write end never blocks.
  if (fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  return true;
}

}  // namespace

int move_above_stdio(int fd) {
  if (fd < 0) return -1;
  if (fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

bool open_pipe(int ends[2]) {
  int made[2];
  if (!make_pipe(made)) return false;
  ends[0] = move_above_stdio(made[0]);
  ends[1] = move_above_stdio(made[1]);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  close_descriptor(ends[0]);
  close_descriptor(ends[1]);
  return false;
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
