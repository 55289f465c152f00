/* Preloaded into the dynamically linked copy of the program, it takes over a few C library calls
 * to bring about what a test cannot reach from outside. E2E_SHIM, a comma-separated list, chooses
 * what it does:
 *   fail:pipe, fail:pthread_create, fail:sigaction
 *       the first pipe made (by pipe or pipe2), the first pthread_create, or the installing of a
 *       SIGINT handler fails, as the operating system may refuse them when the console callback is
 *       set up;
 *   event-between-registrations
 *       an interrupt event comes between the program's two registrations of its handler, and the
 *       handler that it runs on its own thread is held before it formats its message (and so
 *       before it takes any lock of the program's) until main has begun its last key wait, so that
 *       main's waits come first;
 *   hold-main-until-handler-waits
 *       when main ends a key wait while the handler of an event is queued for the console, main is
 *       held right after it has let the console go, until the handler's wait blocks on the
 *       terminal: whatever main does next (the raise, the return from main) comes while the
 *       handler's wait has the terminal switched;
 *   handler-switches-after-main-ends
 *       the other order: the handler of an event, once it has its turn at the console, is held
 *       before it switches the terminal until main has begun to end (the quick exit's _exit), and
 *       main is then held until the handler's wait blocks, so that the handler tries its switch
 *       after the end has set the terminal back.
 * Key waits queue on a condition variable, take their turn under a mutex and block in poll or
 * select without a deadline; this knows that much. Everything else passes to the C library
 * unchanged. Written in C, so that each definition is checked against the C library's own
 * declaration and carries nothing that only one C library's headers have. */
#define _GNU_SOURCE /* pipe2 and RTLD_NEXT */

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

/* Set by the constructor before main, read only afterwards. */
static bool fail_pipe;
static bool fail_thread;
static bool fail_sigaction;
static bool event_between_registrations;
static bool hold_main_until_handler_waits;
static bool handler_switches_after_main_ends;
static pthread_t main_thread;

static atomic_bool failed; /* the one call that fails has failed */

/* The course of event-between-registrations. */
static atomic_bool armed;           /* the console callback's signal handlers are installed */
static atomic_bool fired;           /* the interrupt event has been sent */
static atomic_bool handler_formats; /* the handler on the event's thread begins its message */
static atomic_bool last_wait;       /* main has begun its last key wait */
static atomic_int main_waits;

/* The course of hold-main-until-handler-waits. */
static atomic_bool handler_queued; /* a thread other than main waits for its turn */
static atomic_bool handler_blocks; /* a thread other than main blocks on the terminal */
static atomic_bool held;           /* main has been held once */

/* The course of handler-switches-after-main-ends. */
static atomic_bool main_ends; /* main has begun to end */
static _Thread_local bool woke_for_turn;

