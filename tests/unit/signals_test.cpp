#include "signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fakes.h"

namespace rt {
namespace {

using testing::FakeEvents;
using testing::Latch;
using testing::ProcessEnd;

// Handlers are plain functions, so what they see goes through these.
SignalFacility* current = nullptr;
std::atomic<int> calls{0};
std::atomic<int> last_signal{0};
Handler seen_during_call = nullptr;

void counting(int sig) {
  ++calls;
  last_signal = sig;
}

// Blocks until the test lets it go, noting the thread it runs on.
Latch* handler_entered = nullptr;
Latch* handler_released = nullptr;
std::atomic<std::thread::id> handler_thread;

void blocking(int) {
  handler_thread = std::this_thread::get_id();
  handler_entered->count_down();
  handler_released->wait();
}

// Registers itself again and raises, a few levels deep.
constexpr int kDepth = 5;
void recursive(int sig) {
  if (++calls < kDepth) {
    current->signal(sig, recursive);
    current->raise(sig);
  }
}

// Registers itself again from inside the call: what that yields is the disposition while it runs.
void reregistering(int sig) {
  counting(sig);
  seen_during_call = current->signal(sig, reregistering);
}

class SignalFacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current = &facility;
    calls = 0;
    last_signal = 0;
    seen_during_call = nullptr;
  }

  FakeEvents events;
  SignalFacility facility{events};
};

TEST_F(SignalFacilityTest, RegistrationYieldsThePreviousDispositionAndInstallsTheCallbackOnce) {
  EXPECT_EQ(facility.signal(SIGINT, counting), SIG_DFL);
  EXPECT_EQ(facility.signal(SIGINT, counting), counting);
  EXPECT_EQ(facility.signal(SIGBREAK, SIG_IGN), SIG_DFL);
  EXPECT_EQ(facility.signal(SIGINT, SIG_DFL), counting);
  EXPECT_EQ(events.installs, 1);
  EXPECT_TRUE(events.installed());
}

TEST_F(SignalFacilityTest, OtherSignalsAndTheFailureValueAreRefused) {
  EXPECT_EQ(facility.signal(SIGTERM, counting), SIG_ERR);
  EXPECT_EQ(facility.signal(SIGINT, SIG_ERR), SIG_ERR);
  EXPECT_EQ(events.installs, 0);
  EXPECT_EQ(facility.raise(SIGTERM), -1);
}

TEST_F(SignalFacilityTest, ARefusedCallbackEndsAsAnInvalidParameterWithTheDispositionStored) {
  events.refuse = true;
  try {
    facility.signal(SIGINT, counting);
    FAIL() << "the registration returned";
  } catch (const ProcessEnd& end) {
    EXPECT_EQ(static_cast<unsigned>(end.status), 0xC000000DU);
    EXPECT_NE(end.report.find("(\"Invalid signal or error\", 0)"), std::string::npos);
    EXPECT_EQ(end.report.back(), '\n');
  }
  events.refuse = false;
  EXPECT_EQ(facility.signal(SIGINT, SIG_DFL), counting);
}

TEST_F(SignalFacilityTest, RaiseResetsToTheDefaultBeforeTheHandlerRuns) {
  facility.signal(SIGINT, reregistering);
  EXPECT_EQ(facility.raise(SIGINT), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last_signal, SIGINT);
  EXPECT_EQ(seen_during_call, SIG_DFL);
}

TEST_F(SignalFacilityTest, ADirectCallLeavesTheHandlerRegistered) {
  facility.signal(SIGINT, counting);
  facility.signal(SIGINT, counting)(SIGINT);
  EXPECT_EQ(facility.raise(SIGINT), 0);
  EXPECT_EQ(calls, 2);
}

TEST_F(SignalFacilityTest, RaiseOfAnIgnoredSignalYieldsZeroAndKeepsItIgnored) {
  facility.signal(SIGINT, SIG_IGN);
  EXPECT_EQ(facility.raise(SIGINT), 0);
  EXPECT_EQ(facility.raise(SIGINT), 0);
  EXPECT_EQ(facility.signal(SIGINT, SIG_DFL), SIG_IGN);
}

