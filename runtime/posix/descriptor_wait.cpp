#include "descriptor_wait.h"

#include "system_features.h"

#if RT_POSIX_POLL_TERMINAL
#include <poll.h>
#else
#include <sys/select.h>
#endif

#include <cerrno>

namespace rt::posix {

namespace {

using Clock = std::chrono::steady_clock;

// What is left until `deadline`, rounded up, never negative.
template <typename Unit>
long long left_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<Unit>(deadline - Clock::now()).count();
  return left > 0 ? left : 0;
}

#if RT_POSIX_POLL_TERMINAL

// -1, 0 or 1, as poll yields them for one descriptor.
int wait_once(int fd, bool writing, std::optional<Clock::time_point> deadline) {
  pollfd watched{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
  const int timeout =
      deadline ? static_cast<int>(left_until<std::chrono::milliseconds>(*deadline)) : -1;
  return poll(&watched, 1, timeout);
}

#else

int wait_once(int fd, bool writing, std::optional<Clock::time_point> deadline) {
  fd_set watched;
  FD_ZERO(&watched);
  FD_SET(fd, &watched);
  timeval timeout{};
  if (deadline) {
    const long long left = left_until<std::chrono::microseconds>(*deadline);
    timeout.tv_sec = static_cast<decltype(timeout.tv_sec)>(left / 1000000);
    timeout.tv_usec = static_cast<decltype(timeout.tv_usec)>(left % 1000000);
  }
  return select(fd + 1, writing ? nullptr : &watched, writing ? &watched : nullptr, nullptr,
                deadline ? &timeout : nullptr);
}

#endif

Readiness wait_until_ready(int fd, bool writing, std::optional<Clock::time_point> deadline) {
  for (;;) {
    const int ready = wait_once(fd, writing, deadline);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Readiness::failed;
    return ready == 0 ? Readiness::none : Readiness::ready;
  }
}

}  // namespace

Readiness wait_readable(int fd, std::optional<Clock::time_point> deadline) {
  return wait_until_ready(fd, false, deadline);
}

Readiness wait_writable(int fd) {
  return wait_until_ready(fd, true, std::nullopt);
}

}  // namespace rt::posix
