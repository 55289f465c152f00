// Terminal key sequences at the waits: a cursor key has two codes and ends two waits, a sequence
// that is no key ends none, a lone ESC is the Escape key. (A plain key ending one wait is the
// ordinary run.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "messages.h"
#include "process_inspection.h"
#include "program_run.h"
#include "script.h"

namespace e2e {
namespace {

struct KeyCase {
  const char* name;
  std::vector<Step> steps;
};

// At the first wait: the announcement's wait ends at once with the second code, and the raise
// follows with the handler message; one key more ends the run.
std::vector<Step> two_waits_at_the_first(const std::string& key) {
  return {Show(kHandlerMessage), WaitQuietly(), Type(key), Show(kAnnouncement),
          Show(kHandlerMessage), WaitQuietly(), Type("a")};
}

// At the first wait the bytes end nothing; the run then goes on as ever.
std::vector<Step> no_wait_at_the_first(const std::string& bytes) {
  std::vector<Step> steps = {Show(kHandlerMessage), WaitQuietly(), Type(bytes)};
  const auto rest = ordinary_steps("a");
  steps.insert(steps.end(), rest.begin() + 1, rest.end());
  return steps;
}

const KeyCase kKeyCases[] = {
    {"UpAtTheFirstWait", two_waits_at_the_first("\x1b[A")},
    {"DownAtTheFirstWait", two_waits_at_the_first("\x1b[B")},
    {"RightAtTheFirstWait", two_waits_at_the_first("\x1b[C")},
    {"LeftAtTheFirstWait", two_waits_at_the_first("\x1b[D")},
    {"ApplicationUpAtTheFirstWait", two_waits_at_the_first("\x1bOA")},
    // At the announcement's wait, Up lets the handler's last wait end at once.
    {"UpAtTheAnnouncementsWait",
     {Show(kHandlerMessage), WaitQuietly(), Type("a"), Show(kAnnouncement), WaitQuietly(),
      Type("\x1b[A"), Show(kHandlerMessage)}},
    // Keypad 5 with Num Lock off: no key of the console's.
    {"KeypadBeginEndsNone", no_wait_at_the_first("\x1b[E")},
    {"MouseReportEndsNone", no_wait_at_the_first("\x1b[<0;10;5M")},
    {"LoneEscapeEndsOne",
     {Show(kHandlerMessage), WaitQuietly(), Type("\x1b"), Show(kAnnouncement), WaitQuietly(),
      Type("a"), Show(kHandlerMessage), WaitQuietly(), Type("a")}},
};

class KeySequence : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequence, EndsAsManyWaitsAsTheKeyHasCodes) {
  E2E_REQUIRES_PROC();
  ProgramRun run;
  ASSERT_TRUE(play(run, GetParam().steps));
  EXPECT_TRUE(ends(run, exited(0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeySequence, ::testing::ValuesIn(kKeyCases),
                         test_tables::CaseName());

// The last key and what is typed after it in one write, as keys typed ahead for the shell: the
// last wait takes its key's bytes alone, however many, and leaves the rest for whoever reads the
// terminal next.
TEST(TypedAhead, TheLastWaitTakesItsKeyAndNoByteMore) {
  E2E_REQUIRES_PROC();
  const std::string keys[] = {"x",      "\xc3\xa4", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                              "\x1b[A", "\x1bOP",   "\x1b[1;5C",    "\x1bx"};
  const std::string ahead = "echo ahead\x1b[B\xe2\x82\xac\n";
  for (const std::string& key : keys) {
    SCOPED_TRACE(escaped(key));
    ProgramRun run;
    std::vector<Step> steps = ordinary_steps("a");
    steps.back() = Type(key + ahead);
    ASSERT_TRUE(play(run, steps));
    EXPECT_TRUE(ends(run, exited(0)));
    EXPECT_EQ(escaped(run.terminal().take_unread()), escaped(ahead));
  }
}

}  // namespace
}  // namespace e2e
