/* The least program that answers keys as the run does, with ncurses used per wait: the screen is
 * made once in single-key mode (the program's mode), and each wait switches to it and back to the
 * shell's mode around the read, as a curses program that hands the terminal back between its waits
 * does. TERM is "dumb" and the screen is never drawn, so that both programs send the terminal the
 * same bytes. */
#include <curses.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "messages.h"

int main(void) {
  static const char first[] = BENCH_HANDLER_MESSAGE;
  static const char announcement[] = BENCH_ANNOUNCEMENT;
  static const char handler[] = BENCH_HANDLER_MESSAGE;
  const char* const answers[] = {announcement, handler};
  const size_t sizes[] = {sizeof announcement - 1, sizeof handler - 1};

  FILE* tty = fopen("/dev/tty", "r+");
  if (tty == NULL) return 1;
  setenv("TERM", "dumb", 1);
  if (newterm("dumb", tty, tty) == NULL) return 1;
  cbreak();
  noecho();
  untouchwin(stdscr); /* nothing to draw: a key read never refreshes the screen */
  def_prog_mode();
  reset_shell_mode();

  if (write(STDOUT_FILENO, first, sizeof first - 1) < 0) return 1;
  for (int i = 0; i < 3; ++i) {
    reset_prog_mode();
    const int key = wgetch(stdscr);
    reset_shell_mode();
    if (key == ERR) break;
    if (i < 2 && write(STDOUT_FILENO, answers[i], sizes[i]) < 0) break;
  }
  return 0;
}
