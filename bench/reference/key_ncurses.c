/* The least program that answers keys as the run does, with ncurses used per wait: the screen is
 * made once in single-key mode (the program's mode), and each wait switches to it and back to the
 * shell's mode around the read, as a curses program that hands the terminal back between its waits
 * does. TERM is "dumb" and the screen is never drawn, so that both programs send the terminal the
 * same bytes. */
#include <curses.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "key_answers.h"

int main(void) {
  FILE* tty = fopen("/dev/tty", "r+");
  if (tty == NULL) return 1;
  setenv("TERM", "dumb", 1);
  if (newterm("dumb", tty, tty) == NULL) return 1;
  cbreak();
  noecho();
  untouchwin(stdscr); /* nothing to draw: a key read never refreshes the screen */
  def_prog_mode();
  reset_shell_mode();

  if (write_first_message()) return 1;
  for (int i = 0; i < 3; ++i) {
    reset_prog_mode();
    const int key = wgetch(stdscr);
    reset_shell_mode();
    if (key == ERR) break;
    if (answer_key(i)) break;
  }
  return 0;
}