TEST_F(SignalFacilityTest, RaiseFindingTheDefaultQuickExitsWithThree) {
  for (Handler before : {static_cast<Handler>(SIG_DFL), counting}) {
    facility.signal(SIGINT, before);
    if (before != SIG_DFL) facility.raise(SIGINT);  // the one delivery it was registered for
    try {
      facility.raise(SIGINT);
      ADD_FAILURE() << "raise returned";
    } catch (const ProcessEnd& end) {
      EXPECT_EQ(end.status, 3);
    }
  }
  EXPECT_EQ(calls, 1);
}

TEST_F(SignalFacilityTest, ConsoleEventRunsTheHandlerOnTheEventThreadWhileTheCallerGoesOn) {
  Latch entered(1), released(1);
  handler_entered = &entered;
  handler_released = &released;
  facility.signal(SIGINT, blocking);

  bool answer = false;
  std::thread platform([&] { answer = events.deliver(kCtrlCEvent); });
  entered.wait();  // the handler runs and blocks; this thread goes on meanwhile
  EXPECT_NE(handler_thread.load(), std::this_thread::get_id());
  EXPECT_EQ(facility.signal(SIGINT, counting), SIG_DFL);  // reset before the handler ran
  released.count_down();
  platform.join();
  EXPECT_TRUE(answer);
}

TEST_F(SignalFacilityTest, ConsoleEventAnswersByTheDispositionItFinds) {
  EXPECT_EQ(facility.signal(SIGINT, SIG_IGN), SIG_DFL);
  EXPECT_TRUE(events.deliver(kCtrlCEvent));  // ignored: consumed
  EXPECT_TRUE(events.deliver(kCtrlCEvent));
  facility.signal(SIGINT, counting);
  EXPECT_TRUE(events.deliver(kCtrlCEvent));   // handled
  EXPECT_FALSE(events.deliver(kCtrlCEvent));  // the default: the platform ends the process
  EXPECT_EQ(calls, 1);
}

TEST_F(SignalFacilityTest, EveryOtherConsoleEventIsTheBreakSignal) {
  facility.signal(SIGINT, counting);
  for (int event : {kCtrlBreakEvent, kCtrlCloseEvent, kCtrlLogoffEvent, kCtrlShutdownEvent}) {
    SCOPED_TRACE(event);
    EXPECT_FALSE(events.deliver(event));  // SIGBREAK stays at the default
    facility.signal(SIGBREAK, counting);
    EXPECT_TRUE(events.deliver(event));
    EXPECT_EQ(last_signal, SIGBREAK);
  }
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(facility.signal(SIGINT, SIG_DFL), counting);  // untouched by the break events
}

// Deliveries from several threads at once: each registration is delivered exactly once, whoever
// takes it, and every other delivery finds the default.
TEST_F(SignalFacilityTest, RacingDeliveriesRunTheHandlerOncePerRegistration) {
  constexpr int kRounds = 500;
  constexpr int kEventThreads = 3;
  for (int round = 0; round < kRounds; ++round) {
    calls = 0;
    facility.signal(SIGINT, counting);
    std::atomic<int> handled{0}, declined{0}, quick_exits{0};
    Latch start(kEventThreads + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kEventThreads; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        ++(events.deliver(kCtrlCEvent) ? handled : declined);
      });
    }
    threads.emplace_back([&] {
      start.arrive_and_wait();
      try {
        if (facility.raise(SIGINT) == 0) ++handled;
      } catch (const ProcessEnd& end) {
        if (end.status == 3) ++quick_exits;
      }
    });
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(calls, 1) << "round " << round;
    ASSERT_EQ(handled, 1) << "round " << round;
    ASSERT_EQ(declined + quick_exits, kEventThreads) << "round " << round;
  }
}

// A handler may itself register and raise, on either thread: no lock is held while it runs.
TEST_F(SignalFacilityTest, AHandlerMayRegisterAndRaise) {
  facility.signal(SIGINT, recursive);
  EXPECT_EQ(facility.raise(SIGINT), 0);
  EXPECT_EQ(calls, kDepth);

  calls = 0;
  facility.signal(SIGINT, recursive);
  std::thread([&] { EXPECT_TRUE(events.deliver(kCtrlCEvent)); }).join();
  EXPECT_EQ(calls, kDepth);
}

}  // namespace
}  // namespace rt
