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
// so they come as the keypad's), F1; Ctrl+D ends with 0, and the page is the one found.
TEST_P(WineViewer, ShowsEachNameAndLeavesTheCodePageAsItFoundIt) {
  WineSession session(in_cmd(GetParam().arguments));
  EXPECT_TRUE(play(
      session,
      {Shows(kIntroduction), Type("\xC3\xA4"), Shows(GetParam().umlaut), Type("\x1b[A"),
       Shows("0 72  Keypad Up"), Type("\x1bOP"), Shows("0 59  F1"), Type("\x04"), ExitStatus(0),
       ScreenText(std::string(kActivePage) + "\n" + std::string(kIntroduction) + "\n" +
                  GetParam().umlaut + "\n0 72  Keypad Up\n0 59  F1\n4  Ctrl+D\nstatus 0\n" +
                  std::string(kActivePage))}));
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
