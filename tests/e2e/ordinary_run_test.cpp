// The ordinary run end to end: the handler message, the announcement and the handler message
// again, exactly as the terminal receives them and each whole before its wait begins; one key per
// wait whatever the key; exit status 0; the terminal's mode afterwards as before. Standard output
// to a file or pipe receives nothing until the ordinary exit; a run without a terminal goes
// straight through.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

struct OrdinaryCase {
  const char* name;
  std::string key;  // ends each of the three waits
  std::function<void(RunOptions&)> setup = {};
};

std::vector<std::string> many(std::size_t count, const std::string& text) {
  return std::vector<std::string>(count, text);
}

std::vector<std::string> large_environment() {
  std::vector<std::string> environment;
  for (int i = 0; i < 2000; ++i) {
    environment.push_back("E2E_FILLER_" + std::to_string(i) + "=" + std::string(200, 'v'));
  }
  return environment;
}

const OrdinaryCase kOrdinaryCases[] = {
    {"Letter", "a"},
    {"Space", " "},
    {"Enter", "\r"},
    {"Tab", "\t"},
    {"Backspace", "\x7f"},
    // Without line editing, flow control or signals from these characters, each is a key.
    {"InterruptCharacter", "\x03"},
    {"SuspendCharacter", "\x1a"},
    {"EndOfFileCharacter", "\x04"},
    {"StopOutputCharacter", "\x13"},
    {"StartOutputCharacter", "\x11"},
    {"LiteralNextCharacter", "\x16"},
    {"DiscardCharacter", "\x0f"},
    {"TerminalRawBefore", "a",
     [](RunOptions& o) {
       o.adjust_mode = [](termios& mode) {
         mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
         mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
         mode.c_cc[VMIN] = 0;
         mode.c_cc[VTIME] = 5;
       };
     }},
    {"StandardInputFromFile", "a",
     [](RunOptions& o) {
       o.input = Stream::file;
       o.input_content = "abc\nxyz\n\x03\x1b[A";
     }},
    {"StandardInputClosed", "a", [](RunOptions& o) { o.input = Stream::closed; }},
    {"Arguments", "a",
     [](RunOptions& o) {
       o.arguments = {"--help", "%s%n", "", "-", "\n"};
     }},
    {"HundredThousandArguments", "a", [](RunOptions& o) { o.arguments = many(100000, "x"); }},
    {"EmptyEnvironment", "a", [](RunOptions& o) { o.environment.emplace(); }},
    {"LocaleAndTerminalEnvironment", "a",
     [](RunOptions& o) {
       o.environment = {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "TERM=xterm-256color",
                        "POSIXLY_CORRECT=1", "COLUMNS=7"};
     }},
    {"LargeEnvironment", "a", [](RunOptions& o) { o.environment = large_environment(); }},
};

class OrdinaryRun : public ::testing::TestWithParam<OrdinaryCase> {};

