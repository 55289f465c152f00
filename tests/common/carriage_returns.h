// Text as a device shows it where a carriage return goes before each line feed: the console's own
// translation, and a terminal's with output processing on.
#pragma once

#include <string>
#include <string_view>

namespace test_tables {

inline std::string with_carriage_returns(std::string_view text) {
  std::string bytes;
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

}  // namespace test_tables
