// Keys whose bytes come in pieces, as over a slow link that splits a terminal's writes: each piece
// 60 ms after the one before, more than the escape deadline. A character split anywhere is still
// the one key, since the wait for its rest has no deadline; an escape sequence that the deadline
// breaks off shows every byte of it as a key, and the piece that comes later as keys of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "program_run.h"
#include "viewer_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Between two pieces: well past the deadline of 25 ms for the rest of an escape sequence.
constexpr auto kBetweenPieces = 60ms;

// Types `piece`, then lets kBetweenPieces pass before the next piece may come.
struct PacedTyping {
  ProgramRun& run;
  std::chrono::steady_clock::time_point next_piece{};

  void type(const std::string& piece) {
    std::this_thread::sleep_until(next_piece);
    run.type(piece);
    next_piece = std::chrono::steady_clock::now() + kBetweenPieces;
  }
};

struct SplitCharacter {
  const char* name;
  std::vector<std::string> arguments;
  std::string bytes;  // the character in UTF-8
  std::string line;   // the line the viewer shows for it

  friend void PrintTo(const SplitCharacter& c, std::ostream* out) { *out << c.name; }
};

const SplitCharacter kSplitCharacters[] = {
    {"EAcute", {}, "\xc3\xa9", "130  \xc3\xa9\r\n"},
    {"EuroSign", {"--code-page", "1252"}, "\xe2\x82\xac", "128  \xe2\x82\xac\r\n"},
    {"EuroSignWithoutCode", {}, "\xe2\x82\xac", "63  ?\r\n"},
    {"FourBytes", {}, "\xf0\x9f\x98\x80", "63  ?\r\n"},  // U+1F600, which no code page has
};

// The ways to split a character: at each byte boundary in two, and byte by byte.
std::vector<std::vector<std::string>> splits_of(const std::string& bytes) {
  std::vector<std::vector<std::string>> splits;
  for (std::size_t at = 1; at < bytes.size(); ++at) {
    splits.push_back({bytes.substr(0, at), bytes.substr(at)});
  }
  std::vector<std::string> byte_by_byte;
  for (const char b : bytes) byte_by_byte.emplace_back(1, b);
  if (byte_by_byte.size() > 2) splits.push_back(byte_by_byte);
  return splits;
}

class SplitCharacterTest : public ::testing::TestWithParam<SplitCharacter> {};

// After each piece but the last the viewer waits on, showing nothing: no deadline decides the
// character as its bytes.
TEST_P(SplitCharacterTest, IsOneKeyWhereverItIsSplitAndHoweverLateTheRestComes) {
  E2E_REQUIRES_PROC();
  const SplitCharacter& c = GetParam();
  ProgramRun run({.arguments = c.arguments});
  ASSERT_TRUE(begins(run));
  PacedTyping typing{run};
  for (const auto& pieces : splits_of(c.bytes)) {
    std::string trace;
    for (const auto& piece : pieces) trace += escaped(piece) + " ";
    SCOPED_TRACE(trace);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      typing.type(pieces[i]);
      ASSERT_TRUE(run.waits_quietly());
    }
    typing.type(pieces.back());
    ASSERT_TRUE(run.shows(c.line));
    ASSERT_TRUE(run.waits_quietly());
  }
  ends_by_ctrl_d(run);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitCharacterTest, ::testing::ValuesIn(kSplitCharacters),
                         test_tables::CaseName());

// F5's ESC [ 1 5 ~ split before its last byte: at the deadline ESC [ is Alt+[ and 1 and 5 are
// themselves; the ~ that comes later is itself too.
TEST(SplitEscapeSequence, ShowsEveryByteAsAKeyOnceTheDeadlinePasses) {
  E2E_REQUIRES_PROC();
  ProgramRun run;
  ASSERT_TRUE(begins(run));
  PacedTyping typing{run};
  typing.type("\x1b[15");
  ASSERT_TRUE(run.shows("91  [\r\n49  1\r\n53  5\r\n"));
  ASSERT_TRUE(run.waits_quietly());
  typing.type("~");
  ASSERT_TRUE(run.shows("126  ~\r\n"));
  ASSERT_TRUE(run.waits_quietly());
  ends_by_ctrl_d(run);
}

}  // namespace
}  // namespace e2e
