// The input code pages as tables, and the console input that gives characters in them.
#include "code_pages.h"

#include <gtest/gtest.h>

#include "code_page_input.h"
#include "fakes.h"
#include "key_wait.h"

namespace rt {
namespace {

using testing::FakeConsole;
using testing::key_down;

const CodePage& page(unsigned number) {
  return *find_code_page(number);
}

TEST(CodePagesTest, ThePagesTheConsoleSelectsAndNoOthers) {
  for (const unsigned number : {437U, 850U, 1252U}) {
    ASSERT_NE(find_code_page(number), nullptr) << number;
    EXPECT_EQ(find_code_page(number)->number, number);
  }
  for (const unsigned number : {0U, 1U, 852U, 1250U, 1251U, 28591U, 65001U}) {
    EXPECT_EQ(find_code_page(number), nullptr) << number;
  }
}

TEST(CodePagesTest, EachCharacterHasItsCodeInEachPageOrQuestionMark) {
  const struct {
    char32_t character;
    int in_437, in_850, in_1252;
  } rows[] = {
      // ASCII and its controls, the same in every page
      {U'a', 'a', 'a', 'a'},
      {U'~', '~', '~', '~'},
      {U'\x01', 1, 1, 1},
      {U'\x1b', 27, 27, 27},
      {U'\x7f', 127, 127, 127},
      // German and the characters of the Western European console
      {U'\u00e4', 132, 132, 228},  // ä
      {U'\u00f6', 148, 148, 246},  // ö
      {U'\u00fc', 129, 129, 252},  // ü
      {U'\u00c4', 142, 142, 196},  // Ä
      {U'\u00d6', 153, 153, 214},  // Ö
      {U'\u00dc', 154, 154, 220},  // Ü
      {U'\u00df', 225, 225, 223},  // ß
      {U'\u00e9', 130, 130, 233},  // é
      {U'\u00a7', '?', 245, 167},  // §
      {U'\u00b0', 248, 248, 176},  // °
      {U'\u00b5', 230, 230, 181},  // µ
      {U'\u00f8', '?', 155, 248},  // ø
      {U'\u00a2', 155, 189, 162},  // ¢
      {U'\u00a0', 255, 255, 160},  // the no-break space
      // what only some pages have
      {U'\u20ac', '?', '?', 128},  // €
      {U'\u0131', '?', 213, '?'},  // ı
      {U'\u03b1', 224, '?', '?'},  // α
      {U'\u2588', 219, 219, '?'},  // █
      {U'\u0192', 159, 159, 131},  // ƒ
      {U'\u2017', '?', 242, '?'},  // ‗
      {U'\u0178', '?', '?', 159},  // Ÿ
      // C1 controls: only 1252's five codes without a character have one each
      {U'\u0080', '?', '?', '?'},
      {U'\u0081', '?', '?', 129},
      {U'\u008d', '?', '?', 141},
      {U'\u0085', '?', '?', '?'},
      // what no page has
      {U'\u0100', '?', '?', '?'},
      {U'\uffff', '?', '?', '?'},
      {U'\U0001f600', '?', '?', '?'},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<unsigned>(row.character));
    EXPECT_EQ(to_code_page(row.character, page(437)), row.in_437);
    EXPECT_EQ(to_code_page(row.character, page(850)), row.in_850);
    EXPECT_EQ(to_code_page(row.character, page(1252)), row.in_1252);
  }
}

// Every code stands for one character, which converts back to that code: no table holds a
// character twice, and none converts to a code it does not give.
TEST(CodePagesTest, EveryCodeIsTheCodeOfItsOwnCharacter) {
  for (const unsigned number : {437U, 850U, 1252U}) {
    for (unsigned code = 0; code <= 255; ++code) {
      const char32_t character = from_code_page(static_cast<std::uint8_t>(code), page(number));
      EXPECT_EQ(to_code_page(character, page(number)), code) << number << " " << code;
    }
  }
}

TEST(CodePagesTest, AnEventGivenAsUnicodeIsConvertedAndAnyOtherComesAsItIs) {
  KeyEvent unicode = key_down(0);
  unicode.unicode = U'\u00fc';
  EXPECT_EQ(character_in(unicode, page(850)), 129);
  EXPECT_EQ(character_in(unicode, page(1252)), 252);
  EXPECT_EQ(character_in(key_down(0xFC, 26), page(850)), 0xFC);  // already in the page
  EXPECT_EQ(character_in(key_down('a', 30), page(437)), 'a');
  EXPECT_EQ(character_in(key_down(0, 72), page(850)), 0);  // a key without a character
}

KeyEvent typed_as_unicode(char32_t character) {
  KeyEvent event = key_down(0);
  event.unicode = character;
  return event;
}

// A console that gives characters as Unicode, as a terminal's UTF-8 comes: the runtime converts.
class CodePageInputTest : public ::testing::Test {
 protected:
  FakeConsole console;
  CodePageInput input{console};
  KeyWait keys{input};
};

TEST_F(CodePageInputTest, TheWaitYieldsACharacterInPage850UntilAnotherIsSelected) {
  console.push(typed_as_unicode(U'\u00e4'));
  EXPECT_EQ(keys.wait(), 132);
  console.push(typed_as_unicode(U'\u00a7'));  // §, which 437 has no code for
  EXPECT_EQ(keys.wait(), 245);
  ASSERT_TRUE(input.select_page(1252));
  console.push(typed_as_unicode(U'\u00e4'));
  EXPECT_EQ(keys.wait(), 228);
  ASSERT_TRUE(input.select_page(437));
  console.push(typed_as_unicode(U'\u00a7'));
  EXPECT_EQ(keys.wait(), '?');
  console.push(key_down('x', 45));
  EXPECT_EQ(keys.wait(), 'x');
}

TEST_F(CodePageInputTest, APageWithoutAConversionIsRefusedAndChangesNothing) {
  ASSERT_TRUE(input.select_page(1252));
  for (const unsigned number : {0U, 852U, 65001U}) EXPECT_FALSE(input.select_page(number));
  console.push(typed_as_unicode(U'\u20ac'));
  EXPECT_EQ(keys.wait(), 128);
}

// A console that converts characters itself, as the Windows console does: the page is its own to
// select, and its characters come as they are.
TEST(CodePageInputOwnPageTest, TheConsolesOwnSelectionDecides) {
  FakeConsole console;
  console.own_code_pages = std::vector<unsigned>{437, 852};
  CodePageInput input(console);
  EXPECT_TRUE(input.select_page(852));
  EXPECT_FALSE(input.select_page(850));
  EXPECT_EQ(console.selected_pages, (std::vector<unsigned>{852, 850}));
  console.push(key_down(0x84, 40));
  KeyEvent event;
  ASSERT_TRUE(input.read(event));
  EXPECT_EQ(event.character, 0x84);
}

}  // namespace
}  // namespace rt
