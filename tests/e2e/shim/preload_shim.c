/* Preloaded into the program's test build, it makes one C library call fail as the operating system
 * may refuse it. E2E_SHIM, a comma-separated list, chooses the call:
 *   fail:pthread_create
 *       the first pthread_create fails: the runtime's signal thread, at start-up, which the console
 *       callback needs;
 *   fail:event-thread
 *       the second pthread_create fails: the thread of the first console event;
 *   null:dev-tty
 *       /dev/tty opens /dev/null, as in a container that binds /dev/null there.
 * Everything else passes to the C library unchanged. Written in C, so that each definition is
 * checked against the C library's own declaration and carries nothing that only one C library's
 * headers have. */
#define _GNU_SOURCE /* RTLD_NEXT */

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

/* Set by the constructor before main, read only afterwards: which pthread_create fails, counted
 * from 1, or 0 for none. */
static int failing_thread;

static bool tty_is_null;

static atomic_int threads_asked; /* how many pthread_create calls have come */

/* The C library's own function of this name. */
static int (*real_thread_create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);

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
  if (has_mode(modes, "fail:pthread_create")) failing_thread = 1;
  if (has_mode(modes, "fail:event-thread")) failing_thread = 2;
  tty_is_null = has_mode(modes, "null:dev-tty");
  FIND_NEXT(real_thread_create, "pthread_create");
  FIND_NEXT(real_open, "open");
  FIND_NEXT(real_open64, "open64");
}

static const char* opened_path(const char* path) {
  return tty_is_null && strcmp(path, "/dev/tty") == 0 ? "/dev/null" : path;
}

/* The mode argument is there only when the flags create a file. */
static mode_t mode_argument(int flags, va_list arguments) {
  bool creates = (flags & O_CREAT) != 0;
#ifdef O_TMPFILE
  creates = creates || (flags & O_TMPFILE) == O_TMPFILE;
#endif
  return creates ? (mode_t)va_arg(arguments, unsigned) : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return real_open(opened_path(path), flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return (real_open64 != NULL ? real_open64 : real_open)(opened_path(path), flags, mode);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                   void* argument) {
  if (failing_thread != 0 && atomic_fetch_add(&threads_asked, 1) + 1 == failing_thread) {
    return EAGAIN;
  }
  return real_thread_create(thread, attributes, routine, argument);
}