/* The C library's own functions of these names. */
static int (*real_pipe)(int[2]);
static int (*real_pipe2)(int[2], int);
static int (*real_thread_create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
static int (*real_sigaction)(int, const struct sigaction*, struct sigaction*);
static int (*real_mutex_lock)(pthread_mutex_t*);
static int (*real_mutex_unlock)(pthread_mutex_t*);
static int (*real_cond_wait)(pthread_cond_t*, pthread_mutex_t*);
static int (*real_cond_broadcast)(pthread_cond_t*);
static int (*real_format)(char*, size_t, const char*, va_list);
static int (*real_poll)(struct pollfd*, nfds_t, int);
static int (*real_select)(int, fd_set*, fd_set*, fd_set*, struct timeval*);
static void (*real_exit)(int);

/* Stores the next definition of `name` after this library's in the function pointer `slot`. */
#define FIND_NEXT(slot, name)              \
  do {                                     \
    void* found = dlsym(RTLD_NEXT, name);  \
    memcpy(&(slot), &found, sizeof(slot)); \
  } while (0)

static bool has_mode(const char* list, const char* mode) {
  const size_t length = strlen(mode);
  for (const char* at = list; at != NULL && *at != '\0';) {
    const char* comma = strchr(at, ',');
    const size_t size = comma != NULL ? (size_t)(comma - at) : strlen(at);
    if (size == length && strncmp(at, mode, length) == 0) return true;
    at = comma != NULL ? comma + 1 : NULL;
  }
  return false;
}

__attribute__((constructor)) static void start(void) {
  const char* modes = getenv("E2E_SHIM");
  fail_pipe = has_mode(modes, "fail:pipe");
  fail_thread = has_mode(modes, "fail:pthread_create");
  fail_sigaction = has_mode(modes, "fail:sigaction");
  event_between_registrations = has_mode(modes, "event-between-registrations");
  hold_main_until_handler_waits = has_mode(modes, "hold-main-until-handler-waits");
  handler_switches_after_main_ends = has_mode(modes, "handler-switches-after-main-ends");
  main_thread = pthread_self(); /* constructors run on the main thread */

  FIND_NEXT(real_pipe, "pipe");
  FIND_NEXT(real_pipe2, "pipe2");
  FIND_NEXT(real_thread_create, "pthread_create");
  FIND_NEXT(real_sigaction, "sigaction");
  FIND_NEXT(real_mutex_lock, "pthread_mutex_lock");
  FIND_NEXT(real_mutex_unlock, "pthread_mutex_unlock");
  FIND_NEXT(real_cond_wait, "pthread_cond_wait");
  FIND_NEXT(real_cond_broadcast, "pthread_cond_broadcast");
  FIND_NEXT(real_format, "vsnprintf");
  FIND_NEXT(real_poll, "poll");
  FIND_NEXT(real_select, "select");
  FIND_NEXT(real_exit, "_exit");
}

static bool on_main_thread(void) {
  return pthread_equal(pthread_self(), main_thread) != 0;
}

/* Waits for `flag`, a minute at most, so that a program that goes another way is not held
 * forever. */
static void wait_for(atomic_bool* flag) {
  const struct timespec millisecond = {0, 1000000};
  for (int i = 0; i < 60000 && !atomic_load(flag); ++i) nanosleep(&millisecond, NULL);
}

static bool is_routine(const struct sigaction* action) {
  return action != NULL && action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN;
}

static bool fails_once(bool mode) {
  return mode && !atomic_exchange(&failed, true);
}

/* Main begins to end: lets the held handler go on, then waits until its wait blocks. */
static void main_begins_to_end(void) {
  if (handler_switches_after_main_ends && atomic_load(&handler_queued) && on_main_thread() &&
      !atomic_exchange(&main_ends, true)) {
    wait_for(&handler_blocks);
  }
}

/* A key wait blocks without a deadline; main's second after the event is its last. */
static void key_wait_blocks(void) {
  if (on_main_thread() && event_between_registrations && atomic_load(&fired) &&
      atomic_fetch_add(&main_waits, 1) + 1 == 2) {
    atomic_store(&last_wait, true);
  }
  if (!on_main_thread()) atomic_store(&handler_blocks, true);
}

int pipe(int fds[2]) {
  if (fails_once(fail_pipe)) {
    errno = EMFILE;
    return -1;
  }
  return real_pipe(fds);
}

int pipe2(int fds[2], int flags) {
  if (fails_once(fail_pipe)) {
    errno = EMFILE;
    return -1;
  }
  return real_pipe2(fds, flags);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                   void* argument) {
  if (fails_once(fail_thread)) return EAGAIN;
  return real_thread_create(thread, attributes, routine, argument);
}

int sigaction(int sig, const struct sigaction* action, struct sigaction* previous) {
  if (sig == SIGINT && is_routine(action) && fails_once(fail_sigaction)) {
    errno = EINVAL;
    return -1;
  }
  const int result = real_sigaction(sig, action, previous);
  /* SIGTERM is the last of the console's signals the first registration installs. */
  if (event_between_registrations && sig == SIGTERM && is_routine(action) && on_main_thread()) {
    atomic_store(&armed, true);
  }
  return result;
}

/* The first lock main takes after the first registration is the second registration's. */
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (event_between_registrations && atomic_load(&armed) && on_main_thread() &&
      !atomic_exchange(&fired, true)) {
    kill(getpid(), SIGINT);
    wait_for(&handler_formats);
  }
  return real_mutex_lock(mutex);
}

int vsnprintf(char* restrict text, size_t size, const char* restrict format, va_list arguments) {
  if (event_between_registrations && atomic_load(&fired) && !on_main_thread() &&
      !atomic_exchange(&handler_formats, true)) {
    wait_for(&last_wait);
  }
  return real_format(text, size, format, arguments);
}

int pthread_cond_wait(pthread_cond_t* restrict condition, pthread_mutex_t* restrict mutex) {
  if (!on_main_thread()) atomic_store(&handler_queued, true);
  const int result = real_cond_wait(condition, mutex);
  if (!on_main_thread()) woke_for_turn = true;
  return result;
}

/* After a wake, the first unlock is the one that leaves the turn's wait: the turn is taken. */
int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  const int result = real_mutex_unlock(mutex);
  if (handler_switches_after_main_ends && !on_main_thread() && woke_for_turn) {
    woke_for_turn = false;
    wait_for(&main_ends);
  }
  return result;
}

/* A key wait that ends hands the console on by waking those queued for it. */
int pthread_cond_broadcast(pthread_cond_t* condition) {
  const int result = real_cond_broadcast(condition);
  if (hold_main_until_handler_waits && atomic_load(&handler_queued) && on_main_thread() &&
      !atomic_exchange(&held, true)) {
    wait_for(&handler_blocks);
  }
  return result;
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
  if (timeout < 0) key_wait_blocks();
  return real_poll(fds, count, timeout);
}

int select(int count, fd_set* restrict readable, fd_set* restrict writable,
           fd_set* restrict exceptional, struct timeval* restrict timeout) {
  if (timeout == NULL) key_wait_blocks();
  return real_select(count, readable, writable, exceptional, timeout);
}

void _exit(int status) {
  main_begins_to_end();
  real_exit(status);
  abort(); /* not reached */
}
