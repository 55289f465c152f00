// Preloaded into the dynamically linked copy of the program, it takes over a few C library calls
// to bring about what a test cannot reach from outside. E2E_SHIM, a comma-separated list, chooses
// what it does:
//   fail:pipe2, fail:pthread_create, fail:sigaction
//       the first pipe2, the first pthread_create, or the installing of a SIGINT handler fails, as
//       the operating system may refuse them when the console callback is set up;
//   event-between-registrations
//       an interrupt event comes between the program's two registrations of its handler, and the
//       handler that it runs on its own thread is held before it formats its message (and so
//       before it takes any lock of the program's) until main has begun its last key wait, so that
//       main's waits come first;
//   hold-main-until-handler-waits
//       when main ends a key wait while the handler of an event is queued for the console, main is
//       held right after it has let the console go, until the handler's wait polls the terminal:
//       whatever main does next (the raise, the return from main) comes while the handler's wait
//       has the terminal switched;
//   handler-switches-after-main-ends
//       the other order: the handler of an event, once it has its turn at the console, is held
//       before it switches the terminal until main has begun to end (the quick exit's _exit), and
//       main is then held until the handler's wait polls, so that the handler tries its switch
//       after the end has set the terminal back.
// Key waits queue on a condition variable and take their turn under a mutex; this knows that much.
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
#include <string_view>

namespace {

struct Modes {
  bool fail_pipe2 = false;
  bool fail_thread = false;
  bool fail_sigaction = false;
  bool event_between_registrations = false;
  bool hold_main_until_handler_waits = false;
  bool handler_switches_after_main_ends = false;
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
    modes.event_between_registrations |= mode == "event-between-registrations";
    modes.hold_main_until_handler_waits |= mode == "hold-main-until-handler-waits";
    modes.handler_switches_after_main_ends |= mode == "handler-switches-after-main-ends";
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
using MutexLock = int (*)(pthread_mutex_t*);
using MutexUnlock = int (*)(pthread_mutex_t*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondBroadcast = int (*)(pthread_cond_t*);
using Format = int (*)(char*, size_t, const char*, va_list);
using Poll = int (*)(pollfd*, nfds_t, int);
using Exit = void (*)(int);

std::atomic<Pipe2> real_pipe2{nullptr};
std::atomic<ThreadCreate> real_thread_create{nullptr};
std::atomic<SigAction> real_sigaction{nullptr};
std::atomic<MutexLock> real_mutex_lock{nullptr};
std::atomic<MutexUnlock> real_mutex_unlock{nullptr};
std::atomic<CondWait> real_cond_wait{nullptr};
std::atomic<CondBroadcast> real_cond_broadcast{nullptr};
std::atomic<Format> real_format{nullptr};
std::atomic<Poll> real_poll{nullptr};
std::atomic<Exit> real_exit{nullptr};

// The course of event-between-registrations.
std::atomic<bool> armed{false};            // the console callback's signal handlers are installed
std::atomic<bool> fired{false};            // the interrupt event has been sent
std::atomic<bool> handler_formats{false};  // the handler on the event's thread begins its message
std::atomic<bool> last_wait{false};        // main has begun its last key wait
std::atomic<int> main_waits{0};

// The course of hold-main-until-handler-waits.
std::atomic<bool> handler_queued{false};  // a thread other than main waits for its turn
std::atomic<bool> handler_polls{false};   // a thread other than main polls the terminal
std::atomic<bool> held{false};            // main has been held once

// The course of handler-switches-after-main-ends.
std::atomic<bool> main_ends{false};  // main has begun to end
thread_local bool woke_for_turn = false;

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
  modes = modes_from_environment();
  next(real_pipe2, "pipe2");
  next(real_thread_create, "pthread_create");
  next(real_sigaction, "sigaction");
  next(real_mutex_lock, "pthread_mutex_lock");
  next(real_mutex_unlock, "pthread_mutex_unlock");
  next(real_cond_wait, "pthread_cond_wait");
  next(real_cond_broadcast, "pthread_cond_broadcast");
  next(real_format, "vsnprintf");
  next(real_poll, "poll");
  next(real_exit, "_exit");
}

// Main begins to end: lets the held handler go on, then waits until its wait polls.
void main_begins_to_end() {
  if (modes.handler_switches_after_main_ends && handler_queued && on_main_thread() &&
      !main_ends.exchange(true)) {
    wait_for(handler_polls);
  }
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
  const int result = next(real_sigaction, "sigaction")(sig, action, previous);
  // SIGTERM is the last of the console's signals the first registration installs.
  if (modes.event_between_registrations && sig == SIGTERM && is_routine(action) &&
      on_main_thread()) {
    armed = true;
  }
  return result;
}

// The first lock main takes after the first registration is the second registration's.
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
  if (modes.event_between_registrations && armed && on_main_thread() && !fired.exchange(true)) {
    kill(getpid(), SIGINT);
    wait_for(handler_formats);
  }
  return next(real_mutex_lock, "pthread_mutex_lock")(mutex);
}

int vsnprintf(char* text, size_t size, const char* format, va_list arguments) noexcept {
  if (modes.event_between_registrations && fired && !on_main_thread() &&
      !handler_formats.exchange(true)) {
    wait_for(last_wait);
  }
  return next(real_format, "vsnprintf")(text, size, format, arguments);
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
  if (!on_main_thread()) handler_queued = true;
  const int result = next(real_cond_wait, "pthread_cond_wait")(condition, mutex);
  if (!on_main_thread()) woke_for_turn = true;
  return result;
}

// After a wake, the first unlock is the one that leaves the turn's wait: the turn is taken.
int pthread_mutex_unlock(pthread_mutex_t* mutex) noexcept {
  const int result = next(real_mutex_unlock, "pthread_mutex_unlock")(mutex);
  if (modes.handler_switches_after_main_ends && !on_main_thread() && woke_for_turn) {
    woke_for_turn = false;
    wait_for(main_ends);
  }
  return result;
}

// A key wait that ends hands the console on by waking those queued for it.
int pthread_cond_broadcast(pthread_cond_t* condition) noexcept {
  const int result = next(real_cond_broadcast, "pthread_cond_broadcast")(condition);
  if (modes.hold_main_until_handler_waits && handler_queued && on_main_thread() &&
      !held.exchange(true)) {
    wait_for(handler_polls);
  }
  return result;
}

// Key waits block in a poll without a deadline; main's second after the event is its last.
int poll(pollfd* fds, nfds_t count, int timeout) {
  if (timeout < 0 && on_main_thread() && modes.event_between_registrations && fired &&
      ++main_waits == 2) {
    last_wait = true;
  }
  if (timeout < 0 && !on_main_thread()) handler_polls = true;
  return next(real_poll, "poll")(fds, count, timeout);
}

void _exit(int status) {
  main_begins_to_end();
  next(real_exit, "_exit")(status);
  __builtin_unreachable();
}

}  // extern "C"
