/* Preloaded into the program's test build, it makes one C library call fail as the operating system
 * may refuse it when the console callback is set up. E2E_SHIM, a comma-separated list, chooses the
 * call:
 *   fail:pipe2, fail:pipe, fail:pthread_create, fail:sigaction
 *       the first pipe2, the first pipe (the call the program makes its pipes with where pipe2 is
 *       missing: runtime/posix/system_features.h), the first pthread_create, or every installing
 *       of a SIGINT handler fails. Each call apart, since a sanitizer's runtime makes pipes of its
 *       own with pipe.
 * Everything else passes to the C library unchanged. Written in C, so that each definition is
 * checked against the C library's own declaration and carries nothing that only one C library's
 * headers have. */
#define _GNU_SOURCE /* pipe2 and RTLD_NEXT */

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Set by the constructor before main, read only afterwards. */
static bool fail_pipe2;
static bool fail_pipe;
static bool fail_thread;
static bool fail_sigaction;

static atomic_bool failed; /* the one call that fails has failed */

/* The C library's own functions of these names. */
static int (*real_pipe)(int[2]);
static int (*real_pipe2)(int[2], int);
static int (*real_thread_create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
static int (*real_sigaction)(int, const struct sigaction*, struct sigaction*);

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
  fail_pipe2 = has_mode(modes, "fail:pipe2");
  fail_pipe = has_mode(modes, "fail:pipe");
  fail_thread = has_mode(modes, "fail:pthread_create");
  fail_sigaction = has_mode(modes, "fail:sigaction");
  FIND_NEXT(real_pipe, "pipe");
  FIND_NEXT(real_pipe2, "pipe2");
  FIND_NEXT(real_thread_create, "pthread_create");
  FIND_NEXT(real_sigaction, "sigaction");
}

static bool fails_once(bool mode) {
  return mode && !atomic_exchange(&failed, true);
}

static bool is_routine(const struct sigaction* action) {
  return action != NULL && action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN;
}

int pipe(int fds[2]) {
  if (fails_once(fail_pipe)) {
    errno = EMFILE;
    return -1;
  }
  return real_pipe(fds);
}

int pipe2(int fds[2], int flags) {
  if (fails_once(fail_pipe2)) {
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
  if (sig == SIGINT && is_routine(action) && fail_sigaction) {
    errno = EINVAL;
    return -1;
  }
  return real_sigaction(sig, action, previous);
}
