#include "key_wait.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "fakes.h"

namespace rt {
namespace {

using testing::FakeConsole;
using testing::key_down;

constexpr std::uint16_t kUpScanCode = 72;
constexpr std::uint16_t kShiftScanCode = 42;
constexpr std::uint16_t kCapsLockScanCode = 58;

class KeyWaitTest : public ::testing::Test {
 protected:
  FakeConsole console;
  KeyWait keys{console};
};

TEST_F(KeyWaitTest, EndsWithTheCharacterOfTheFirstKeyDownThatHasOne) {
  const struct {
    const char* name;
    std::vector<KeyEvent> events;
    int code;
  } cases[] = {
      {"a key", {key_down('a', 30)}, 'a'},
      {"an 8-bit character", {key_down(0xE4, 40)}, 0xE4},
      {"Ctrl+C is a key", {key_down(3, 46, kLeftCtrl)}, 3},
      {"a key-up is skipped", {KeyEvent{false, 'x', 45, 0, false}, key_down('y', 21)}, 'y'},
      {"a non-key event is skipped", {KeyEvent{}, key_down('z', 44)}, 'z'},
      {"modifiers and locks alone are skipped",
       {key_down(0, kShiftScanCode, kShift), key_down(0, 29, kLeftCtrl), key_down(0, 56, kLeftAlt),
        key_down(0, kCapsLockScanCode, kCapsLock), key_down(0, 69, kNumLock), key_down('q', 16)},
       'q'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& event : c.events) console.push(event);
    EXPECT_EQ(keys.wait(), c.code);
    EXPECT_EQ(console.begins, console.ends);
    EXPECT_FALSE(console.switched);
  }
  EXPECT_EQ(console.opens, 1);
}

TEST_F(KeyWaitTest, ATwoCodeKeyLeavesItsSecondCodeForTheNextWaitWithoutTouchingTheConsole) {
  console.push(key_down(0, kUpScanCode, 0, true));
  EXPECT_EQ(keys.wait(), 224);
  const int reads = console.reads, begins = console.begins;
  EXPECT_EQ(keys.wait(), kUpScanCode);
  EXPECT_EQ(console.reads, reads);
  EXPECT_EQ(console.begins, begins);

  console.push(key_down('n', 49));  // the slot is empty again: the next wait reads
  EXPECT_EQ(keys.wait(), 'n');
}

TEST_F(KeyWaitTest, APendingCodeIsReportedAfterALeadCodeOnlyAndAsksNothingOfTheConsole) {
  EXPECT_FALSE(keys.code_pending());
  EXPECT_EQ(console.opens, 0);
  console.push(key_down(0xE0, 40));  // a character 224 is the key's only code
  EXPECT_EQ(keys.wait(), 224);
  EXPECT_FALSE(keys.code_pending());
  console.push(key_down(0, kUpScanCode, 0, true));  // the lead code 224 of Up
  EXPECT_EQ(keys.wait(), 224);
  const int reads = console.reads;
  EXPECT_TRUE(keys.code_pending());
  EXPECT_TRUE(keys.code_pending());  // asking takes nothing
  EXPECT_EQ(console.reads, reads);
  EXPECT_EQ(keys.wait(), kUpScanCode);
  EXPECT_FALSE(keys.code_pending());
}

TEST_F(KeyWaitTest, WithoutAConsoleEveryWaitYieldsMinusOneAtOnceAndTheOpenIsNotRetried) {
  console.openable = false;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keys.wait(), -1);
  EXPECT_EQ(console.opens, 1);
  EXPECT_EQ(console.begins, 0);
  EXPECT_EQ(console.reads, 0);
}

TEST_F(KeyWaitTest, OpeningAheadOfTheFirstWaitOpensOnceAndTellsWhetherThereIsAConsole) {
  EXPECT_TRUE(keys.open());
  EXPECT_TRUE(keys.open());
  console.push(key_down('a', 30));
  EXPECT_EQ(keys.wait(), 'a');
  EXPECT_EQ(console.opens, 1);
  EXPECT_EQ(console.begins, 1);  // opening switches nothing
  keys.close();
  EXPECT_FALSE(keys.open());
}

TEST_F(KeyWaitTest, OpeningAheadWithoutAConsoleIsFalseAndTheWaitsYieldMinusOne) {
  console.openable = false;
  EXPECT_FALSE(keys.open());
  EXPECT_EQ(keys.wait(), -1);
  EXPECT_FALSE(keys.open());
  EXPECT_EQ(console.opens, 1);
  EXPECT_EQ(console.begins, 0);
}

TEST_F(KeyWaitTest, AFailedReadYieldsMinusOneAndSetsTheModeBack) {
  console.push(key_down(0, kShiftScanCode, kShift));
  console.push(std::nullopt);
  EXPECT_EQ(keys.wait(), -1);
  EXPECT_FALSE(console.switched);
  EXPECT_EQ(console.begins, 1);
  EXPECT_EQ(console.ends, 1);
  console.push(key_down('k', 37));  // a later wait reads again
  EXPECT_EQ(keys.wait(), 'k');
}

TEST_F(KeyWaitTest, WaitsOnTwoThreadsNeverShareAKeyAndTakeTurnsInOrder) {
  auto first = std::async(std::launch::async, [&] { return keys.wait(); });
  console.await_reader();
  auto second = std::async(std::launch::async, [&] { return keys.wait(); });
  console.push(key_down('1', 2));
  EXPECT_EQ(first.get(), '1');
  console.await_reader();
  console.push(key_down('2', 3));
  EXPECT_EQ(second.get(), '2');
  EXPECT_FALSE(console.overlapping_waits);
  EXPECT_EQ(console.begins, 2);
  EXPECT_EQ(console.ends, 2);
}

TEST_F(KeyWaitTest, ThePendingCodeGoesToTheNextWaitOnAnyThread) {
  console.push(key_down(0, kUpScanCode, 0, true));
  EXPECT_EQ(keys.wait(), 224);
  EXPECT_EQ(std::async(std::launch::async, [&] { return keys.wait(); }).get(), kUpScanCode);
}

TEST_F(KeyWaitTest, CloseClosesAnOpenedConsoleOnceAndLaterWaitsYieldMinusOne) {
  keys.close();
  EXPECT_EQ(console.closes, 0);  // never opened
  console.push(key_down('a', 30));
  keys.wait();
  keys.close();
  keys.close();
  EXPECT_EQ(console.closes, 1);
  EXPECT_EQ(keys.wait(), -1);
}

// The ordinary exit closes the console while a handler on another thread blocks in a wait.
TEST_F(KeyWaitTest, CloseDoesNotWaitForAWaitUnderWay) {
  console.push(key_down('a', 30));
  keys.wait();
  auto blocked = std::async(std::launch::async, [&] { return keys.wait(); });
  console.await_reader();
  keys.close();
  EXPECT_EQ(console.closes, 1);
  console.push(key_down('b', 48));
  EXPECT_EQ(blocked.get(), 'b');
}

}  // namespace
}  // namespace rt
