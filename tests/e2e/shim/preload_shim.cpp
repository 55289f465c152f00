// Preloaded into the program's test build, it makes one C library call fail as the operating system
// may refuse it when the console callback is set up. E2E_SHIM, a comma-separated list, chooses the
// call:
//   fail:pipe2, fail:pthread_create, fail:sigaction
//       the first pipe2, the first pthread_create, or the installing of a SIGINT handler fails.
// Everything else passes to the C library unchanged.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace {

struct Modes {
  bool fail_pipe2 = false;
  bool fail_thread = false;
  bool fail_sigaction = false;
};

Modes modes_from_environment() {
  Modes modes;
  const char* text = std::getenv("E2E_SHIM");
  std::string_view rest = text != nullptr ? text : "";
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view mode = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    modes.fail_pipe2 |= mode == "fail:pipe2";
    modes.fail_thread |= mode == "fail:pthread_create";
    modes.fail_sigaction |= mode == "fail:sigaction";
  }
  return modes;
}

// Set by the constructor before main, read only afterwards.
Modes modes;
std::atomic<bool> failed{false};  // the one call that fails has failed

// The C library's own function of that name, found once.
template <typename Function>
Function next(std::atomic<Function>& slot, const char* name) {
  Function function = slot.load();
  if (function == nullptr) {
    function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    slot.store(function);
  }
  return function;
}

using Pipe2 = int (*)(int*, int);
using ThreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using SigAction = int (*)(int, const struct sigaction*, struct sigaction*);

std::atomic<Pipe2> real_pipe2{nullptr};
std::atomic<ThreadCreate> real_thread_create{nullptr};
std::atomic<SigAction> real_sigaction{nullptr};

bool is_routine(const struct sigaction* action) {
  return action != nullptr && action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN;
}

__attribute__((constructor)) void start() {
  modes = modes_from_environment();
  next(real_pipe2, "pipe2");
  next(real_thread_create, "pthread_create");
  next(real_sigaction, "sigaction");
}

}  // namespace

extern "C" {

int pipe2(int fds[2], int flags) noexcept {
  if (modes.fail_pipe2 && !failed.exchange(true)) {
    errno = EMFILE;
    return -1;
  }
  return next(real_pipe2, "pipe2")(fds, flags);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                   void* argument) noexcept {
  if (modes.fail_thread && !failed.exchange(true)) return EAGAIN;
  return next(real_thread_create, "pthread_create")(thread, attributes, routine, argument);
}

int sigaction(int sig, const struct sigaction* action, struct sigaction* previous) noexcept {
  if (modes.fail_sigaction && sig == SIGINT && is_routine(action) && !failed.exchange(true)) {
    errno = EINVAL;
    return -1;
  }
  return next(real_sigaction, "sigaction")(sig, action, previous);
}

}  // extern "C"
