// A program on a fresh pseudo-terminal of its own: its controlling terminal, standard input, output
// and error. The harness holds the other end, reads what the program writes and types its keys.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"

namespace bench {

class PtySession {
 public:
  PtySession() = default;
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();  // kills and reaps a program still running

  // Starts `argv` (looked up in PATH) as the leader of a new session whose controlling terminal is
  // a new pseudo-terminal in its default mode. False when that cannot be set up.
  bool start(const std::vector<std::string>& argv);

  pid_t pid() const { return pid_; }

  // What the harness reads back when the program writes `written`: with the terminal's output
  // processing on, every LF arrives as CR LF.
  std::string as_delivered(std::string_view written) const;

  // Reads until exactly `expected` has come back. Yields the moment the last byte arrived, or
  // nothing when other bytes came, the output ended or nothing came for seconds.
  std::optional<Clock::time_point> read_back(std::string_view expected);

  // Waits until the terminal is switched to single-key input (no line editing), then a little
  // longer, so that the program is blocked in its read when the key comes. False after seconds.
  bool wait_for_key_mode();

  // Types `bytes` at the terminal and yields the moment they were handed over.
  Clock::time_point send(std::string_view bytes);

  // Waits for the program to end, killing it when it does not within seconds, and closes the
  // terminal. Yields the wait status, or nothing when it had to be killed.
  std::optional<int> finish();

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool translates_newline_ = false;
};

}  // namespace bench
