// The viewer's command line: what each kind of argument list asks for, and a usage that fits in 80
// columns and names every option.
#include "command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "case_name.h"

namespace viewer {
namespace {

using Action = CommandLine::Action;

struct Case {
  const char* name;
  std::vector<std::string_view> arguments;
  Action action;
  std::string_view error = {};  // a part of the message, for misuse
  unsigned code_page = rt::kDefaultInputCodePage;

  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

const Case kCases[] = {
    {"None", {}, Action::show_keys},
    {"Help", {"--help"}, Action::help},
    {"Version", {"--version"}, Action::version},
    {"FirstOfHelpAndVersionDecides", {"--version", "--help"}, Action::version},
    {"HelpBeforeAnUnknownOption", {"--help", "--bogus"}, Action::help},
    {"UnknownOption", {"--bogus"}, Action::misuse, "unknown option '--bogus'"},
    {"UnknownShortOption", {"-x"}, Action::misuse, "unknown option '-x'"},
    {"UnknownOptionBeforeHelp", {"--bogus", "--help"}, Action::misuse, "'--bogus'"},
    {"Operand", {"keys"}, Action::misuse, "unexpected argument 'keys'"},
    {"LoneDash", {"-"}, Action::misuse, "unexpected argument '-'"},
    {"EmptyArgument", {""}, Action::misuse, "unexpected argument ''"},
    {"ValueForAnOptionWithout", {"--help=yes"}, Action::misuse, "'--help' takes no value"},
    {"CodePage", {"--code-page", "437"}, Action::show_keys, {}, 437},
    {"CodePageWithEquals", {"--code-page=1252"}, Action::show_keys, {}, 1252},
    {"CodePageTheRuntimeHasNot", {"--code-page", "852"}, Action::misuse, "invalid value '852'"},
    {"UnicodeIsNoCodePage", {"--code-page", "65001"}, Action::misuse, "invalid value '65001'"},
    {"CodePageNotANumber", {"--code-page", "850x"}, Action::misuse, "invalid value '850x'"},
    {"EmptyCodePage", {"--code-page", ""}, Action::misuse, "invalid value ''"},
    {"CodePageWithoutValue", {"--code-page"}, Action::misuse, "'--code-page' needs a value"},
    {"CodePageTwice",
     {"--code-page", "850", "--code-page", "437"},
     Action::misuse,
     "'--code-page' given twice"},
};

class ReadCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(ReadCommandLine, AsksForWhatTheArgumentsSay) {
  const Case& c = GetParam();
  const CommandLine line = read_command_line(c.arguments);
  EXPECT_EQ(line.action, c.action);
  if (c.action == Action::show_keys) {
    EXPECT_EQ(line.code_page, c.code_page);
  }
  if (c.action == Action::misuse) {
    EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
  } else {
    EXPECT_EQ(line.error, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadCommandLine, ::testing::ValuesIn(kCases),
                         test_tables::CaseName());

TEST(Usage, NamesEveryOptionWithinEightyColumns) {
  const std::string text = usage();
  EXPECT_TRUE(text.starts_with(
      "usage: interrupt-demo-keys [--help] [--version] [--code-page 437|850|1252]\n"))
      << text;
  EXPECT_TRUE(text.ends_with("\n"));
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 80u) << l;
  for (const std::string_view option :
       {"  --help ", "  --version ", "  --code-page 437|850|1252 "}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace viewer
