/*
 * Starts one program for a test, with streams set up as asked, and checks its behaviour from
 * outside. The constructor opens the streams, builds the command line and environment, and starts
 * the child. Afterwards the checks watch the child through /proc, its terminal and its output
 * until a deadline. They share `typed_until_`, the read count at which typed input has been taken
 * in, and `received_`, terminal output not yet matched. A test therefore matches expected output
 * with shows() before waits_quietly() or ends(), which fail on leftovers.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <system_error>
#include <thread>

#include "messages.h"
#include "patience.h"
#include "posix/sanitizers.h"
#include "process_inspection.h"

extern char** environ;

namespace e2e {

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// Takes the reason from errno, so it must come straight after the failed call, before anything
// else can change errno.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The file loses its name at once and lives only as long as a descriptor on it is open, so nothing
// has to be cleaned up after a run.
UniqueFd anonymous_file(std::string_view content = {}) {
  std::string path = temporary_directory() + "/e2e-XXXXXX";
  UniqueFd fd(mkstemp(path.data()));
  if (!fd) fail("mkstemp");
  unlink(path.c_str());
  if (fcntl(fd.get(), F_SETFD, FD_CLOEXEC) != 0) fail("fcntl");
  if (!content.empty() &&
      write(fd.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    fail("write");
  }
  // The write left the offset at the end. A child that shares this open file would otherwise meet
  // end of file at its first read.
  lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

UniqueFd open_device(const char* path, int flags) {
  UniqueFd fd(open(path, flags | O_CLOEXEC));
  if (!fd) fail(path);
  return fd;
}

// Reads with pread at offset 0, because the child shares the file's offset: a plain read would
// move the place where the program writes next. An empty file or a failed read gives an empty
// string.
std::string file_content(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) fail("fstat");
  std::string content(static_cast<std::size_t>(status.st_size), '\0');
  const ssize_t got = pread(fd, content.data(), content.size(), 0);
  content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return content;
}

// Fills a pipe, at its smallest size, until it takes no byte more; its writer end stays blocking.
// The number of bytes written.
std::size_t fill_pipe(int writer) {
#ifdef F_SETPIPE_SZ
  fcntl(writer, F_SETPIPE_SZ, 4096);  // the smallest; a larger one only takes longer to fill
#endif
  // Without O_NONBLOCK the write that finds the pipe full would block the driver for good, as
  // nobody reads yet.
  if (fcntl(writer, F_SETFL, O_NONBLOCK) != 0) fail("fcntl");
  std::size_t filled = 0;
  // Whole blocks first, then single bytes for a remainder too small for a block. In a pipe of 4096
  // bytes the first round writes one block, the second none, and the result is 4096.
  for (const std::size_t size : {std::size_t{4096}, std::size_t{1}}) {
    const std::string block(size, '#');
    for (;;) {
      const ssize_t written = write(writer, block.data(), block.size());
      if (written > 0) {
        filled += static_cast<std::size_t>(written);
      } else if (written < 0 && errno == EAGAIN) {
        break;
      } else if (!(written < 0 && errno == EINTR)) {
        fail("write to the pipe");
      }
    }
  }
  // The flag belongs to the open pipe end, not to the descriptor number, so the child would
  // inherit it and its writes would fail with EAGAIN instead of blocking.
  if (fcntl(writer, F_SETFL, 0) != 0) fail("fcntl");
  return filled;
}

std::vector<std::string> own_environment() {
  std::vector<std::string> list;
  for (char** entry = environ; *entry != nullptr; ++entry) list.emplace_back(*entry);
  return list;
}

// Sets NAME=value in `environment`, or appends `value` to what NAME holds when `separator` is
// given.
void set_variable(std::vector<std::string>& environment, const std::string& name,
                  const std::string& value, const char* separator = nullptr) {
  // The equals sign is part of the prefix, so that E2E_SHIM does not match a longer name that
  // begins the same way.
  const std::string prefix = name + "=";
  for (auto& entry : environment) {
    if (entry.starts_with(prefix)) {
      // With ":" as separator, ASAN_OPTIONS=a=1 becomes ASAN_OPTIONS=a=1:verify_asan_link_order=0.
      // A variable that is there but empty is simply set, so that the value does not begin with a
      // separator.
      entry = separator != nullptr && entry.size() > prefix.size() ? entry + separator + value
                                                                   : prefix + value;
      return;
    }
  }
  environment.push_back(prefix + value);
}

// A variable set to the empty string counts as not set.
std::string from_environment(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// `name` as a path that exec takes: found in PATH when it has no slash.
std::string command_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::istringstream dirs(from_environment("PATH", "/usr/bin:/bin"));
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry between two colons of PATH means the current directory.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

}  // namespace

std::string temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

bool installed(const std::string& command) {
  return access(command_path(command).c_str(), X_OK) == 0;
}

// The environment is asked at the first call only; a later change of E2E_PROGRAM has no effect.
// The two paths below work the same way.
const std::string& program_path() {
  static const std::string path = from_environment("E2E_PROGRAM", INTERRUPT_DEMO_PATH);
  return path;
}

const std::string& test_program_path() {
  static const std::string path = from_environment("E2E_TEST_PROGRAM", INTERRUPT_DEMO_TEST_PATH);
  return path;
}

const std::string& preload_shim_path() {
  static const std::string path = from_environment("E2E_PRELOAD_SHIM", E2E_PRELOAD_SHIM_PATH);
  return path;
}

// The driver is built as the program is, with the same sanitizers or none.
bool program_is_thread_sanitized() {
  return RT_POSIX_THREAD_SANITIZER;
}

bool program_is_sanitized() {
  return RT_POSIX_SANITIZED;
}

// The words of E2E_EMULATOR, split at blanks, so no single word can hold one. The first is looked
// up in PATH, as it may become the program to exec. An empty list means that the program runs
// directly.
const std::vector<std::string>& emulator() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> list;
    std::istringstream text(from_environment("E2E_EMULATOR", ""));
    for (std::string word; text >> word;) list.push_back(word);
    if (!list.empty()) list.front() = command_path(list.front());
    return list;
  }();
  return words;
}

// The order matters: the terminal must exist, with its mode adjusted, before streams are opened on
// it, and everything in `setup` must be in place before the child is made in the last statement.
ProgramRun::ProgramRun(RunOptions options) : options_(std::move(options)) {
  if (options_.controlling_terminal) {
    terminal_ = std::make_unique<PseudoTerminal>();
    if (options_.adjust_mode) {
      termios mode = terminal_->mode();
      options_.adjust_mode(mode);
      terminal_->set_mode(mode);
    }
    // Read back from the terminal, so it holds the mode the terminal really took.
    // bring_to_foreground() returns to this mode.
    mode_before_ = terminal_->mode();
    struct stat device {};
    if (fstat(terminal_->program_side(), &device) != 0) fail("fstat");
    key_terminal_ = KeyTerminal{.device = device.st_rdev,
                                .file_system = device.st_dev,
                                .descriptor = terminal_->program_side()};
  }

  ChildSetup setup;
  std::vector<UniqueFd> held;  // descriptors that only the child keeps
  // Gives the descriptor that becomes the child's stream `index` (0 input, 1 output, 2 error), or
  // -1 for a closed one. What the driver reads later goes into a member; the rest goes into
  // `held`.
  const auto stream = [&](Stream kind, int index) -> int {
    switch (kind) {
      case Stream::terminal: {
        if (!terminal_) throw std::logic_error("a terminal stream needs a controlling terminal");
        // O_NOCTTY keeps this open from making the terminal the driver's own controlling terminal.
        // Each stream opens the terminal anew, so status flags set on one do not show on another.
        held.push_back(open_device(terminal_->path().c_str(), O_RDWR | O_NOCTTY));
        return held.back().get();
      }
      case Stream::null:
        held.push_back(open_device("/dev/null", index == 0 ? O_RDONLY : O_WRONLY));
        return held.back().get();
      case Stream::full:
        // Every write to /dev/full fails with ENOSPC, as on a full disk.
        held.push_back(open_device("/dev/full", O_WRONLY));
        return held.back().get();
      case Stream::stopped_terminal: {
        if (!terminal_) throw std::logic_error("a terminal stream needs a controlling terminal");
        // With O_NONBLOCK a write that the terminal cannot take fails with EAGAIN instead of
        // blocking.
        held.push_back(open_device(terminal_->path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        terminal_->stop_output();
        return held.back().get();
      }
      case Stream::nonblocking_terminal: {
        if (!terminal_) throw std::logic_error("a terminal stream needs a controlling terminal");
        held.push_back(open_device(terminal_->path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        return held.back().get();
      }
      case Stream::stalled_pipe: {
        int ends[2];
        if (pipe(ends) != 0) fail("pipe");
        output_pipe_.reset(ends[0]);
        held.emplace_back(ends[1]);
        for (const int end : ends) {
          if (fcntl(end, F_SETFD, FD_CLOEXEC) != 0) fail("fcntl");
        }
        // Filled before the child starts, so that the program's very first write finds no room.
        // The count is kept because output() has to cut the filler off again.
        filler_ = fill_pipe(ends[1]);
        if (fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) fail("fcntl");
        // Until release_output() sets this, output() leaves the pipe alone; reading it would make
        // room and end the stall.
        output_released_ = false;
        return ends[1];
      }
      case Stream::hung_up_terminal: {
        // `other` lives only until the return below, so the held descriptor outlasts it. Once the
        // master side of a pseudo-terminal is closed, writes to the terminal fail with EIO.
        const PseudoTerminal other;
        held.push_back(open_device(other.path().c_str(), O_RDWR | O_NOCTTY));
        return held.back().get();
      }
      case Stream::closed:
        return -1;
      case Stream::file: {
        // Kept in a member, not in `held`, since output(), errors() and input_offset() look at
        // these files while the child runs and after it has ended.
        UniqueFd& file = index == 0 ? input_file_ : index == 1 ? output_file_ : error_file_;
        file = anonymous_file(index == 0 ? options_.input_content : std::string_view{});
        return file.get();
      }
      case Stream::pipe:
      case Stream::broken_pipe: {
        int ends[2];
        if (pipe(ends) != 0) fail("pipe");
        UniqueFd reader(ends[0]);
        held.emplace_back(ends[1]);
        for (const int end : ends) {
          if (fcntl(end, F_SETFD, FD_CLOEXEC) != 0) fail("fcntl");
        }
        // For a broken pipe `reader` keeps the only reading end and closes it on return, before
        // the child starts: the program's writes then raise SIGPIPE or fail with EPIPE.
        if (kind == Stream::pipe) {
          if (fcntl(reader.get(), F_SETFL, O_NONBLOCK) != 0) fail("fcntl");
          output_pipe_ = std::move(reader);
        }
        return ends[1];
      }
    }
    return -1;
  };
  setup.stdio = {stream(options_.input, 0), stream(options_.output, 1), stream(options_.error, 2)};

  // Asking for a shim or a seam mode selects the test program even where `test_build` itself is
  // false.
  const bool test_build =
      options_.test_build || !options_.shim_mode.empty() || !options_.seam_modes.empty();
  // Builds the command from the outside in: the wrapper, the emulator, the program, then its
  // arguments. The first two may be empty, so the file to exec is whatever ends up in front: the
  // wrapper if there is one, else the emulator, else the program.
  setup.arguments = options_.run_under;
  if (!setup.arguments.empty()) setup.arguments.front() = command_path(setup.arguments.front());
  setup.arguments.insert(setup.arguments.end(), emulator().begin(), emulator().end());
  setup.arguments.push_back(test_build ? test_program_path() : program_path());
  setup.program = setup.arguments.front();
  setup.arguments.insert(setup.arguments.end(), options_.arguments.begin(),
                         options_.arguments.end());
  setup.environment = options_.environment ? *options_.environment : own_environment();
  if (!options_.shim_mode.empty()) {
    set_variable(setup.environment, "LD_PRELOAD", preload_shim_path());
    set_variable(setup.environment, "E2E_SHIM", options_.shim_mode);
    // A sanitizer runtime wants to be the first library; here the preloaded one is.
    set_variable(setup.environment, "ASAN_OPTIONS", "verify_asan_link_order=0", ":");
  }
  if (!options_.seam_modes.empty()) {
    set_variable(setup.environment, "E2E_SEAMS", options_.seam_modes);
  }
  // Appended after a colon, so that options already in the variable stay in force.
  if (!options_.leak_check) set_variable(setup.environment, "LSAN_OPTIONS", "detect_leaks=0", ":");
  if (terminal_) setup.controlling_terminal = terminal_->path();
  setup.directory = temporary_directory();  // where a core file would go
  setup.ignored_signals = options_.ignored_signals;
  // A background job, reported stops and an ignored hangup all concern the session's leader, so
  // each of them turns this on even where the option itself is off.
  setup.foreground_job = options_.foreground_job || options_.background_job ||
                         options_.shell_reports_stops || !options_.hang_up_signalled;
  setup.background_job = options_.background_job;
  setup.reports_stops = options_.shell_reports_stops;
  // Set before the child starts, so that the program finds the shell's mode on the terminal.
  // `mode_before_` stays as it was, for bring_to_foreground() to put back.
  if (options_.shell_mode_in_background) {
    termios mode = mode_before_;
    options_.shell_mode_in_background(mode);
    terminal().set_mode(mode);
  }
  setup.blocked_signals = options_.blocked_signals;
  setup.limits = options_.limits;
  setup.leader_ignores_hangup = !options_.hang_up_signalled;
  setup.open_descriptors = options_.open_descriptors;

  // `held` closes when the constructor returns, so the child must have its own copies by then.
  // With the driver's writing end gone, output() can see the end of a pipe.
  child_ = std::make_unique<ChildProcess>(setup);
}

PseudoTerminal& ProgramRun::terminal() {
  if (!terminal_) {
    throw std::logic_error("the test acts on the terminal of a run that has none (a test error)");
  }
  return *terminal_;
}

void ProgramRun::type(std::string_view bytes) {
  PseudoTerminal& keyboard = terminal();
  // Once the program has read this far, it has read these bytes as well.
  const unsigned long long now = bytes_read(pid()).value_or(0);
  // With 1000 bytes read so far, typing 3 sets the mark to 1003; typing 2 more before the program
  // reads sets it to 1005. If the program has meanwhile read past the mark, to 1500 say, the 2
  // bytes count from there: 1502.
  typed_until_ = std::max(typed_until_, now) + bytes.size();
  keyboard.type(bytes);
}

std::optional<bool> ProgramRun::blocked_in_key_wait() const {
  if (!key_terminal_) return false;
  // The qualifier is needed, as the member's own name hides the free function.
  return e2e::blocked_in_key_wait(pid(), *key_terminal_);
}

// Waits until as many bytes as expected are there, then compares only that many. With "abcd"
// received, a match of "ab" leaves "cd" for the next check; a mismatch leaves everything in place.
AssertionResult ProgramRun::shows(std::string_view bytes) {
  if (!terminal_) return AssertionFailure() << "the run has no terminal";
  const auto until = deadline();
  while (received_.size() < bytes.size()) {
    // Asked before the read: if the program had ended by now, the read below gets all it wrote. In
    // the other order, bytes written between the two steps would be missed.
    const bool ended = child_->ended();
    terminal_->read_available(received_);
    if (ended || received_.size() >= bytes.size() || Clock::now() >= until) break;
    terminal_->wait_readable(child_->exit_descriptor(),
                             child_->exit_wait(milliseconds_left(until)));
  }
  if (received_.compare(0, bytes.size(), bytes) != 0) {
    auto failure = AssertionFailure() << "expected on the terminal " << escaped(bytes)
                                      << "\n but it showed " << escaped(received_);
    if (child_->ended()) {
      failure << "\n and the program ended: "
              << ::testing::PrintToString(*child_->wait_end(Clock::now()));
    }
    return failure;
  }
  received_.erase(0, bytes.size());
  return AssertionSuccess();
}

// Call it only after child_->ended() was true: wait_end() is given a deadline that has already
// come, and its result is used without a check.
AssertionResult ProgramRun::ended_early() {
  return AssertionFailure() << "the program ended ("
                            << ::testing::PrintToString(*child_->wait_end(Clock::now()))
                            << ") instead of waiting for a key";
}

AssertionResult ProgramRun::waits_quietly() {
  if (!terminal_) return AssertionFailure() << "the run has no terminal, so no key wait";
  bool ended = false;
  const bool waiting = wait_for(
      [&] {
        if (child_->ended()) return ended = true;
        // In this order: a thread seen waiting after the typed bytes were read waits for more.
        return bytes_read(pid()).value_or(0) >= typed_until_ &&
               blocked_in_key_wait().value_or(false);
      },
      deadline());
  // Tested first, because an ended program also makes the wait succeed.
  if (ended) return ended_early();
  if (!waiting) return AssertionFailure() << "the program did not come to wait for a key";

  if (terminal_ && !terminal_->hung_up()) {
    // Only the first key wait of the run sets `wait_mode_`; later ones leave it.
    if (!wait_mode_) wait_mode_ = terminal_->mode();
    // The program is blocked now, so what it wrote before waiting can be read. Anything that
    // shows() has not taken is output the test did not expect.
    terminal_->read_available(received_);
    if (!received_.empty()) {
      return AssertionFailure() << "while waiting for a key the program wrote "
                                << escaped(received_);
    }
  }
  if (output_file_ || output_pipe_) {
    const std::string written = output();
    if (!written.empty()) {
      return AssertionFailure() << "standard output received " << escaped(written)
                                << " while the program waits for a key";
    }
  }
  return AssertionSuccess();
}

// Like waits_quietly(), but content with any blocking system call, such as a write to a stalled
// pipe, and without a look at the output.
AssertionResult ProgramRun::settles() {
  bool ended = false;
  const bool settled = wait_for(
      [&] {
        if (child_->ended()) return ended = true;
        return bytes_read(pid()).value_or(0) >= typed_until_ && blocked(pid()).value_or(false);
      },
      deadline());
  if (ended) return ended_early();
  if (!settled) return AssertionFailure() << "the program did not come to block";
  return AssertionSuccess();
}

AssertionResult ProgramRun::stopped_in_mode(const termios& mode) {
  // Nothing is known when a thread vanishes during the look; that counts as not stopped, and the
  // next round looks again.
  if (!wait_for([&] { return child_->ended() || every_thread_stopped(pid()).value_or(false); },
                deadline())) {
    return AssertionFailure() << "the program did not stop as a whole";
  }
  if (child_->ended()) return ended_early();
  // Nothing of the program runs now, so nothing changes the mode meanwhile.
  const termios seen = terminal().mode();
  if (seen == mode) return AssertionSuccess();
  return AssertionFailure() << "while stopped the terminal's mode is " << describe(seen)
                            << "\n instead of " << describe(mode);
}

// Goes by the state of the process's first thread; stopped_in_mode() is the check that asks all
// threads.
AssertionResult ProgramRun::stops() {
  if (wait_for([&] { return child_->ended() || stopped(pid()).value_or(false); }, deadline()) &&
      !child_->ended()) {
    return AssertionSuccess();
  }
  return child_->ended() ? ended_early() : AssertionFailure() << "the program did not stop";
}

AssertionResult ProgramRun::continues() {
  signal(SIGCONT);
  // A process that cannot be inspected counts as still stopped, so only a state really seen ends
  // the wait with success.
  if (wait_for([&] { return child_->ended() || !stopped(pid()).value_or(true); }, deadline()) &&
      !child_->ended()) {
    return AssertionSuccess();
  }
  return child_->ended() ? ended_early() : AssertionFailure() << "the program did not continue";
}

AssertionResult ProgramRun::mode_becomes(const termios& mode) {
  termios seen{};
  PseudoTerminal& watched = terminal();
  // `seen` keeps the mode of the latest look, for the message if the wait fails.
  if (wait_for([&] { return (seen = watched.mode()) == mode; }, deadline())) {
    return AssertionSuccess();
  }
  return AssertionFailure() << "the terminal's mode stayed " << describe(seen) << "\n instead of "
                            << describe(mode);
}

AssertionResult ProgramRun::ends(const ExitStatus& expected) {
  const auto end = child_->wait_end(deadline());
  if (!end) return AssertionFailure() << "the program did not end";
  if (*end != expected) {
    return AssertionFailure() << "the program ended with " << ::testing::PrintToString(*end)
                              << " instead of " << ::testing::PrintToString(expected);
  }
  // The program is gone, so this read is the last; whatever is left in `received_` was never
  // matched by shows().
  if (terminal_) terminal_->read_available(received_);
  if (!received_.empty()) {
    return AssertionFailure() << "the program wrote more to the terminal: " << escaped(received_);
  }
  return AssertionSuccess();
}

// Gives everything written so far, not just what is new. Reading a pipe removes the bytes, so
// `piped_` collects them across calls.
std::string ProgramRun::output() {
  if (output_file_) return file_content(output_file_.get());
  if (!output_pipe_ || !output_released_) return {};
  // Asked before reading, so that bytes written just before the end are not taken for missing.
  const bool whole = child_->ended();
  for (;;) {
    char buffer[4096];
    // Gives 0 once no writing end is open any more, and EAGAIN while the pipe is empty but still
    // has a writer.
    const ssize_t got = read(output_pipe_.get(), buffer, sizeof buffer);
    if (got > 0) {
      piped_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Once the program has ended its writes are all in the pipe; before, take what is there.
    if (got < 0 && errno == EAGAIN && whole) {
      pollfd readable{output_pipe_.get(), POLLIN, 0};
      poll(&readable, 1, milliseconds_left(deadline()));
      continue;
    }
    // Cuts off the filler: with 4096 bytes of it and 4101 read, the last 5 are the program's. The
    // minimum covers a pipe not yet read past its filler, where substr would throw.
    return piped_.substr(std::min(filler_, piped_.size()));
  }
}

bool ProgramRun::has_read_all_typed() const {
  return bytes_read(pid()).value_or(0) >= typed_until_;
}

// Takes nothing away, so a later shows() still finds these bytes. The reference is to the live
// buffer and changes with later calls.
const std::string& ProgramRun::screen() {
  if (terminal_) terminal_->read_available(received_);
  return received_;
}

void ProgramRun::release_output() {
  // Must come first, as output() returns early while this is false.
  output_released_ = true;
  output();  // takes the filler out, which makes room for the program's bytes
}

std::string ProgramRun::errors() {
  std::string text = error_file_ ? file_content(error_file_.get()) : "";
  if (emulator().empty()) return text;
  // qemu-user reports a death by a signal that may dump core, whether it dumped one or not (it
  // writes none where the limit or the dumpable flag forbids one): its line, not the program's.
  constexpr std::string_view kEmulatorReport = "qemu: uncaught target signal ";
  // After an erase the search resumes at the same place, so reports on successive lines all go. A
  // match in the middle of a line is the program's own text and stays; stepping one past it keeps
  // it from being found again.
  for (std::size_t at = text.find(kEmulatorReport); at != std::string::npos;
       at = text.find(kEmulatorReport, at)) {
    if (at != 0 && text[at - 1] != '\n') {
      ++at;
      continue;
    }
    const std::size_t end = text.find('\n', at);
    // Takes the newline along, so "a", a report and "b" on three lines become "a" and "b" on two.
    // A report without a newline is cut to the end of the text.
    text.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return text;
}

// The child's input shares this file's offset, so a seek by 0 tells how far the program has read
// without moving it. It is -1 when input is not a file.
long ProgramRun::input_offset() const {
  return input_file_ ? static_cast<long>(lseek(input_file_.get(), 0, SEEK_CUR)) : -1;
}

AssertionResult ProgramRun::shell_has_terminal() {
  PseudoTerminal& watched = terminal();
  // A session leader's process group has the leader's own process id as its number, so the two can
  // be compared directly.
  if (wait_for([&] { return watched.foreground_group() == child_->leader(); }, deadline())) {
    return AssertionSuccess();
  }
  return AssertionFailure() << "the stand-in shell did not take the terminal back";
}

bool ProgramRun::shell_waits() const {
  return blocked(child_->leader()).value_or(false);
}

// The signal is only the request; the result comes from watching the terminal's foreground group
// change.
AssertionResult ProgramRun::shell_takes_terminal() {
  child_->signal_leader(SIGURG);
  return shell_has_terminal();
}

void ProgramRun::bring_to_foreground(bool continued) {
  // A shell that reports stops has acted on the job's last stop before its fg: it would take the
  // terminal back after.
  if (options_.shell_reports_stops) wait_for([&] { return shell_waits(); }, deadline());
  // Before the signal, so that the mode is in place when the leader acts on it.
  terminal().set_mode(mode_before_);
  child_->signal_leader(continued ? SIGUSR1 : SIGUSR2);
}

}  // namespace e2e
