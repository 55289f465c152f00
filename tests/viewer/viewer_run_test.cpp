// The viewer as a Unix tool, end to end: its help and version on standard output with status 0, a
// command line it cannot use refused on standard error with status 2, no terminal an error on
// standard error with status 1, and Ctrl+D on a terminal the end with status 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "program_run.h"

namespace e2e {
namespace {

constexpr char kUsageStart[] = "usage: interrupt-demo-keys ";

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string output_start;  // what standard output begins with; empty: nothing at all
  std::string errors_start;  // what standard error begins with; empty: nothing at all

  friend void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }
};

const CommandLineCase kCommandLineCases[] = {
    {"Help", {"--help"}, 0, kUsageStart, ""},
    {"Version", {"--version"}, 0, "interrupt-demo-keys " INTERRUPT_DEMO_VERSION "\n", ""},
    {"UnknownOption", {"--bogus"}, 2, "", "interrupt-demo-keys: unknown option '--bogus'\nusage: "},
    {"Operand", {"now"}, 2, "", "interrupt-demo-keys: unexpected argument 'now'\nusage: "},
};

class ViewerCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Run without a terminal, so that only the command line can keep it from ending at once.
TEST_P(ViewerCommandLine, AnswersOnTheRightStreamWithItsStatus) {
  const CommandLineCase& c = GetParam();
  ProgramRun run({.controlling_terminal = false,
                  .input = Stream::null,
                  .output = Stream::file,
                  .arguments = c.arguments});
  EXPECT_EQ(run.end(), exited(c.status));
  const std::string output = run.output();
  const std::string errors = run.errors();
  if (c.output_start.empty()) {
    EXPECT_EQ(output, "");
  } else {
    EXPECT_TRUE(output.starts_with(c.output_start)) << output;
  }
  if (c.errors_start.empty()) {
    EXPECT_EQ(errors, "");
  } else {
    EXPECT_TRUE(errors.starts_with(c.errors_start)) << errors;
  }
  // Plain lines of a Unix tool: line feeds alone, none longer than 80 columns.
  EXPECT_EQ((output + errors).find('\r'), std::string::npos);
  std::istringstream lines(output + errors);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerCommandLine, ::testing::ValuesIn(kCommandLineCases),
                         test_tables::CaseName());

TEST(ViewerWithoutTerminal, SaysSoOnStandardErrorAndEndsWithOne) {
  ProgramRun run({.controlling_terminal = false, .input = Stream::null, .output = Stream::file});
  EXPECT_EQ(run.end(), exited(1));
  EXPECT_EQ(run.errors(), "interrupt-demo-keys: no terminal to read keys from\n");
}

TEST(ViewerOnTerminal, ShowsALineForEachPressAndEndsWithZeroAfterCtrlD) {
  const std::string banner =
      "Press keys to see their codes, as the PC console reports them. Ctrl+D ends.";
  EXPECT_LE(banner.size(), 80u);
  ProgramRun run;
  ASSERT_TRUE(run.shows(banner + "\r\n"));
  ASSERT_TRUE(run.waits_quietly());
  run.type("a");
  EXPECT_TRUE(run.shows("97  a\r\n"));
  ASSERT_TRUE(run.waits_quietly());
  run.type("\x04");
  EXPECT_TRUE(run.shows("4  Ctrl+D\r\n"));
  EXPECT_EQ(run.end(), exited(0));
  EXPECT_EQ(run.errors(), "");
}

}  // namespace
}  // namespace e2e

// The driver runs the program its environment names: here the viewer of this build.
int main(int argc, char** argv) {
  setenv("E2E_PROGRAM", VIEWER_PATH, 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
