// Where a piece of UTF-8 text may be cut without cutting a character.
#include "utf8_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace rt {
namespace {

TEST(Utf8TextTest, APieceIsCutBeforeTheCharacterItEndsInTheMiddleOf) {
  const struct {
    std::string_view bytes;
    std::size_t complete;
  } rows[] = {
      {"", 0},
      {"132  a", 6},
      {"132  \xC3\xA4", 7},     // ä, whole
      {"132  \xC3", 5},         // ä, its lead byte alone
      {"\xE2\x82\xAC", 3},      // €, whole
      {"x\xE2\x82", 1},         // €, two of its three bytes
      {"x\xE2", 1},             // €, its lead byte alone
      {"\xF0\x9F\x98\x80", 4},  // a character of four bytes, whole
      {"\xF0\x9F\x98", 0},      // and three of them
      // no UTF-8, which the next piece cannot make whole: counted as it is
      {"\x80", 1},
      {"a\x80\x80\x80\x80", 5},
      {"\xC3\xA4\xA4", 3},
      {"\xFF", 1},
      {"\xC0", 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(complete_utf8_length(row.bytes), row.complete) << ::testing::PrintToString(row.bytes);
  }
}

}  // namespace
}  // namespace rt
