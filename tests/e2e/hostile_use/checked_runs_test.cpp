// The program's paths under valgrind's checkers: memcheck (memory use), helgrind and DRD (threads:
// data races, lock order, misuse of the thread interface). Each run ends as it does without a
// checker, with the terminal as before, and the checker reports no error. The test build is the
// program here, since it is linked dynamically: a checker intercepts the thread and allocation
// calls of the C library only in a program that calls them through the dynamic loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checker.h"
#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

struct PathCase {
  const char* name;
  std::vector<Step> steps;
  ExitStatus end;
  bool foreground_job = false;  // run as a shell runs it, where SIGTSTP stops
};

std::vector<Step> steps_after_first_wait(std::vector<Step> rest) {
  std::vector<Step> steps = {Show(kHandlerMessage), WaitQuietly()};
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

// The handler waits on its own thread with main queued behind it; then `rest`, and a key for
// each of the two waits.
std::vector<Step> with_handler_waiting(std::vector<Step> rest) {
  std::vector<Step> steps = handler_waits_with_main_queued();
  steps.insert(steps.end(), rest.begin(), rest.end());
  for (Step step : {Type("a"), WaitQuietly(), Type("a")}) steps.push_back(step);
  return steps;
}

const PathCase kPathCases[] = {
    {"OrdinaryRun", ordinary_steps("a"), exited(0)},
    // The event's handler runs on a thread of its own while main waits, and both wait in turn.
    {"InterruptEvent",
     steps_after_first_wait({Type("a"), Show(kAnnouncement), WaitQuietly(), Send(SIGINT),
                             Show(kHandlerMessage), WaitQuietly(), Type("a")}),
     exited(3)},
    // A stop from outside and the continue while the handler waits on its thread with main queued
    // behind it: the continue switches the terminal in again.
    {"StopAndContinue", with_handler_waiting({Stop(SIGSTOP), ShellMode(), Resume(), ModeOfWait()}),
     exited(3)},
    // A stop asked for: the terminal is set back, the stop carried out by the default action, and
    // the wait switches in again. Valgrind carries out no stop by a default action (its own
    // handler takes the signal and the process goes on), so here the stop is asked for and the
    // wait goes on at once.
    {"StopAsked", with_handler_waiting({Send(SIGTSTP), WaitQuietly(), ModeOfWait()}), exited(3),
     true},
    {"BreakKey", steps_after_first_wait({Type("\x1c")}), killed_by(SIGQUIT)},
    {"HangUp", steps_after_first_wait({HangUp()}), killed_by(SIGHUP)},
};

struct CheckedCase {
  Checker checker;
  PathCase path;

  friend void PrintTo(const CheckedCase& c, std::ostream* out) {
    *out << checker_name(c.checker) << " " << c.path.name;
  }
};

std::vector<CheckedCase> checked_cases() {
  std::vector<CheckedCase> cases;
  for (const Checker checker : {Checker::memcheck, Checker::helgrind, Checker::drd}) {
    for (const PathCase& path : kPathCases) cases.push_back({checker, path});
  }
  return cases;
}

class CheckedRun : public ::testing::TestWithParam<CheckedCase> {};

TEST_P(CheckedRun, EndsAsWithoutTheCheckerWhichReportsNoError) {
  E2E_REQUIRES_PROC();
  const auto& [checker, path] = GetParam();
  if (!installed("valgrind")) GTEST_SKIP() << "valgrind is not installed (Debian package valgrind)";
  // A sanitizer's runtime reserves the address space that valgrind's takes, and checks the same.
  if (program_is_sanitized()) GTEST_SKIP() << "a sanitized program does not run under valgrind";
#ifdef __clang__
  // Valgrind reads the debugging information, for its reports and its suppressions, of the
  // program it runs: it gives up on the DWARF 5 forms that clang writes.
  GTEST_SKIP() << "valgrind reads no debugging information of a program built by clang";
#endif
  CheckerReport report(checker);
  ProgramRun run(
      {.foreground_job = path.foreground_job, .test_build = true, .run_under = report.command()});
  EXPECT_TRUE(runs_as_scripted(run, path.steps, path.end));
  EXPECT_TRUE(report.clean());
}

INSTANTIATE_TEST_SUITE_P(Paths, CheckedRun, ::testing::ValuesIn(checked_cases()),
                         [](const ::testing::TestParamInfo<CheckedCase>& info) {
                           return std::string(checker_name(info.param.checker)) + "_" +
                                  info.param.path.name;
                         });

}  // namespace
}  // namespace e2e
