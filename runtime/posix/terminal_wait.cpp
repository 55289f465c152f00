#include "terminal_wait.h"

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

// -1, 0 or the number of descriptors ready, as poll yields them.
int wait_once(int terminal, int wake, std::optional<Clock::time_point> deadline, bool& woken) {
  pollfd watched[2] = {{terminal, POLLIN, 0}, {wake, POLLIN, 0}};
  const nfds_t count = wake >= 0 ? 2 : 1;
  const int timeout =
      deadline ? static_cast<int>(left_until<std::chrono::milliseconds>(*deadline)) : -1;
  const int ready = poll(watched, count, timeout);
  woken = ready > 0 && count == 2 && (watched[1].revents & POLLIN) != 0;
  return ready;
}

#else

int wait_once(int terminal, int wake, std::optional<Clock::time_point> deadline, bool& woken) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(terminal, &readable);
  if (wake >= 0) FD_SET(wake, &readable);
  timeval timeout{};
  if (deadline) {
    const long long left = left_until<std::chrono::microseconds>(*deadline);
    timeout.tv_sec = static_cast<decltype(timeout.tv_sec)>(left / 1000000);
    timeout.tv_usec = static_cast<decltype(timeout.tv_usec)>(left % 1000000);
  }
  const int ready = select((wake > terminal ? wake : terminal) + 1, &readable, nullptr, nullptr,
                           deadline ? &timeout : nullptr);
  woken = ready > 0 && wake >= 0 && FD_ISSET(wake, &readable);
  return ready;
}

#endif

}  // namespace

Readable wait_readable(int terminal, int wake, std::optional<Clock::time_point> deadline) {
  for (;;) {
    bool woken = false;
    const int ready = wait_once(terminal, wake, deadline, woken);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Readable::failed;
    if (ready == 0) return Readable::none;
    return woken ? Readable::wake : Readable::terminal;
  }
}

}  // namespace rt::posix
