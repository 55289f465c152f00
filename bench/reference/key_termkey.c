/* The least program that answers keys as the run does, with libtermkey used per wait: the library
 * is made once, and started (the terminal switched) and stopped (set back) around each wait, as a
 * program that hands the terminal back between its waits uses it. TERM is "dumb", so that starting
 * writes no keypad sequence to the terminal and both programs send it the same bytes. */
#include <fcntl.h>
#include <stdlib.h>
#include <termkey.h>
#include <unistd.h>

#include "key_answers.h"

int main(void) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) return 1;
  setenv("TERM", "dumb", 1);
  TermKey* keys = termkey_new(tty, TERMKEY_FLAG_NOSTART | TERMKEY_FLAG_CTRLC);
  if (keys == NULL) return 1;

  if (write_first_message()) return 1;
  for (int i = 0; i < 3; ++i) {
    if (!termkey_start(keys)) return 1;
    TermKeyKey key;
    const TermKeyResult got = termkey_waitkey(keys, &key);
    termkey_stop(keys);
    if (got != TERMKEY_RES_KEY) break;
    if (answer_key(i)) break;
  }
  termkey_destroy(keys);
  return 0;
}
