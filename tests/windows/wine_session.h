// One run of the Windows program under Wine, driven from the Linux host: in a pseudo-terminal,
// which Wine turns into the program's console, or with no terminal at all.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen.h"

namespace wine_test {

struct SessionOptions {
  bool console = true;          // a pseudo-terminal as the controlling terminal and standard error
  bool output_to_file = false;  // standard output to a file instead of the terminal
  // The terminal's interrupt character, Ctrl+C, as every terminal has it; off, Ctrl+C reaches
  // Wine's console as the key it is in a console window.
  bool interrupt_character = true;
  // What Wine runs: the Windows program and its arguments.
  std::vector<std::string> command = {INTERRUPT_DEMO_EXE};
};

// A Windows path of a file of the host, on Wine's drive Z:, which is the root of the host.
std::string windows_path(std::string_view host_path);

class WineSession {
 public:
  // Starts the program. Without a console, standard input is /dev/null and standard output and
  // standard error are files.
  explicit WineSession(SessionOptions options);
  ~WineSession();
  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

  // Types `keys` on the terminal, as its bytes.
  void type(std::string_view keys);

  // Sends `sig` to the Wine process of the command: SIGINT, which Wine makes the console's
  // interrupt event, or SIGQUIT, on which Wine ends the process.
  void send(int sig);

  // Sends `sig` to the Wine process of the Windows program `exe_name` that the command started,
  // within the session; false when no such process runs.
  bool send_to(std::string_view exe_name, int sig);

  // Reads the terminal until `shown` holds for what it shows, or the deadline passes.
  bool await_screen(const std::function<bool(const Screen&)>& shown, std::chrono::seconds deadline);

  // Waits until the program has used no processor time for a while: it has started up and blocks
  // in a key wait. False when it has ended or the deadline passed.
  bool await_idle(std::chrono::seconds deadline);

  // The exit status, once the process has ended within the deadline. Afterwards the terminal is
  // read until Wine's console has closed it, so that the screen holds all it drew.
  std::optional<int> await_exit(std::chrono::seconds deadline);

  bool running();
  const Screen& screen() const { return screen_; }
  std::string output() const;  // what the program wrote to the standard output file
  std::string errors() const;  // what it wrote to standard error, without a console

 private:
  void read_terminal(std::chrono::milliseconds timeout);
  std::optional<long> processor_ticks() const;

  std::filesystem::path directory_;
  pid_t pid_ = -1;
  int terminal_ = -1;  // the pseudo-terminal's master side
  bool terminal_closed_ = false;
  std::optional<int> status_;
  Screen screen_;
};

}  // namespace wine_test
