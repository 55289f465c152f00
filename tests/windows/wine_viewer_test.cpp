// The key-code viewer under Wine, in a console of Wine's that cmd runs it in: the names it shows,
// and the console's code page, which `chcp` shows before and after, as the viewer found it.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "wine_script.h"
#include "wine_session.h"

namespace wine_test {
namespace {

constexpr std::string_view kViewer = "interrupt-demo-keys.exe";
constexpr std::string_view kIntroduction =
    "Press keys to see their codes, as the PC console reports them. Ctrl+D ends.";
// The page of Wine's console as it starts, which the viewer must leave as it is.
constexpr std::string_view kActivePage = "Active code page: 437";

// cmd shows the page, runs the viewer with `arguments`, shows its status and the page again.
SessionOptions in_cmd(std::string_view arguments) {
  std::string line = "chcp & " + windows_path(INTERRUPT_DEMO_KEYS_EXE);
  if (!arguments.empty()) line.append(" ").append(arguments);
  line += " & echo status %errorlevel% & chcp";
  return {.command = {"cmd", "/c", line}};
}

struct ViewerCase {
  std::string name;
  std::string arguments;
  std::string umlaut;  // the line for ä in the page the arguments select
};

void PrintTo(const ViewerCase& c, std::ostream* out) {
  *out << c.name;
}

class WineViewer : public ::testing::TestWithParam<ViewerCase> {};

// ä in the page's code beside its name; an arrow (Wine gives cursor keys without the enhanced flag,
// so they come as the keypad's), F1, Esc; keys that Wine's console gives as no key of the PC
// keyboard (Home and End as tmux sends them) or without the enhanced flag that tells Alt+Up from
// the keypad's digit entry show nothing; Ctrl+D ends with 0, and the page is the one found.
TEST_P(WineViewer, ShowsEachNameAndLeavesTheCodePageAsItFoundIt) {
  WineSession session(in_cmd(GetParam().arguments));
  const std::string lines[] = {std::string(kActivePage),
                               std::string(kIntroduction),
                               GetParam().umlaut,
                               "0 72  Keypad Up",
                               "0 59  F1",
                               "27  Esc (or Ctrl+[)",
                               "120  x",
                               "4  Ctrl+D",
                               "status 0",
                               std::string(kActivePage)};
  std::string screen;
  for (const std::string& line : lines) screen.append(screen.empty() ? "" : "\n").append(line);
  EXPECT_TRUE(play(session, {Shows(kIntroduction), Type("\xC3\xA4"), Shows(lines[2]),
                             Type("\x1b[A"), Shows(lines[3]), Type("\x1bOP"), Shows(lines[4]),
                             Type("\x1b"), Shows(lines[5]), Type("\x1b[1~\x1b[4~\x1b[1;3Ax"),
                             Shows(lines[6]), Type("\x04"), ExitStatus(0), ScreenText(screen)}));
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, WineViewer,
    ::testing::Values(ViewerCase{"TheDefault850", "", "132  \xC3\xA4"},
                      ViewerCase{"Page437", "--code-page 437", "132  \xC3\xA4"},
                      ViewerCase{"Page1252", "--code-page 1252", "228  \xC3\xA4"}),
    test_tables::CaseName());

// The console's interrupt event, sent to the viewer alone (Ctrl+C on the terminal would end cmd
// too): the console's end, with STATUS_CONTROL_C_EXIT, and the page set back before it.
TEST(WineViewerEnd, AnInterruptEventEndsItWithThePageSetBack) {
  WineSession session(in_cmd("--code-page 1252"));
  EXPECT_TRUE(play(
      session,
      {Shows(kIntroduction), Type("a"), Shows("97  a"), SignalTo(kViewer, SIGINT), ExitStatus(0),
       ScreenText(std::string(kActivePage) + "\n" + std::string(kIntroduction) +
                  "\n97  a\nstatus -1073741510\n" + std::string(kActivePage))}));
}

}  // namespace
}  // namespace wine_test
