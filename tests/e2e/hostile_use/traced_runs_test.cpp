// The program under a tracer, which stops each of its threads at every system call and signal:
// traced from the start (strace -f) or with one attached while it waits and detached later, it
// runs as without one, its messages, its end and the terminal's mode afterwards the same, and a
// stop and a continue under the tracer still set the terminal back and switch it in again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "patience.h"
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

std::vector<Step> main_waits() {
  return {Show(kHandlerMessage), WaitQuietly()};
}

// The event at the announcement's wait: the handler's message from its own thread, and the key
// after it lets the raise find the default.
std::vector<Step> event_rest() {
  return {Type("a"),    Show(kAnnouncement),   WaitQuietly(),
          Send(SIGINT), Show(kHandlerMessage), WaitQuietly(),
          Type("a")};
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A temporary file for a trace, gone with this object.
struct TraceFile {
  TraceFile() : path(temporary_directory() + "/e2e-XXXXXX") { close(mkstemp(path.data())); }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  ~TraceFile() { unlink(path.c_str()); }
  std::string path;
};

// From main's first wait: a stop asked for while the handler waits on its own thread with main
// queued behind it, and the continue. The stop is seen in the tracer's record of the process's
// stop, since under a tracer every thread stops at each of its system calls as well; by then the
// terminal is as before the run. Once continued, the wait switches the terminal in again.
::testing::AssertionResult stops_and_continues(ProgramRun& run,
                                               const std::function<std::string()>& trace) {
  auto to_the_handlers_wait = handler_waits_with_main_queued();
  to_the_handlers_wait.erase(to_the_handlers_wait.begin(), to_the_handlers_wait.begin() + 2);
  if (auto played = play(run, to_the_handlers_wait); !played) return played;
  run.signal(SIGTSTP);
  if (!wait_for([&] { return trace().find("--- stopped by SIGTSTP ---") != std::string::npos; },
                deadline())) {
    return ::testing::AssertionFailure() << "the tracer saw no stop";
  }
  if (const termios seen = run.terminal().mode(); !(seen == run.mode_before())) {
    return ::testing::AssertionFailure() << "stopped with the terminal in " << describe(seen)
                                         << "\n instead of " << describe(run.mode_before());
  }
  return play(run, {Resume(), ModeOfWait()});
}

// The keys that end the run from the handler's wait with main queued: the raise finds the default.
std::vector<Step> handler_and_main_keys() {
  return {Type("a"), WaitQuietly(), Type("a")};
}

struct TracedCase {
  const char* name;
  std::vector<Step> steps;
  ExitStatus end;
  std::string trace_end;  // the tracer's last line of the run

  friend void PrintTo(const TracedCase& c, std::ostream* out) { *out << c.name; }
};

const TracedCase kTracedCases[] = {
    {"OrdinaryRun", ordinary_steps("a"), exited(0), "+++ exited with 0 +++"},
    {"InterruptEvent", joined(main_waits(), event_rest()), exited(3), "+++ exited with 3 +++"},
    {"BreakKey", joined(main_waits(), {Type("\x1c")}), killed_by(SIGQUIT),
     "+++ killed by SIGQUIT +++"},
    {"HangUp", joined(main_waits(), {HangUp()}), killed_by(SIGHUP), "+++ killed by SIGHUP +++"},
};

// -D: the tracer runs as a process of its own in a session of its own, so that the program keeps
// its process, its parent and its place as the terminal's job; -q: no notes on attaching.
std::vector<std::string> traced_from_the_start(const std::string& trace) {
  return {"strace", "-f", "-DDD", "-q", "-o", trace};
}

class TracedFromTheStart : public ::testing::TestWithParam<TracedCase> {};

TEST_P(TracedFromTheStart, RunsAsWithoutTheTracer) {
  E2E_REQUIRES_PROC();
  if (!installed("strace")) GTEST_SKIP() << kNoTracer;
  TraceFile trace;
  {
    ProgramRun run({.leak_check = false, .run_under = traced_from_the_start(trace.path)});
    EXPECT_TRUE(runs_as_scripted(run, GetParam().steps, GetParam().end));
  }
  // The tracer saw the run to its end: it traced the program, not only its start.
  EXPECT_NE(file_text(trace.path).find(GetParam().trace_end), std::string::npos)
      << "the trace does not end with " << GetParam().trace_end;
}

INSTANTIATE_TEST_SUITE_P(Paths, TracedFromTheStart, ::testing::ValuesIn(kTracedCases),
                         test_tables::CaseName());

TEST(TracedFromTheStart, AStopSetsTheTerminalBackAndTheContinueSwitchesItIn) {
  E2E_REQUIRES_PROC();
  if (!installed("strace")) GTEST_SKIP() << kNoTracer;
  TraceFile trace;
  ProgramRun run({.foreground_job = true,
                  .leak_check = false,
                  .run_under = traced_from_the_start(trace.path)});
  ASSERT_TRUE(play(run, main_waits()));
  ASSERT_TRUE(stops_and_continues(run, [&] { return file_text(trace.path); }));
  EXPECT_TRUE(runs_as_scripted(run, handler_and_main_keys(), exited(3)));
}

// A tracer that attaches to every thread while main waits and detaches while one of the waits
// still waits: the steps between go as without it, and so does the rest of the run.
struct AttachedCase {
  const char* name;
  std::vector<Step> traced;  // from main's first wait, the tracer attached
  std::vector<Step> rest;    // once it has detached
  ExitStatus end;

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
};

class TracerAttachedAtAWait : public ::testing::TestWithParam<AttachedCase> {};

// Attaches `tracer`; a system that lets no tracer attach skips the test.
#define ATTACH_OR_SKIP(tracer)                                                                 \
  do {                                                                                         \
    const auto attached = (tracer).attaches();                                                 \
    if (!attached && (tracer).errors().find("Operation not permitted") != std::string::npos) { \
      GTEST_SKIP() << "the system lets no tracer attach here (kernel.yama.ptrace_scope?): "    \
                   << (tracer).errors();                                                       \
    }                                                                                          \
    ASSERT_TRUE(attached);                                                                     \
  } while (false)

TEST_P(TracerAttachedAtAWait, ChangesNothingOfTheRun) {
  E2E_REQUIRES_PROC();
  if (!installed("strace")) GTEST_SKIP() << kNoTracer;
  ProgramRun run;
  ASSERT_TRUE(play(run, main_waits()));
  {
    AttachedTracer tracer(run.pid());
    ATTACH_OR_SKIP(tracer);
    ASSERT_TRUE(play(run, GetParam().traced));
    ASSERT_TRUE(tracer.detaches());
  }
  EXPECT_TRUE(runs_as_scripted(run, joined({WaitQuietly()}, GetParam().rest), GetParam().end));
}

TEST(TracerAttachedAtAWait, AStopSetsTheTerminalBackAndTheContinueSwitchesItIn) {
  E2E_REQUIRES_PROC();
  if (!installed("strace")) GTEST_SKIP() << kNoTracer;
  ProgramRun run({.foreground_job = true});
  ASSERT_TRUE(play(run, main_waits()));
  {
    AttachedTracer tracer(run.pid());
    ATTACH_OR_SKIP(tracer);
    // The handler's thread starts while the tracer is attached.
    ASSERT_TRUE(stops_and_continues(run, [&] { return tracer.trace(); }));
    ASSERT_TRUE(tracer.detaches());
  }
  EXPECT_TRUE(runs_as_scripted(run, joined({WaitQuietly()}, handler_and_main_keys()), exited(3)));
}

INSTANTIATE_TEST_SUITE_P(Paths, TracerAttachedAtAWait, ::testing::ValuesIn(kAttachedCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
