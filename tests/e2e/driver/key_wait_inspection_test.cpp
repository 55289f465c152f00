// The driver's own look at a key wait: a process blocked reading its terminal waits for a key, one
// blocked in a sleep (a stopped and continued one, too, which goes on as restart_syscall), in a
// read of a pipe or in a read that the terminal's mode gives a timer does not. Small system
// programs stand in for the demonstration program, whose own wait, a poll, every other test looks
// at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "child_process.h"
#include "patience.h"
#include "process_inspection.h"
#include "pseudo_terminal.h"
#include "unique_fd.h"

namespace e2e {
namespace {

enum class Input { terminal, pipe };

struct InspectionCase {
  const char* name;
  const char* script;  // for sh -c
  Input input;
  bool key_wait;
  bool stopped_first = false;               // stopped and continued once blocked
  std::function<void(termios&)> mode = {};  // the terminal's mode for the run
};

void read_timer(termios& mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 255;  // 25.5 s
}

const InspectionCase kInspectionCases[] = {
    {"ReadOfTheTerminal", "read line", Input::terminal, true},
    {"ReadOfTheTerminalAfterAStop", "read line", Input::terminal, true, true},
    {"ReadOfTheControllingTerminalByName", "read line < /dev/tty", Input::pipe, true},
    {"ReadOfAPipe", "read line", Input::pipe, false},
    {"ReadWithATimer", "read line", Input::terminal, false, false, read_timer},
    {"Sleep", "exec sleep 60", Input::terminal, false},
    {"SleepAfterAStop", "exec sleep 60", Input::terminal, false, true},
};

template <typename Condition>
bool comes_to(Condition condition) {
  const auto until = deadline();
  while (!condition()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class KeyWaitInspection : public ::testing::TestWithParam<InspectionCase> {};

TEST_P(KeyWaitInspection, TellsAKeyWaitFromOtherWaits) {
  E2E_REQUIRES_PROC();
  const InspectionCase& c = GetParam();
  PseudoTerminal terminal;
  if (c.mode) {
    termios mode = terminal.mode();
    c.mode(mode);
    terminal.set_mode(mode);
  }
  struct stat device {};
  ASSERT_EQ(fstat(terminal.program_side(), &device), 0);
  const KeyTerminal key_terminal{.device = device.st_rdev,
                                 .file_system = device.st_dev,
                                 .descriptor = terminal.program_side()};

  UniqueFd program_side(open(terminal.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(program_side);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const UniqueFd reader(ends[0]);
  const UniqueFd writer(ends[1]);  // kept open, so that the read of the pipe blocks

  ChildSetup setup;
  setup.program = "/bin/sh";
  setup.arguments = {"sh", "-c", c.script};
  setup.environment = {"PATH=/usr/bin:/bin"};
  setup.stdio = {c.input == Input::terminal ? program_side.get() : reader.get(), program_side.get(),
                 program_side.get()};
  setup.controlling_terminal = terminal.path();
  setup.directory = "/";
  ChildProcess child(setup);
  const pid_t pid = child.pid();

  ASSERT_TRUE(comes_to([&] { return blocked(pid).value_or(false); })) << "it never blocked";
  if (c.stopped_first) {
    child.signal(SIGSTOP);
    ASSERT_TRUE(comes_to([&] { return every_thread_stopped(pid).value_or(false); }));
    child.signal(SIGCONT);
    ASSERT_TRUE(comes_to([&] { return !stopped(pid).value_or(true); }));
    ASSERT_TRUE(comes_to([&] { return blocked(pid).value_or(false); })) << "it never blocked";
  }
  if (c.key_wait) {
    EXPECT_TRUE(comes_to([&] { return blocked_in_key_wait(pid, key_terminal).value_or(false); }));
  } else {
    EXPECT_EQ(blocked_in_key_wait(pid, key_terminal), std::optional<bool>(false));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyWaitInspection, ::testing::ValuesIn(kInspectionCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
