// A fresh pseudo-terminal: the program's side becomes its controlling terminal, the test's side
// types the keys and reads the exact bytes written, with the terminal's output processing off.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "unique_fd.h"

namespace e2e {

class PseudoTerminal {
 public:
  PseudoTerminal();  // throws std::system_error when no pseudo-terminal can be had

  const std::string& path() const { return path_; }
  // The descriptor of the program's side that the test keeps open.
  int program_side() const { return slave_.get(); }

  // The terminal's mode, read and set through a descriptor of the program's side that the test
  // keeps open; it also lets the test see what the program has not read yet.
  termios mode() const;
  void set_mode(const termios& mode);
  void resize(unsigned short rows, unsigned short columns);
  // The terminal's foreground process group, as the keyboard side sees it; -1 once it has hung up.
  pid_t foreground_group() const;

  // Stops the terminal's output, as Ctrl+S does where flow control is on, and lets it go on again.
  void stop_output();
  void resume_output();

  // Types `bytes` on the keyboard.
  void type(std::string_view bytes);
  // Types as much of `bytes` as the terminal takes now, without waiting: the number of bytes typed.
  std::size_t type_some(std::string_view bytes);

  // Appends what the program has written so far to `received`, without waiting. False once the
  // terminal has hung up.
  bool read_available(std::string& received);

  // Takes what was typed and is still unread, as whoever reads the terminal next would find it.
  std::string take_unread();

  // Waits at most `timeout_ms` for the program to write something or `exit` (-1 for none) to
  // become readable.
  void wait_readable(int exit, int timeout_ms) const;

  // Closes the keyboard and screen side: the terminal hangs up, as when a window closes.
  void hang_up();
  bool hung_up() const { return !master_; }

 private:
  UniqueFd master_;
  UniqueFd slave_;
  std::string path_;
};

bool operator==(const termios& a, const termios& b);
std::string describe(const termios& mode);

}  // namespace e2e
