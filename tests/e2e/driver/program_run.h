// One run of the demonstration program as a test drives it: under a fresh pseudo-terminal or none,
// with standard input, output and error where the test puts them; and the observations a test
// makes of it, each waiting for its event with a generous deadline.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "exit_status.h"
#include "process_inspection.h"
#include "pseudo_terminal.h"
#include "unique_fd.h"

// At the start of a test that preloads the library of tests/e2e/shim: skips it where the dynamic
// loader takes no LD_PRELOAD (macOS, whose loader interposes only libraries built for it).
#ifdef __APPLE__
#define E2E_REQUIRES_PRELOAD() GTEST_SKIP() << "needs a loader that takes LD_PRELOAD"
#else
#define E2E_REQUIRES_PRELOAD() static_cast<void>(0)
#endif

namespace e2e {

// Where a standard stream of the program goes.
enum class Stream {
  terminal,     // the pseudo-terminal
  null,         // /dev/null
  file,         // a file of the test's
  pipe,         // a pipe the test reads
  broken_pipe,  // a pipe whose reader has gone before the program starts
  closed,       // no descriptor at all
  full,         // /dev/full, where every write fails
  // The terminal opened non-blocking (as another program may leave it), with its output stopped,
  // as by Ctrl+S, until the test resumes it.
  stopped_terminal,
  // The terminal opened non-blocking, as another program may leave it, its output running.
  nonblocking_terminal,
  // A pipe the test has filled before the start, so that a write into it blocks, as when its
  // reader is slow, until the test begins to read.
  stalled_pipe,
  // Another pseudo-terminal than the run's, which has hung up before the start.
  hung_up_terminal,
};

// The programs a run starts: the program, its test build (with the runtime's seams, dynamically
// linked), and the library the test build can preload; those of this build unless the environment
// names others (E2E_PROGRAM, E2E_TEST_PROGRAM, E2E_PRELOAD_SHIM), as for a build for another
// machine. E2E_EMULATOR, when set, is the command that runs them there, words separated by blanks
// (the first looked up in PATH), e.g. "qemu-aarch64-static -L /usr/aarch64-linux-gnu".
const std::string& program_path();
const std::string& test_program_path();
const std::string& preload_shim_path();
// The program is built with a sanitizer, whose runtime takes more address space and descriptors
// than a small limit leaves it.
bool program_is_sanitized();
// Built with ThreadSanitizer, whose runtime catches signals itself and may hold one back.
bool program_is_thread_sanitized();
const std::vector<std::string>& emulator();

// Where the tests' own files go: TMPDIR, or /tmp.
std::string temporary_directory();
// `command` can be run: a path to a program, or the name of one found in PATH.
bool installed(const std::string& command);

// Every member has an initializer, so that a test names only what it sets:
// ProgramRun run({.output = Stream::pipe, .shim_mode = "fail:pipe"}).
struct RunOptions {
  bool controlling_terminal = true;
  Stream input = Stream::terminal;
  std::string input_content = {};  // what the file holds when input is Stream::file
  Stream output = Stream::terminal;
  Stream error = Stream::file;
  std::vector<std::string> arguments = {};                   // after argv[0]
  std::optional<std::vector<std::string>> environment = {};  // the test's own unless given
  std::vector<int> ignored_signals = {};                     // ignored when the program starts
  bool foreground_job = false;  // run by a stand-in shell, so that SIGTSTP can stop it
  // Run by a stand-in shell in the background, until bring_to_foreground; the terminal meanwhile
  // in the shell's own mode, this adjustment of the mode from before (a line editor's).
  bool background_job = false;
  std::function<void(termios&)> shell_mode_in_background = {};
  // The stand-in shell of the job reports its stops: it takes the terminal back when the job stops,
  // in the mode the job left, and bring_to_foreground gives it back (child_process.h).
  bool shell_reports_stops = false;
  int open_descriptors = 0;                        // left open from 3 on when the program starts
  std::function<void(termios&)> adjust_mode = {};  // the terminal's mode before the run
  // Runs the test build with the preload library, in this mode of it (tests/e2e/shim).
  std::string shim_mode = {};
  // Runs the test build with its seams in these modes (tests/e2e/seams).
  std::string seam_modes = {};
  std::vector<int> blocked_signals = {};  // blocked when the program starts
  std::vector<ResourceLimit> limits = {};
  // When false, the program runs as a foreground job whose session leader passes no SIGHUP on, so
  // that a hang-up of the terminal reaches it by the terminal alone.
  bool hang_up_signalled = true;
  // Runs the test build, without a seam or the preload library: the dynamically linked program,
  // whose calls into the C library a checker can intercept.
  bool test_build = false;
  // LeakSanitizer's check at the ordinary exit, where the program has it: it traces every thread
  // of the process to stop it, waiting for each to stop by the SIGSTOP it sends, so a tracer of the
  // test's own (a process has one at most) or a SIGCONT sent at that moment, which discards that
  // SIGSTOP, leaves the exit waiting for ever.
  bool leak_check = true;
  // A command the program runs under, as a checker or a tracer runs what follows it on its command
  // line, without a new process: its words, the first looked up in PATH, before the emulator's.
  std::vector<std::string> run_under = {};
};

class ProgramRun {
 public:
  explicit ProgramRun(RunOptions options = {});
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return child_->pid(); }
  bool has_terminal() const { return terminal_ != nullptr; }
  // The run's terminal; a step that needs one in a run without one is the test's fault, thrown as
  // std::logic_error.
  PseudoTerminal& terminal();
  const termios& mode_before() const { return mode_before_; }
  // The mode the terminal had at the first key wait seen, once one has been.
  const std::optional<termios>& wait_mode() const { return wait_mode_; }

