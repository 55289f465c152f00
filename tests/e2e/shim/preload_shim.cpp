// Preloaded into the dynamically linked copy of the program, it takes over a few C library calls
// to bring about what a test cannot reach from outside. E2E_SHIM chooses what it does:
//   fail:pipe2, fail:pthread_create, fail:sigaction
//       the first pipe2, the first pthread_create, or the installing of a SIGINT handler fails, as
//       the operating system may refuse them when the console callback is set up;
//   event-between-registrations
//       an interrupt event comes between the program's two registrations of its handler, and the
//       handler that it runs on its own thread is held before it formats its message (and so
//       before it takes any lock of the program's) until main has begun its last key wait, so that
//       main's waits come first and the program's ordinary exit comes while that handler still
//       waits for its key.
// Everything else passes to the C library unchanged.
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

enum class Mode { pass, fail_pipe2, fail_thread, fail_sigaction, event_between_registrations };

Mode mode_from_environment() {
  const char* text = std::getenv("E2E_SHIM");
  if (text == nullptr) return Mode::pass;
  if (std::strcmp(text, "fail:pipe2") == 0) return Mode::fail_pipe2;
  if (std::strcmp(text, "fail:pthread_create") == 0) return Mode::fail_thread;
  if (std::strcmp(text, "fail:sigaction") == 0) return Mode::fail_sigaction;
  if (std::strcmp(text, "event-between-registrations") == 0) {
    return Mode::event_between_registrations;
  }
  return Mode::pass;
}

std::atomic<Mode> mode{Mode::pass};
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
using MutexLock = int (*)(pthread_mutex_t*);
using Format = int (*)(char*, size_t, const char*, va_list);
using Poll = int (*)(pollfd*, nfds_t, int);

std::atomic<Pipe2> real_pipe2{nullptr};
std::atomic<ThreadCreate> real_thread_create{nullptr};
std::atomic<SigAction> real_sigaction{nullptr};
std::atomic<MutexLock> real_mutex_lock{nullptr};
std::atomic<Format> real_format{nullptr};
std::atomic<Poll> real_poll{nullptr};

// The course of event-between-registrations.
std::atomic<bool> armed{false};  // the console callback's signal handlers are installed
std::atomic<bool> fired{false};  // the interrupt event has been sent
std::atomic<bool> handler_formats{
    false};                          // the handler on the event's thread has begun its message
std::atomic<bool> last_wait{false};  // main has begun its last key wait
std::atomic<int> main_waits{0};

bool on_main_thread() {
  return gettid() == getpid();
}

// Waits for `flag`, a minute at most, so that a program that goes another way is not held forever.
void wait_for(const std::atomic<bool>& flag) {
  const timespec millisecond{0, 1000000};
  for (int i = 0; i < 60000 && !flag.load(); ++i) nanosleep(&millisecond, nullptr);
}

bool is_routine(const struct sigaction* action) {
  return action != nullptr && action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN;
}

__attribute__((constructor)) void start() {
  mode = mode_from_environment();
  next(real_pipe2, "pipe2");
  next(real_thread_create, "pthread_create");
  next(real_sigaction, "sigaction");
  next(real_mutex_lock, "pthread_mutex_lock");
  next(real_format, "vsnprintf");
  next(real_poll, "poll");
}

}  // namespace

extern "C" {

int pipe2(int fds[2], int flags) noexcept {
  if (mode == Mode::fail_pipe2 && !failed.exchange(true)) {
    errno = EMFILE;
    return -1;
  }
  return next(real_pipe2, "pipe2")(fds, flags);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                   void* argument) noexcept {
  if (mode == Mode::fail_thread && !failed.exchange(true)) return EAGAIN;
  return next(real_thread_create, "pthread_create")(thread, attributes, routine, argument);
}

int sigaction(int sig, const struct sigaction* action, struct sigaction* previous) noexcept {
  if (mode == Mode::fail_sigaction && sig == SIGINT && is_routine(action) &&
      !failed.exchange(true)) {
    errno = EINVAL;
    return -1;
  }
  const int result = next(real_sigaction, "sigaction")(sig, action, previous);
  // SIGTERM is the last of the console's signals the first registration installs.
  if (mode == Mode::event_between_registrations && sig == SIGTERM && is_routine(action) &&
      on_main_thread()) {
    armed = true;
  }
  return result;
}

// The first lock main takes after the first registration is the second registration's.
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
  if (mode == Mode::event_between_registrations && armed && on_main_thread() &&
      !fired.exchange(true)) {
    kill(getpid(), SIGINT);
    wait_for(handler_formats);
  }
  return next(real_mutex_lock, "pthread_mutex_lock")(mutex);
}

int vsnprintf(char* text, size_t size, const char* format, va_list arguments) noexcept {
  if (mode == Mode::event_between_registrations && fired && !on_main_thread() &&
      !handler_formats.exchange(true)) {
    wait_for(last_wait);
  }
  return next(real_format, "vsnprintf")(text, size, format, arguments);
}

// Main's key waits block in a poll without a deadline; its second is the last of the run.
int poll(pollfd* fds, nfds_t count, int timeout) {
  if (mode == Mode::event_between_registrations && fired && timeout < 0 && on_main_thread() &&
      ++main_waits == 2) {
    last_wait = true;
  }
  return next(real_poll, "poll")(fds, count, timeout);
}

}  // extern "C"
