/* The least program that answers keys as the run does, with libtermkey used per wait: the library
 * is made once, and started (the terminal switched) and stopped (set back) around each wait, as a
 * program that hands the terminal back between its waits uses it. TERM is "dumb", so that starting
 * writes no keypad sequence to the terminal and both programs send it the same bytes. */
#include <fcntl.h>
#include <stdlib.h>
#include <termkey.h>
#include <unistd.h>

#include "messages.h"

int main(void) {
  static const char first[] = BENCH_HANDLER_MESSAGE;
  static const char announcement[] = BENCH_ANNOUNCEMENT;
  static const char handler[] = BENCH_HANDLER_MESSAGE;
  const char* const answers[] = {announcement, handler};
  const size_t sizes[] = {sizeof announcement - 1, sizeof handler - 1};

  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) return 1;
  setenv("TERM", "dumb", 1);
  TermKey* keys = termkey_new(tty, TERMKEY_FLAG_NOSTART | TERMKEY_FLAG_CTRLC);
  if (keys == NULL) return 1;

  if (write(STDOUT_FILENO, first, sizeof first - 1) < 0) return 1;
  for (int i = 0; i < 3; ++i) {
    if (!termkey_start(keys)) return 1;
    TermKeyKey key;
    const TermKeyResult got = termkey_waitkey(keys, &key);
    termkey_stop(keys);
    if (got != TERMKEY_RES_KEY) break;
    if (i < 2 && write(STDOUT_FILENO, answers[i], sizes[i]) < 0) break;
  }
  termkey_destroy(keys);
  return 0;
}