  void type(std::string_view bytes);
  // Every thread blocked, one of them in a wait for a key on the run's terminal
  // (process_inspection.h). Never in a run without a terminal, whose waits yield at once; nothing
  // once the program has ended.
  std::optional<bool> blocked_in_key_wait() const;
  void signal(int sig) const { child_->signal(sig); }
  // The stand-in shell of a background job sets the terminal to its mode from before the run and
  // gives it to the job, with a continue or without.
  void bring_to_foreground(bool continued);
  // The stand-in shell has the terminal: it has taken it back at a stop (shell_reports_stops).
  ::testing::AssertionResult shell_has_terminal();
  // The stand-in shell of a job waits for the job's next report, having acted on every stop it was
  // told of (shell_reports_stops).
  bool shell_waits() const;
  // The stand-in shell takes the terminal from the job without stopping it (shell_reports_stops),
  // and has it.
  ::testing::AssertionResult shell_takes_terminal();

  // The program writes exactly `bytes` next on the terminal.
  ::testing::AssertionResult shows(std::string_view bytes);

  // The program comes to block in a key wait, having read all that was typed, and has written
  // nothing more: not to the terminal, nor to a file or pipe as standard output.
  ::testing::AssertionResult waits_quietly();

  // The program has read all that was typed and every thread of it is blocked, in whatever call:
  // a moment the test chooses, such as a write into a stalled pipe.
  ::testing::AssertionResult settles();

  ::testing::AssertionResult stops();
  // The whole process is stopped, and the terminal is meanwhile in `mode`.
  ::testing::AssertionResult stopped_in_mode(const termios& mode);
  ::testing::AssertionResult continues();
  ::testing::AssertionResult mode_becomes(const termios& mode);

  // The program ends as `expected` and has written nothing more to the terminal.
  ::testing::AssertionResult ends(const ExitStatus& expected);
  // How the program ended, once it has; nothing when it does not end within the driver's patience.
  std::optional<ExitStatus> end() { return child_->wait_end(deadline()); }
  // The same, waiting until `until` at most.
  std::optional<ExitStatus> end(Clock::time_point until) { return child_->wait_end(until); }

  // The program has read all that was typed so far.
  bool has_read_all_typed() const;
  // All the terminal has shown that no shows() has matched yet, read up to now.
  const std::string& screen();

  // What a file or pipe as standard output has received so far; the whole of it once the run ended.
  std::string output();
  // The terminal's output, stopped for a Stream::stopped_terminal, goes on.
  void resume_output() { terminal().resume_output(); }
  // The test begins to read a Stream::stalled_pipe; output() tells nothing of it before.
  void release_output();

  // What the program wrote to standard error so far (without what an emulator adds of its own).
  std::string errors();
  // How far the program has read a file as standard input.
  long input_offset() const;

 private:
  ::testing::AssertionResult ended_early();

  RunOptions options_;
  std::unique_ptr<PseudoTerminal> terminal_;
  std::optional<KeyTerminal> key_terminal_;  // the terminal as a key wait's, where there is one
  termios mode_before_{};
  std::optional<termios> wait_mode_;
  UniqueFd input_file_;
  UniqueFd output_file_;
  UniqueFd output_pipe_;
  UniqueFd error_file_;
  std::unique_ptr<ChildProcess> child_;
  std::string received_;    // terminal bytes not yet matched
  std::string piped_;       // what the output pipe has delivered
  std::size_t filler_ = 0;  // the test's own bytes at the start of a stalled pipe
  bool output_released_ = true;
  unsigned long long typed_until_ = 0;  // the program's read count once it has read all typed
};

}  // namespace e2e
