// Tiny resource limits: too few descriptors, too little address space, a file size limit. A
// resource that the program cannot have never silently drops a guarantee: stops still set the
// terminal back, an event whose thread cannot be had ends the process by its signal with the
// terminal set back and no core, and a write past the file size limit fails as on a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "address_space.h"
#include "case_name.h"
#include "messages.h"
#include "posix/system_features.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

// The descriptors of the runtime's own beside the terminal: the one through which the signal thread
// watches its signals, where the system has it.
constexpr rlim_t kRuntimesOwn = RT_POSIX_SIGNALFD ? 1 : 0;

// With standard input, output and error open: the terminal takes one descriptor and the runtime
// its own, so four and those leave no room for anything more, not even for the terminal's second,
// non-blocking descriptor, without which the rest of a key is read after a poll (a key of two bytes
// shows it). One fewer leaves no room for the terminal, since the runtime takes its own at
// start-up, before the first wait opens the terminal: then there is no console.
struct DescriptorCase {
  const char* name;
  rlim_t descriptors;
  std::vector<Step> steps;
  ExitStatus end;
  bool needs_static_program = false;
};

std::vector<Step> stop_and_continue_then_ordinary() {
  std::vector<Step> steps = {Show(kHandlerMessage), WaitQuietly(),      Stop(SIGTSTP),
                             StoppedInModeBefore(), Resume(),           ModeOfWait(),
                             Type("\xc3\xa4"),      Show(kAnnouncement)};
  for (const Step& step :
       {WaitQuietly(), Type("a"), Show(kHandlerMessage), WaitQuietly(), Type("a")}) {
    steps.push_back(step);
  }
  return steps;
}

const DescriptorCase kDescriptorCases[] = {
    {"NothingBeyondTheTerminal", 4 + kRuntimesOwn, stop_and_continue_then_ordinary(), exited(0)},
    // No console: every wait yields at once. Without a descriptor of the runtime's own the
    // program must be static: the dynamic loader needs the one that the terminal would take.
    {"NoRoomForTheTerminal",
     3 + kRuntimesOwn,
     {Show(kHandlerMessage), Show(kAnnouncement), Show(kHandlerMessage)},
     exited(0),
     kRuntimesOwn == 0},
};

class FewDescriptors : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(FewDescriptors, NoGuaranteeIsDropped) {
  E2E_REQUIRES_PROC();
  // UndefinedBehaviorSanitizer, for one, tests a pointer's memory through a pipe of its own.
  if (program_is_sanitized()) GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
  if (!emulator().empty()) GTEST_SKIP() << "an emulator needs descriptors of its own";
  if (GetParam().needs_static_program && !E2E_PROGRAM_STATIC) {
    GTEST_SKIP() << "the dynamic loader of a program linked dynamically needs the descriptor that "
                    "the terminal would take";
  }
  ProgramRun run({.foreground_job = true, .limits = {{RLIMIT_NOFILE, GetParam().descriptors}}});
  ASSERT_TRUE(play(run, GetParam().steps));
  EXPECT_TRUE(ends(run, GetParam().end));
}

INSTANTIATE_TEST_SUITE_P(Cases, FewDescriptors, ::testing::ValuesIn(kDescriptorCases),
                         test_tables::CaseName());

const rlim_t kPage = static_cast<rlim_t>(sysconf(_SC_PAGESIZE));

// An interrupt event in an address space just large enough for the first wait, and in slightly
// larger ones: either its thread can be had and the handler runs, or the event cannot be handled
// and the process ends by SIGINT, the terminal set back, no core.
TEST(LittleMemory, AnEventWhoseThreadCannotBeHadEndsByItsSignal) {
  E2E_REQUIRES_PROC();
  if (program_is_sanitized()) GTEST_SKIP() << "a sanitizer's runtime needs more address space";
  if (!emulator().empty()) GTEST_SKIP() << "an emulator needs more address space";
  constexpr rlim_t kPagesMore = 64;
  const auto smallest = smallest_address_space_to_wait();
  ASSERT_TRUE(smallest) << "no address space limit found that lets the program wait";
  for (rlim_t extra = 0; extra <= kPagesMore; ++extra) {
    const rlim_t limit = *smallest + extra * kPage;
    ProgramRun run({.limits = {{RLIMIT_AS, limit}}});
    if (!play(run, {Show(kHandlerMessage), WaitQuietly()})) continue;
    run.signal(SIGINT);
    if (run.shows(kHandlerMessage)) continue;  // handled on its own thread
    const auto end = run.end();
    ASSERT_TRUE(end) << "address space " << limit << ": the program neither ran the handler nor "
                     << "ended";
    EXPECT_EQ(*end, killed_by(SIGINT)) << "address space " << limit;
    const termios after = run.terminal().mode();
    EXPECT_TRUE(after == run.mode_before()) << "address space " << limit << ": " << describe(after);
  }
}

#ifdef RLIMIT_SIGPENDING
// No room for a real-time signal in the queue of pending signals, not even up to the hard limit: a
// real-time signal that ends the process ends it by that signal, not by an exit status that stands
// for it.
TEST(NoRoomForPendingSignals, ARealTimeSignalEndsTheProcessByItself) {
  E2E_REQUIRES_PROC();
  if (!emulator().empty()) {
    GTEST_SKIP() << "under an emulator the real-time signals sent from here reach the program "
                    "through the emulator's own table";
  }
  if (!RT_POSIX_SIGNALFD) {
    GTEST_SKIP() << "the portable form of the runtime takes every signal and sends it anew, which "
                    "a full queue of pending signals refuses";
  }
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_SIGPENDING, &own), 0);
  if (own.rlim_max == 0) GTEST_SKIP() << "this test's own hard limit leaves no room";
  // Room up to the hard limit, and none at all: the signal as it was sent ends the process.
  for (const rlim_t hard : {own.rlim_max, rlim_t{0}}) {
    for (const int sig : {SIGRTMIN, SIGRTMAX}) {
      ProgramRun run({.limits = {{RLIMIT_SIGPENDING, 0, hard}}});
      ASSERT_TRUE(play(run, {Show(kHandlerMessage), WaitQuietly(), Send(sig)}));
      EXPECT_TRUE(ends(run, killed_by(sig))) << "signal " << sig << ", hard limit " << hard;
    }
  }
}
#endif

// A write past the file size limit fails as a write to a full disk does: the run is ordinary, and
// the file holds what fitted.
TEST(FileSizeLimit, TheRunIsOrdinaryAndTheFileHoldsWhatFitted) {
  E2E_REQUIRES_PROC();
  constexpr rlim_t kBytes = 100;
  ProgramRun run({.output = Stream::file, .limits = {{RLIMIT_FSIZE, kBytes}}});
  ASSERT_TRUE(play(run, ordinary_steps("a", false)));
  EXPECT_TRUE(ends(run, exited(0)));
  EXPECT_EQ(escaped(run.output()), escaped(ordinary_output().substr(0, kBytes)));
}

}  // namespace
}  // namespace e2e
