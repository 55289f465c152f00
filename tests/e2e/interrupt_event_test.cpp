// The interrupt event from outside (kill -INT) while the handler is registered: the handler runs at
// once on another thread, takes a key of its own in turn with main's waits, and leaves the default
// behind, so that the raise ends the process with 3 and a second event ends it by SIGINT. (The
// event at the announcement's wait is among the ends of the process.)
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

struct EventCase {
  const char* name;
  std::vector<int> ignored_signals;
  std::vector<Step> steps;
  ExitStatus end;
};

const EventCase kEventCases[] = {
    // main blocks in its first wait, so the message comes from the event's own thread; main's
    // wait ends first, then the handler's, then the announcement's, and the raise finds the
    // default.
    {"AtTheFirstWait",
     {},
     {Show(kHandlerMessage), WaitQuietly(), Send(SIGINT), Show(kHandlerMessage), WaitQuietly(),
      Type("a"), Show(kAnnouncement), WaitQuietly(), Type("a"), WaitQuietly(), Type("a")},
     exited(3)},
    // The raise has taken the handler: the event finds the default.
    {"AtTheLastWait",
     {},
     {Show(kHandlerMessage), WaitQuietly(), Type("a"), Show(kAnnouncement), WaitQuietly(),
      Type("a"), Show(kHandlerMessage), WaitQuietly(), Send(SIGINT)},
     killed_by(SIGINT)},
    {"TwoEvents",
     {},
     {Show(kHandlerMessage), WaitQuietly(), Send(SIGINT), Show(kHandlerMessage), WaitQuietly(),
      Send(SIGINT)},
     killed_by(SIGINT)},
    // Started with the interrupt ignored, as a background job is: the event does nothing.
    {"IgnoredAtStart",
     {SIGINT},
     {Show(kHandlerMessage), WaitQuietly(), Send(SIGINT), WaitQuietly(), Type("a"),
      Show(kAnnouncement), WaitQuietly(), Type("a"), Show(kHandlerMessage), WaitQuietly(),
      Type("a")},
     exited(0)},
};

class InterruptEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(InterruptEvent, RunsTheHandlerOnceOnAnotherThreadAndLeavesTheDefault) {
  E2E_REQUIRES_PROC();
  ProgramRun run({.ignored_signals = GetParam().ignored_signals});
  EXPECT_TRUE(runs_as_scripted(run, GetParam().steps, GetParam().end));
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptEvent, ::testing::ValuesIn(kEventCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
