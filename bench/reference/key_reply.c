/* The least program that answers keys the way a run does on a terminal: it writes the first
 * message, then three times switches the terminal to single-key input, reads one byte and sets the
 * terminal's mode back, answering the first two keys with the next message. The switch around
 * every read is the work the program's key wait must do too (a console's input mode is its own
 * only during a wait), so the ratio of the two is the program's own overhead. Output flags stay as
 * they are, as they do for the program, so both send the terminal the same bytes. */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "key_answers.h"

int main(void) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) return 1;

  if (write_first_message()) return 1;
  for (int i = 0; i < 3; ++i) {
    struct termios saved;
    if (tcgetattr(tty, &saved) != 0) return 1;
    struct termios raw = saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSANOW, &raw);
    unsigned char key;
    const ssize_t got = read(tty, &key, 1);
    tcsetattr(tty, TCSANOW, &saved);
    if (got != 1) break;
    if (answer_key(i)) break;
  }
  return 0;
}