TEST_P(OrdinaryRun, ShowsTheThreeMessagesEachBeforeItsWaitAndEndsWithZero) {
  E2E_REQUIRES_PROC();
  RunOptions options;
  if (GetParam().setup) GetParam().setup(options);
  ProgramRun run(options);
  EXPECT_TRUE(runs_as_scripted(run, ordinary_steps(GetParam().key), exited(0)));
  if (options.input == Stream::file) {
    EXPECT_EQ(run.input_offset(), 0) << "standard input was read";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OrdinaryRun, ::testing::ValuesIn(kOrdinaryCases),
                         test_tables::CaseName());

// During a wait every control character that would stop the process or have the system answer a
// key itself is off, whatever the terminal had set: each of these the system defines.
struct ControlCharacter {
  const char* name;
  int index;
  cc_t live;  // what the terminal has set before the run
};

const ControlCharacter kSuspendAndStatusCharacters[] = {
    {"VSUSP", VSUSP, 0x1a},
#ifdef VDSUSP
    {"VDSUSP", VDSUSP, 0x19},
#endif
#ifdef VSTATUS
    {"VSTATUS", VSTATUS, 0x14},
#endif
#ifdef VSWTC
    {"VSWTC", VSWTC, 0x1f},
#endif
#ifdef VSWTCH
    {"VSWTCH", VSWTCH, 0x1f},
#endif
};

TEST(WaitMode, TurnsOffEverySuspendAndStatusCharacter) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.adjust_mode = [](termios& mode) {
    for (const auto& c : kSuspendAndStatusCharacters) mode.c_cc[c.index] = c.live;
  }});
  ASSERT_TRUE(play(run, {Show(kHandlerMessage), WaitQuietly()}));
  ASSERT_TRUE(run.wait_mode());
  for (const auto& c : kSuspendAndStatusCharacters) {
    EXPECT_EQ(run.mode_before().c_cc[c.index], c.live) << c.name;
    EXPECT_EQ(run.wait_mode()->c_cc[c.index], _POSIX_VDISABLE) << c.name;
  }
  auto rest = ordinary_steps("a");
  rest.erase(rest.begin(), rest.begin() + 2);  // the first message and wait are seen already
  ASSERT_TRUE(play(run, rest));
  EXPECT_TRUE(ends(run, exited(0)));
}

// Standard output to a file or pipe: nothing reaches it while the program waits; the ordinary
// exit writes all 125 bytes, the quick exit none.
struct RedirectedCase {
  const char* name;
  Stream output;
  std::vector<Step> steps;
  ExitStatus end;
  std::string written;
};

std::vector<Step> quick_exit_steps() {
  // The event at the first wait runs the handler on another thread, which takes a key of its own;
  // the raise then finds the default.
  return {WaitQuietly(), Send(SIGINT), WaitQuietly(), Type("a"),
          WaitQuietly(), Type("a"),    WaitQuietly(), Type("a")};
}

const RedirectedCase kRedirectedCases[] = {
    {"FileOrdinaryExit", Stream::file, ordinary_steps("a", false), exited(0), ordinary_output()},
    {"PipeOrdinaryExit", Stream::pipe, ordinary_steps("a", false), exited(0), ordinary_output()},
    {"FileQuickExit", Stream::file, quick_exit_steps(), exited(3), ""},
    {"PipeQuickExit", Stream::pipe, quick_exit_steps(), exited(3), ""},
};

class RedirectedOutput : public ::testing::TestWithParam<RedirectedCase> {};

TEST_P(RedirectedOutput, ReceivesNothingUntilTheOrdinaryExit) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.output = GetParam().output});
  EXPECT_TRUE(runs_as_scripted(run, GetParam().steps, GetParam().end));
  EXPECT_EQ(escaped(run.output()), escaped(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Cases, RedirectedOutput, ::testing::ValuesIn(kRedirectedCases),
                         test_tables::CaseName());

// Without a controlling terminal every wait yields at once: the run goes straight through.
struct DetachedCase {
  const char* name;
  Stream input;
  Stream output;
};

const DetachedCase kDetachedCases[] = {
    {"InputNullOutputPipe", Stream::null, Stream::pipe},
    {"InputNullOutputFile", Stream::null, Stream::file},
    {"InputClosedOutputPipe", Stream::closed, Stream::pipe},
};

class WithoutTerminal : public ::testing::TestWithParam<DetachedCase> {};

TEST_P(WithoutTerminal, RunsStraightThroughAndEndsWithZero) {
  ProgramRun run(
      {.controlling_terminal = false, .input = GetParam().input, .output = GetParam().output});
  EXPECT_TRUE(runs_as_scripted(run, {}, exited(0)));  // no step: every wait yields at once
  EXPECT_EQ(escaped(run.output()), escaped(ordinary_output()));
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutTerminal, ::testing::ValuesIn(kDetachedCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
