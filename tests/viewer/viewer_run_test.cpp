// The viewer as a Unix tool, end to end: its help and version on standard output with status 0, a
// command line it cannot use refused on standard error with status 2, no terminal an error on
// standard error with status 1, and Ctrl+D on a terminal the end with status 0.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "program_run.h"
#include "viewer_session.h"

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
    {"CodePageItHasNot",
     {"--code-page", "852"},
     2,
     "",
     "interrupt-demo-keys: option '--code-page': invalid value '852'\nusage: "},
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

// Its banner, which asks for keys it cannot read, is not written either.
TEST(ViewerWithoutTerminal, SaysSoOnStandardErrorOnlyAndEndsWithOne) {
  ProgramRun run({.controlling_terminal = false, .input = Stream::null, .output = Stream::file});
  EXPECT_EQ(run.end(), exited(1));
  EXPECT_EQ(run.errors(), "interrupt-demo-keys: no terminal to read keys from\n");
  EXPECT_EQ(run.output(), "");
}

TEST(ViewerOnTerminal, ShowsALineForEachPressAndEndsWithZeroAfterCtrlD) {
  EXPECT_LE(kBanner.size() - 2, 80u);
  ProgramRun run;
  ASSERT_TRUE(run.shows(kBanner));
  ASSERT_TRUE(run.waits_quietly());
  run.type("a");
  EXPECT_TRUE(run.shows("97  a\r\n"));
  ASSERT_TRUE(run.waits_quietly());
  run.type("\x04");
  EXPECT_TRUE(run.shows("4  Ctrl+D\r\n"));
  EXPECT_EQ(run.end(), exited(0));
  EXPECT_EQ(run.errors(), "");
}

// A typed character's code in the input code page, the default one or the one --code-page selects,
// with the character beside it.
struct CodePageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string typed;  // one character, in UTF-8
  std::string line;   // the line the viewer shows for it

  friend void PrintTo(const CodePageCase& c, std::ostream* out) { *out << c.name; }
};

const CodePageCase kCodePageCases[] = {
    {"UmlautIn850ByDefault", {}, "\xc3\xa4", "132  \xc3\xa4\r\n"},
    {"SectionSignIn850ByDefault", {}, "\xc2\xa7", "245  \xc2\xa7\r\n"},  // none in 437
    {"EuroSignHasNoCodeIn850", {}, "\xe2\x82\xac", "63  ?\r\n"},
    {"AlphaIn437", {"--code-page", "437"}, "\xce\xb1", "224  \xce\xb1\r\n"},
    {"UmlautIn850", {"--code-page", "850"}, "\xc3\xa4", "132  \xc3\xa4\r\n"},
    {"EuroSignIn1252", {"--code-page", "1252"}, "\xe2\x82\xac", "128  \xe2\x82\xac\r\n"},
};

class ViewerCodePage : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(ViewerCodePage, ShowsTheCharactersCodeInThePageAndTheCharacterBesideIt) {
  ProgramRun run({.arguments = GetParam().arguments});
  ASSERT_TRUE(begins(run));
  run.type(GetParam().typed);
  EXPECT_TRUE(run.shows(GetParam().line));
  ASSERT_TRUE(run.waits_quietly());
  ends_by_ctrl_d(run);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerCodePage, ::testing::ValuesIn(kCodePageCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
