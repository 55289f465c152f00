// Recorded inputs that once found a fault (cases/README.md), played as recorded: each must let the
// waits end and the run end once enough keys have come.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "case_name.h"
#include "messages.h"
#include "patience.h"
#include "program_run.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

std::string recorded(const std::string& name) {
  std::ifstream file(std::string(E2E_CASES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// How often a key follows the paste.
constexpr auto kKeyEvery = milliseconds(80);

// When the paste is written: 4 ms after the start, as recorded, which was as the program wrote its
// first message and its first wait switched the terminal on the machine that recorded it; and at
// once, which is that moment where the program starts faster.
struct PasteCase {
  const char* name;
  milliseconds after_start;
  Stream output;  // the terminal, non-blocking as recorded, or blocking as a terminal mostly is

  friend void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }
};

const PasteCase kPasteCases[] = {
    {"AtOnce", milliseconds(0), Stream::nonblocking_terminal},
    {"FourMillisecondsAfterTheStart", milliseconds(4), Stream::nonblocking_terminal},
    {"AtOnceWithBlockingOutput", milliseconds(0), Stream::terminal},
};

class RecordedPaste : public ::testing::TestWithParam<PasteCase> {};

// A paste of 20,001 bytes of every kind of key, Ctrl+S and Ctrl+Q among them, into a terminal
// whose mode has no signal characters and no output processing, the program's standard output on
// it non-blocking, standard input closed: whatever the paste's flow control characters did to the
// terminal before the first wait, the waits end, and so does the run, with the terminal as it was.
TEST_P(RecordedPaste, TheWaitsAndTheRunEndOnceEnoughKeysCame) {
  // Under an emulator the program starts so slowly that a paste written at once has reached the
  // terminal whole, its stop characters acted on, before the first message: that stop holds the
  // message as it holds any program's output, in the mode the terminal had before the run, until
  // a start character comes, and no wait has begun to end it.
  if (GetParam().after_start.count() == 0 && !emulator().empty()) {
    GTEST_SKIP() << "under an emulator the whole paste comes before the first message";
  }
  const std::string paste = recorded("paste-20k.bin");
  ASSERT_EQ(paste.size(), 20001U) << "the recorded paste is missing";
  ProgramRun run({.input = Stream::closed,
                  .output = GetParam().output,
                  .error = Stream::file,
                  .foreground_job = true,
                  .adjust_mode = [](termios& mode) {
                    mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
                    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
                  }});
  std::this_thread::sleep_for(GetParam().after_start);
  std::string unwritten = paste;
  auto next_key = Clock::now() + kKeyEvery;
  const auto until = deadline();
  std::optional<ExitStatus> end;
  int keys = 0;
  while (!(end = run.end(Clock::now())) && Clock::now() < until) {
    unwritten.erase(0, run.terminal().type_some(unwritten));
    run.screen();  // what the terminal shows is read, so that its output never fills
    if (Clock::now() >= next_key) {
      unwritten += 'a';
      ++keys;
      next_key += kKeyEvery;
    }
    run.terminal().wait_readable(-1, 1);
  }
  const std::string& shown = run.screen();
  ASSERT_TRUE(end) << "the run did not end after " << keys << " keys beyond the paste; it showed "
                   << (shown.find(kAnnouncement) == std::string::npos ? "no" : "the")
                   << " announcement, and last "
                   << escaped(
                          shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 120)));
  EXPECT_EQ(*end, exited(0));
  EXPECT_NE(shown.find(kAnnouncement), std::string::npos) << escaped(shown);
  const termios after = run.terminal().mode();
  EXPECT_TRUE(after == run.mode_before())
      << "the terminal's mode after the run is " << describe(after) << "\n instead of "
      << describe(run.mode_before());
  EXPECT_EQ(run.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordedPaste, ::testing::ValuesIn(kPasteCases),
                         test_tables::CaseName());

}  // namespace
}  // namespace e2e
