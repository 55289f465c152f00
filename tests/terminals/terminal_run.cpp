// A terminal run. The terminal starts a small shell script that runs the viewer under script(1),
// which logs the bytes the terminal sends (--log-in) and the viewer's lines (--log-out), each
// session's logs named by its own process id, so that a terminal that starts a second session
// cannot mix its logs into the first's. Each press is followed by a fence, the k key, whose line
// tells that everything the press sent has been read and shown: the bytes and lines before it are
// the press's. A lone Esc press waits for its own line first, as a fence within the decoder's
// Escape deadline would make the two one Alt+k. A press that opens a menu of the terminal's is
// followed by Escape first, which closes the menu, so that the fence reaches the viewer.
#include "terminal_run.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "process_inspection.h"
#include "unique_fd.h"

namespace terminals {
namespace {

using e2e::ChildProcess;
using e2e::ChildSetup;
using e2e::Clock;
using e2e::UniqueFd;
using namespace std::chrono_literals;

// Generous: a terminal drawing with software OpenGL on a loaded machine starts slowly, and a run
// that behaves never comes near these.
constexpr auto kStartPatience = 90s;
constexpr auto kPressPatience = 30s;
constexpr auto kPollInterval = 10ms;
// How long a terminal that strands events is left before the suite makes it look at them.
constexpr auto kNudgeInterval = 2s;
constexpr char kShiftKey[] = "50";  // the left Shift's X key code

constexpr char kBannerEnd[] = "Ctrl+D ends.";

// Where the pointer stands, across and down: within every terminal's window, which most put at
// the top left of the screen and some a little further in.
constexpr char kPointer[] = "150";

void write_file(const std::string& path, const std::string& text, bool executable) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), executable ? 0755 : 0644);
}

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Waits until `ready` holds, looking every kPollInterval; false when `patience` passed first.
template <typename Ready>
bool wait_until(Ready ready, Clock::duration patience) {
  const auto until = Clock::now() + patience;
  for (;;) {
    if (ready()) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The codes at the start of a viewer line ("224 72  Up"), or nothing for a line of another shape.
std::optional<Codes> codes_of_line(const std::string& line) {
  Codes codes;
  std::size_t i = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    int code = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
      code = code * 10 + (line[i++] - '0');
    codes.push_back(code);
    if (i == line.size() || line.compare(i, 2, "  ") == 0) return codes;
    if (line[i] != ' ') return std::nullopt;
    ++i;
  }
  return std::nullopt;
}

// The fence: the k key, which no press of the suite involves; K while Caps Lock is on.
constexpr unsigned kFenceKeycode = 45;

bool is_fence(char byte) {
  return byte == 'k' || byte == 'K';
}
bool is_fence_line(const std::string& line) {
  const auto codes = codes_of_line(line);
  return codes && codes->size() == 1 && is_fence(static_cast<char>(codes->front()));
}

// What script(1) logged of one session: the first line of each log is its own header.
struct SessionLogs {
  std::string input;               // the bytes the terminal sent
  std::vector<std::string> lines;  // the complete lines the viewer wrote, carriage returns removed
};

std::string after_header(const std::string& log) {
  const auto end = log.find('\n');
  return end == std::string::npos ? std::string() : log.substr(end + 1);
}

class Run {
 public:
  Run(const Terminal& terminal, const RunSetup& setup)
      : terminal_(terminal), setup_(setup), dir_(setup.directory) {
    outcome_.terminal = &terminal;
  }

  TerminalOutcome run() {
    if (!start()) return outcome_;
    const std::vector<Press>& all = presses();
    for (std::size_t i = 0; i < all.size() && outcome_.broken.empty(); ++i) {
      const bool last = i + 1 == all.size();
      PressOutcome outcome;
      outcome.press = &all[i];
      if (const Interception* interception = intercepted(all[i]);
          interception && interception->handling == Handling::not_pressed) {
        outcome_.presses.push_back(outcome);
        continue;
      }
      outcome.pressed = true;
      if (!(last ? press_last(all[i], outcome) : press(all[i], outcome))) break;
      outcome_.presses.push_back(outcome);
    }
    return outcome_;
  }

  ~Run() {
    // The sessions first: a viewer that was not ended, and the script(1) around it, which keep a
    // tmux or screen server running after its terminal has gone.
    // Each only while its command line is still this run's, not a later process with its id.
    for (const std::string& session : sessions()) {
      end_if_running(std::atoi(read_file(dir_ + "/viewer." + session).c_str()), setup_.viewer);
      end_if_running(std::atoi(session.c_str()), dir_);
    }
    // Then the terminal's process group, then the display, whose end takes what is left with it.
    if (terminal_process_) kill(-terminal_process_->pid(), SIGTERM);
    if (terminal_process_ && !terminal_process_->wait_end(Clock::now() + 5s)) {
      kill(-terminal_process_->pid(), SIGKILL);
    }
    terminal_process_.reset();
    if (display_) display_->signal(SIGTERM);
    if (display_ && !display_->wait_end(Clock::now() + 5s)) display_->signal(SIGKILL);
  }

 private:
  // Ends `pid` when its command line holds `mark`.
  static void end_if_running(pid_t pid, const std::string& mark) {
    if (pid <= 0) return;
    const std::string command = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (command.find(mark) != std::string::npos) kill(pid, SIGTERM);
  }

  const Interception* intercepted(const Press& press) const {
    for (const Interception& interception : terminal_.interceptions) {
      if (interception.press == press.label) return &interception;
    }
    return nullptr;
  }

  UniqueFd log_file(const std::string& name) const {
    return UniqueFd(
        open((dir_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }

  std::vector<std::string> environment() const {
    return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir_ + "/home",
            "XDG_RUNTIME_DIR=" + dir_ + "/runtime", "DISPLAY=" + display_name_, "LANG=C.UTF-8",
            "LC_ALL=C.UTF-8", "SHELL=/bin/sh", "USER=root", "LOGNAME=root",
            // kitty and alacritty draw with OpenGL, which Mesa renders in software here.
            "LIBGL_ALWAYS_SOFTWARE=1",
            // GTK's accessibility bus would wait for a session bus that is not there.
            "NO_AT_BRIDGE=1", "TMUX_TMPDIR=" + dir_ + "/runtime",
            "SCREENDIR=" + dir_ + "/runtime/screen"};
  }

  bool skip(const std::string& reason) {
    outcome_.skipped = reason;
    return false;
  }
  bool broken(const std::string& reason) {
    outcome_.broken = reason;
    return false;
  }

  // Starts a program with the run's environment, its output to a log of its own.
  std::unique_ptr<ChildProcess> start_program(const std::vector<std::string>& arguments,
                                              const std::string& log, int output = -1) {
    const UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const UniqueFd errors = log_file(log);
    ChildSetup child;
    child.program = *find_program(arguments[0]);
    child.arguments = arguments;
    child.environment = environment();
    child.stdio = {null.get(), output >= 0 ? output : errors.get(), errors.get()};
    child.directory = dir_;
    return std::make_unique<ChildProcess>(child);
  }

  bool start_display() {
    if (!find_program("Xvfb")) return skip("Xvfb is not installed (Debian package xvfb)");
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return skip("no pipe for Xvfb's display number");
    UniqueFd reader(ends[0]), writer(ends[1]);
    // Xvfb picks a free display number and writes it to its standard output, the pipe.
    display_ = start_program(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        "xvfb.log", writer.get());
    writer.reset();
    std::string number;
    const auto until = Clock::now() + kStartPatience;
    while (Clock::now() < until && number.find('\n') == std::string::npos) {
      char buffer[16];
      const ssize_t got = read(reader.get(), buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<std::size_t>(got));
    }
    if (number.find('\n') == std::string::npos) {
      return skip("Xvfb did not start: " + read_file(dir_ + "/xvfb.log"));
    }
    display_name_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  void write_scripts() {
    mkdir((dir_ + "/home").c_str(), 0700);
    mkdir((dir_ + "/runtime").c_str(), 0700);
    mkdir((dir_ + "/runtime/screen").c_str(), 0700);
    write_file(dir_ + "/session.sh",
               "#!/bin/sh\n"
               "echo $$ >> " +
                   dir_ +
                   "/sessions\n"
                   "exec script -q -f --log-in " +
                   dir_ + "/in.$$ --log-out " + dir_ + "/out.$$ -c \"" + dir_ + "/viewer.sh $$\"\n",
               true);
    write_file(dir_ + "/viewer.sh",
               "#!/bin/sh\n"
               "echo $$ > " +
                   dir_ +
                   "/viewer.$1\n"
                   "exec " +
                   setup_.viewer + "\n",
               true);
  }

  std::vector<std::string> sessions() const {
    std::istringstream lines(read_file(dir_ + "/sessions"));
    std::vector<std::string> list;
    for (std::string line; std::getline(lines, line);) list.push_back(line);
    return list;
  }

  SessionLogs logs() const {
    SessionLogs logs;
    logs.input = after_header(read_file(dir_ + "/in." + session_));
    std::istringstream output(after_header(read_file(dir_ + "/out." + session_)));
    for (std::string line; std::getline(output, line);) {
      if (output.eof()) break;  // not complete yet
      std::erase(line, '\r');
      logs.lines.push_back(line);
    }
    return logs;
  }

  bool start() {
    if (!find_program(terminal_.program)) {
      return skip(terminal_.program + " is not installed (Debian package " + terminal_.package +
                  ")");
    }
    if (!find_program(terminal_.arguments[0])) {
      return skip(terminal_.arguments[0] + " is not installed");
    }
    if (!find_program("xdotool")) return skip("xdotool is not installed (Debian package xdotool)");
    if (!find_program("script")) return skip("script is not installed (Debian package bsdutils)");
    if (!start_display()) return false;
    write_scripts();
    if (!xdotool({"mousemove", kPointer, kPointer})) {
      return broken("xdotool could not move the pointer");
    }
    const auto root = window_under_pointer();
    if (!root) return broken("xdotool found no root window");
    root_window_ = *root;
    std::vector<std::string> arguments = terminal_.arguments;
    for (auto& argument : arguments) {
      if (argument == "{}") argument = dir_ + "/session.sh";
    }
    terminal_process_ = start_program(arguments, "terminal.log");
    const bool up = wait_until(
        [&] {
          const auto list = sessions();
          if (list.empty()) return false;
          session_ = list.front();
          const auto lines = logs().lines;
          return !lines.empty() && lines.front().find(kBannerEnd) != std::string::npos &&
                 !read_file(dir_ + "/viewer." + session_).empty();
        },
        kStartPatience);
    if (!up) {
      std::string log = read_file(dir_ + "/terminal.log");
      if (log.size() > 600) log = "..." + log.substr(log.size() - 600);
      return skip("the viewer did not come up in it within " +
                  std::to_string(std::chrono::seconds(kStartPatience).count()) + " s" +
                  (log.empty() ? std::string() : ": " + log));
    }
    viewer_ = std::atoi(read_file(dir_ + "/viewer." + session_).c_str());
    // No window manager runs. The pointer is over the terminal's window, near the top left of the
    // screen, and the keyboard's focus follows it; where the terminal needs the focus on its
    // window itself, it goes to the window under the pointer. A terminal may start its session
    // before it shows its window: the presses begin once the window is there.
    std::string window;
    const bool shown = wait_until(
        [&] {
          const auto under = window_under_pointer();
          if (under && *under != root_window_) window = *under;
          return !window.empty();
        },
        kStartPatience);
    if (!shown) return broken("no window of the terminal's came under the pointer");
    if (terminal_.needs_focus && !xdotool({"windowfocus", "--sync", window})) {
      return broken("xdotool could not focus " + window);
    }
    return true;
  }

  // The window under the pointer, the root window where there is none; nothing when xdotool
  // cannot tell.
  std::optional<std::string> window_under_pointer() {
    if (!xdotool({"getmouselocation", "--shell"})) return std::nullopt;
    const std::string location = read_file(dir_ + "/xdotool.log");
    const auto window = location.find("WINDOW=");
    if (window == std::string::npos) return std::nullopt;
    return location.substr(window + 7, location.find('\n', window) - window - 7);
  }

  bool xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    auto tool = start_program(arguments, "xdotool.log");
    const auto end = tool->wait_end(Clock::now() + kPressPatience);
    return end && !end->signaled && end->value == 0;
  }

  // Waits as wait_until does; for a terminal that strands events, in turns of kNudgeInterval, each
  // late one followed by a press of Shift alone, whose X events make the terminal handle those
  // that wait.
  template <typename Ready>
  bool wait_with_nudges(Ready ready, Clock::duration patience) {
    if (!terminal_.strands_events) return wait_until(ready, patience);
    const auto until = Clock::now() + patience;
    for (;;) {
      if (wait_until(ready, std::min<Clock::duration>(kNudgeInterval, until - Clock::now()))) {
        return true;
      }
      if (Clock::now() >= until) return false;
      if (!xdotool({"keydown", kShiftKey, "keyup", kShiftKey})) return false;
    }
  }

  bool viewer_waiting() {
    const auto terminal = e2e::controlling_terminal(viewer_);
    if (!terminal) return false;
    const auto blocked = e2e::blocked_in_key_wait(viewer_, *terminal);
    return blocked && *blocked;
  }

  bool press_keys(const Press& press) {
    return press.alone ? xdotool({"keydown", press.xdotool_key, "keyup", press.xdotool_key})
                       : xdotool({"key", press.xdotool_key});
  }

  bool press(const Press& press, PressOutcome& outcome) {
    if (!wait_until([&] { return viewer_waiting(); }, kPressPatience)) {
      return broken("before " + press.label + ": the viewer is not waiting for a key");
    }
    const SessionLogs before = logs();
    if (!press_keys(press)) return broken(press.label + ": xdotool failed");
    if (const Interception* interception = intercepted(press);
        interception && interception->opens_menu() && !xdotool({"key", "Escape"})) {
      return broken(press.label + ": xdotool failed on the Escape after it");
    }
    if (press.pc_codes == Codes{27}) {
      wait_until([&] { return logs().lines.size() > before.lines.size(); }, 5s);
    }
    if (!xdotool({"key", std::to_string(kFenceKeycode)}))
      return broken("xdotool failed on the fence");
    SessionLogs after;
    const bool fenced = wait_with_nudges(
        [&] {
          after = logs();
          return after.lines.size() > before.lines.size() && is_fence_line(after.lines.back()) &&
                 after.input.size() > before.input.size() && is_fence(after.input.back());
        },
        kPressPatience);
    if (sessions().size() > 1) {
      return broken(press.label + " started a second session in the terminal");
    }
    if (!fenced) return broken(press.label + ": the fence after it did not come through");
    outcome.bytes =
        after.input.substr(before.input.size(), after.input.size() - before.input.size() - 1);
    for (std::size_t i = before.lines.size(); i + 1 < after.lines.size(); ++i) {
      const auto codes = codes_of_line(after.lines[i]);
      if (!codes) {
        outcome.codes.push_back(-1);  // a line that is not the viewer's
        continue;
      }
      outcome.codes.insert(outcome.codes.end(), codes->begin(), codes->end());
    }
    return true;
  }

  // The last press, Ctrl+D, ends the viewer: no fence follows it.
  bool press_last(const Press& press, PressOutcome& outcome) {
    if (!wait_until([&] { return viewer_waiting(); }, kPressPatience)) {
      return broken("before " + press.label + ": the viewer is not waiting for a key");
    }
    const SessionLogs before = logs();
    if (!press_keys(press)) return broken(press.label + ": xdotool failed");
    const bool ended =
        wait_with_nudges([&] { return kill(viewer_, 0) != 0 && errno == ESRCH; }, kPressPatience);
    const SessionLogs after = logs();
    std::string input = after.input.substr(before.input.size());
    const auto trailer = input.find("\nScript done");
    if (trailer != std::string::npos) input.resize(trailer);
    outcome.bytes = input;
    for (std::size_t i = before.lines.size(); i < after.lines.size(); ++i) {
      if (const auto codes = codes_of_line(after.lines[i])) {
        outcome.codes.insert(outcome.codes.end(), codes->begin(), codes->end());
      }
    }
    if (!ended) return broken(press.label + " did not end the viewer");
    return true;
  }

  const Terminal& terminal_;
  const RunSetup& setup_;
  const std::string dir_;
  TerminalOutcome outcome_;
  std::unique_ptr<ChildProcess> display_;
  std::unique_ptr<ChildProcess> terminal_process_;
  std::string display_name_;
  std::string root_window_;  // the window under the pointer before the terminal's
  std::string session_;
  pid_t viewer_ = -1;
};

}  // namespace

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TerminalOutcome run_terminal(const Terminal& terminal, const RunSetup& setup) {
  try {
    Run run(terminal, setup);
    return run.run();
  } catch (const std::exception& error) {
    TerminalOutcome outcome;
    outcome.terminal = &terminal;
    outcome.broken = std::string("the run could not go on: ") + error.what();
    return outcome;
  }
}

}  // namespace terminals
