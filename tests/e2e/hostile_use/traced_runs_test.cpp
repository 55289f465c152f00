// The program under a tracer, which stops each of its threads at every system call and signal:
// traced from the start (strace -f) or with one attached while it waits and detached later, it
// runs as without one, its messages, its end and the terminal's mode afterwards the same, and a
// stop and a continue under the tracer still set the terminal back and switch it in again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"
#include "tracer.h"

namespace e2e {
namespace {

constexpr const char* kNoTracer = "strace is not installed (Debian package strace)";

std::vector<Step> joined(std::vector<Step> first, const std::vector<Step>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// A stop asked for and the continue: the stop sets the terminal back, the continue switches it in.
// (Under a tracer a stopped thread shows the tracer's stop, which StoppedInModeBefore takes.)
std::vector<Step> stop_and_continue() {
  return {Send(SIGTSTP), StoppedInModeBefore(), Resume(), ModeOfWait()};
}

std::vector<Step> main_waits() {
  return {Show(kHandlerMessage), WaitQuietly()};
}

// The rest of an ordinary run from main's first wait.
std::vector<Step> ordinary_rest() {
  auto steps = ordinary_steps("a");
  steps.erase(steps.begin(), steps.begin() + 2);
  return steps;
}

// The event at the announcement's wait: the handler's message from its own thread, and the key
// after it lets the raise find the default.
std::vector<Step> event_rest() {
  return {Type("a"),    Show(kAnnouncement),   WaitQuietly(),
          Send(SIGINT), Show(kHandlerMessage), WaitQuietly(),
          Type("a")};
}

struct TracedCase {
  const char* name;
  std::vector<Step> steps;
  ExitStatus end;
  std::string trace_end;  // the tracer's last line of the run
  bool foreground_job = false;

  friend void PrintTo(const TracedCase& c, std::ostream* out) { *out << c.name; }
};

const TracedCase kTracedCases[] = {
    {"OrdinaryRun", ordinary_steps("a"), exited(0), "+++ exited with 0 +++"},
    {"InterruptEvent", joined(main_waits(), event_rest()), exited(3), "+++ exited with 3 +++"},
    {"StopAndContinue",
     joined(handler_waits_with_main_queued(),
            joined(stop_and_continue(), {Type("a"), WaitQuietly(), Type("a")})),
     exited(3), "+++ exited with 3 +++", true},
    {"BreakKey", joined(main_waits(), {Type("\x1c")}), killed_by(SIGQUIT),
     "+++ killed by SIGQUIT +++"},
    {"HangUp", joined(main_waits(), {HangUp()}), killed_by(SIGHUP), "+++ killed by SIGHUP +++"},
};

class TracedFromTheStart : public ::testing::TestWithParam<TracedCase> {};

TEST_P(TracedFromTheStart, RunsAsWithoutTheTracer) {
  E2E_REQUIRES_PROC();
  if (!installed("strace")) GTEST_SKIP() << kNoTracer;
  std::string trace = temporary_directory() + "/e2e-XXXXXX";
  close(mkstemp(trace.data()));
  {
    // -D: the tracer runs as a process of its own in a session of its own, so that the program
    // keeps its process, its parent and its place as the terminal's job; -q: no notes on
    // attaching.
    ProgramRun run({.foreground_job = GetParam().foreground_job,
                    .run_under = {"strace", "-f", "-DDD", "-q", "-o", trace}});
    EXPECT_TRUE(runs_as_scripted(run, GetParam().steps, GetParam().end));
  }
  // The tracer saw the run to its end: it traced the program, not only its start.
  std::ifstream file(trace);
  std::ostringstream text;
  text << file.rdbuf();
  unlink(trace.c_str());
  EXPECT_NE(text.str().find(GetParam().trace_end), std::string::npos)
      << "the trace does not end with " << GetParam().trace_end;
}

INSTANTIATE_TEST_SUITE_P(Paths, TracedFromTheStart, ::testing::ValuesIn(kTracedCases),
                         test_tables::CaseName());

// A tracer that attaches to every thread while main waits and detaches while one of the waits
// still waits: the steps between go as without it, and so does the rest of the run.
struct AttachedCase {
  const char* name;
  std::vector<Step> traced;  // from main's first wait, the tracer attached
  std::vector<Step> rest;    // once it has detached
  ExitStatus end;
  bool foreground_job = false;

  friend void PrintTo(const AttachedCase& c, std::ostream* out) { *out << c.name; }
};

const AttachedCase kAttachedCases[] = {
    {"KeyPresses",
     {Type("a"), Show(kAnnouncement), WaitQuietly()},
     {Type("a"), Show(kHandlerMessage), WaitQuietly(), Type("a")},
     exited(0)},
    // The handler's thread starts while the tracer is attached, and waits in turn with main.
    {"InterruptEvent",
     {Send(SIGINT), Show(kHandlerMessage), WaitQuietly()},
     {Type("a"), Show(kAnnouncement), WaitQuietly(), Type("a"), WaitQuietly(), Type("a")},
     exited(3)},
    {"StopAndContinue", stop_and_continue(), ordinary_rest(), exited(0), true},
};

class TracerAttachedAtAWait : public ::testing::TestWithParam<AttachedCase> {};

TEST_P(TracerAttachedAtAWait, ChangesNothingOfTheRun) {
  E2E_REQUIRES_PROC();
  if (!installed("strace")) GTEST_SKIP() << kNoTracer;
  ProgramRun run({.foreground_job = GetParam().foreground_job});
  ASSERT_TRUE(play(run, main_waits()));
  {
    AttachedTracer tracer(run.pid());
    const auto attached = tracer.attaches();
    if (!attached && tracer.errors().find("Operation not permitted") != std::string::npos) {
      GTEST_SKIP() << "the system lets no tracer attach here (kernel.yama.ptrace_scope?): "
                   << tracer.errors();
    }
    ASSERT_TRUE(attached);
    ASSERT_TRUE(play(run, GetParam().traced));
    ASSERT_TRUE(tracer.detaches());
  }
  EXPECT_TRUE(runs_as_scripted(run, joined({WaitQuietly()}, GetParam().rest), GetParam().end));
}

INSTANTIATE_TEST_SUITE_P(Paths, TracerAttachedAtAWait, ::testing::ValuesIn(kAttachedCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
