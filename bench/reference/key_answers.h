/* What the key references write, the same for each: the first message, then the answers to the
 * first two of the three keys. */
#ifndef BENCH_REFERENCE_KEY_ANSWERS_H
#define BENCH_REFERENCE_KEY_ANSWERS_H

#include <unistd.h>

#include "messages.h"

/* Writes the first message; nonzero when that fails. */
static inline int write_first_message(void) {
  static const char first[] = BENCH_HANDLER_MESSAGE;
  return write(STDOUT_FILENO, first, sizeof first - 1) < 0;
}

/* Answers key `i` of the three: the next message for the first two, nothing for the last; nonzero
 * when the write fails. */
static inline int answer_key(int i) {
  static const char announcement[] = BENCH_ANNOUNCEMENT;
  static const char handler[] = BENCH_HANDLER_MESSAGE;
  if (i == 0) return write(STDOUT_FILENO, announcement, sizeof announcement - 1) < 0;
  if (i == 1) return write(STDOUT_FILENO, handler, sizeof handler - 1) < 0;
  return 0;
}

#endif
