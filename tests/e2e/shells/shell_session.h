// A real interactive shell in a fresh pseudo-terminal, with job control on, as a person uses it:
// the test types command lines and keys, reads the screen, and watches the program's process, the
// shell's job, through /proc.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "process_inspection.h"
#include "pseudo_terminal.h"
#include "unique_fd.h"

namespace e2e {

// How one shell is started and how its language names what the tests ask of it.
struct ShellKind {
  const char* name;                  // for the test's name
  std::vector<std::string> command;  // argv; the first word looked up in PATH
  const char* last_status;           // the exit status of the last foreground command
  // What the shell says at the first `exit` with a job stopped, or running in the background,
  // before the second `exit` ends it; nothing where the first ends it.
  const char* stopped_jobs_warning;
  const char* running_jobs_warning;
  // The signal that ends a job left stopped when the shell exits.
  int ends_stopped_jobs_by;
};

inline void PrintTo(const ShellKind& shell, std::ostream* out) {
  *out << shell.name;
}

// The shells people use: bash, zsh, dash, mksh, fish and busybox's sh.
const std::vector<ShellKind>& shell_kinds();

// The shell's program when it is installed, nothing when not.
std::optional<std::string> installed(const ShellKind& shell);

class ShellSession {
 public:
  // Starts the shell, interactive, in its own session on a fresh terminal in its ordinary mode,
  // and waits for its first prompt. Throws std::runtime_error when it does not come.
  explicit ShellSession(const ShellKind& shell, const std::string& program);
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;
  ~ShellSession();  // every process of the session is killed

  const ShellKind& shell() const { return shell_; }
  const std::string& program() const { return program_; }
  PseudoTerminal& terminal() { return terminal_; }
  // The terminal's mode now, through the test's own descriptor of it.
  termios terminal_mode() const;

  // Types `bytes` on the keyboard, for whoever reads the terminal now.
  void type(std::string_view bytes);
  // Presses `keys` for the job's key waits.
  void press(std::string_view keys);

  // The terminal shows `text` after what earlier checks have matched.
  ::testing::AssertionResult shows(std::string_view text);
  // Marks the place in all that the terminal has shown, matched or not, from which
  // shown_since_mark() looks: whether `pieces` have come since, in order, with anything between
  // them, as a job's lines come where they interleave with the shell's own output. Matches nothing.
  void mark_transcript();
  ::testing::AssertionResult shown_since_mark(const std::vector<std::string_view>& pieces);
  // All that the terminal has shown since the mark, up to now, without waiting.
  std::string transcript_since_mark();

  // The shell is at its prompt and has done all that was typed before: it answers a command line
  // typed now. The screen up to its answer is matched.
  ::testing::AssertionResult at_prompt();

  // A command that writes an answer named `name`, `value` after the marker: a command line holds
  // it, and answer() finds what it wrote.
  static std::string answer_command(std::string_view name, std::string_view value);
  // The answer named `name` that the terminal shows next; the screen up to its end is matched.
  std::optional<std::string> answer(std::string_view name);

  // The shell's `jobs` says that its job is stopped; asked again until it does.
  ::testing::AssertionResult sees_job_stopped();

  // `exit` typed, and typed again after `warning` where there is one: the shell ends.
  ::testing::AssertionResult exits_after(const char* warning);

  // The exit status the shell has of its last foreground command is `expected`.
  ::testing::AssertionResult last_status_is(int expected);

  // The program runs as a job of this shell; its process, once seen.
  ::testing::AssertionResult has_job();
  pid_t job() const { return job_; }

  // The job is blocked in a key wait, having read all that was typed.
  ::testing::AssertionResult job_waits();
  // The job has stopped as a whole.
  ::testing::AssertionResult job_stops();
  // The job has ended.
  ::testing::AssertionResult job_ends();
  // The job has ended, killed by one of `signals` where the test sees how: once the shell has
  // ended, its jobs are the test's children.
  ::testing::AssertionResult job_ends_by(const std::vector<int>& signals);

  // The text of the file `name` in the shell's working directory, if there is one.
  std::optional<std::string> file_text(const std::string& name) const;

 private:
  // Reads what the terminal has shown until `found` says where a match ends in the unmatched
  // screen, or the deadline passes; the screen up to that end is then matched.
  template <typename Find>
  bool read_until(Find found);
  // Once the shell reads the terminal, types a line that runs `command`, if any, and then writes
  // an answer, `value`; yields what the shell showed after the line typed and before the answer,
  // and the answer.
  struct Reply {
    std::string shown;
    std::string value;
  };
  std::optional<Reply> ask(const std::string& value, const std::string& command = "");
  // Reads the screen until it shows the answer named `name`.
  std::optional<Reply> read_reply(std::string_view name);
  // The shell has ended, or waits for a line on the terminal.
  bool shell_reads();

  ShellKind shell_;
  std::string program_;
  std::string home_;
  PseudoTerminal terminal_;
  UniqueFd watch_;  // the terminal, as the shell's standard streams and for the test to look at
  KeyTerminal key_terminal_;
  std::unique_ptr<ChildProcess> child_;
  std::string screen_;      // shown and not yet matched
  std::string transcript_;  // all that was shown
  std::size_t mark_ = 0;
  pid_t job_ = -1;
  int questions_ = 0;
  unsigned long long typed_until_ = 0;  // the job's read count once it has read all pressed
};

}  // namespace e2e
