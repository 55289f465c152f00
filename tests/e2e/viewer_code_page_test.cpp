// The key-code viewer in a pseudo-terminal: a typed character's code in the input code page, the
// default one or the one --code-page selects, with the character beside it; any other argument is
// refused before the viewer reads a key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_name.h"
#include "child_process.h"
#include "exit_status.h"
#include "patience.h"
#include "process_inspection.h"
#include "pseudo_terminal.h"
#include "unique_fd.h"

namespace e2e {
namespace {

struct ViewerRun {
  std::string screen;  // what the viewer wrote on the terminal
  std::string errors;  // what it wrote on standard error
  std::optional<ExitStatus> end;
};

// Runs the viewer with `arguments` and, once it waits for a key, types `typed` and then Ctrl+D.
ViewerRun run_viewer(const std::vector<std::string>& arguments, const std::string& typed) {
  PseudoTerminal terminal;
  const UniqueFd device(open(terminal.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  UniqueFd error_reader(ends[0]), error_writer(ends[1]);
  ChildSetup setup;
  setup.program = VIEWER_PATH;
  setup.arguments = {"interrupt-demo-keys"};
  setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
  setup.environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  setup.stdio = {device.get(), device.get(), error_writer.get()};
  setup.controlling_terminal = terminal.path();
  setup.directory = "/";
  ChildProcess viewer(setup);
  error_writer.reset();

  ViewerRun run;
  const auto until = deadline();
  bool typed_yet = false;
  while (!viewer.ended() && Clock::now() < until) {
    terminal.wait_readable(viewer.exit_descriptor(), viewer.exit_wait(100));
    terminal.read_available(run.screen);
    if (!typed_yet && blocked_in_untimed_wait(viewer.pid()).value_or(false)) {
      terminal.type(typed + "\x04");
      typed_yet = true;
    }
  }
  run.end = viewer.wait_end(until);
  terminal.read_available(run.screen);
  char buffer[512];
  for (ssize_t got; (got = read(error_reader.get(), buffer, sizeof buffer)) > 0;) {
    run.errors.append(buffer, static_cast<std::size_t>(got));
  }
  return run;
}

struct CodePageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string typed;  // one character, in UTF-8
  std::string line;   // the line the viewer shows for it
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
  E2E_REQUIRES_PROC();
  const ViewerRun run = run_viewer(GetParam().arguments, GetParam().typed);
  EXPECT_EQ(run.end, exited(0));
  EXPECT_NE(run.screen.find(GetParam().line), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("4  Ctrl+D\r\n"), std::string::npos) << run.screen;
  EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerCodePage, ::testing::ValuesIn(kCodePageCases),
                         test_tables::CaseName());

TEST(ViewerArguments, AnythingButACodePageItHasIsRefusedWithStatusTwo) {
  E2E_REQUIRES_PROC();
  const std::vector<std::string> refused[] = {
      {"--code-page", "852"},
      {"--code-page", "65001"},
      {"--code-page", "850x"},
      {"--code-page", ""},
      {"--code-page"},
      {"-x"},
      {"850"},
      {"--code-page", "850", "--code-page", "437"},
  };
  for (const auto& arguments : refused) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ViewerRun run = run_viewer(arguments, "a");
    EXPECT_EQ(run.end, exited(2));
    EXPECT_NE(run.errors.find("usage: interrupt-demo-keys [--code-page 437|850|1252]"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.screen, "");  // it reads no key and shows nothing
  }
}

}  // namespace
}  // namespace e2e
