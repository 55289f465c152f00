// What a terminal shows for the bytes written to it: the text that is visible, whichever escape
// sequences drew it. Wine's console paints the screen itself, so what reaches the terminal is not
// the program's bytes; comparing the visible text is what stays the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wine_test {

class Screen {
 public:
  // Takes the next bytes of the terminal's output, in any pieces.
  void feed(std::string_view bytes);

  // The visible lines from the top, blanks at their ends and empty lines at the end left out.
  std::vector<std::string> lines() const;

  // The same lines joined by "\n".
  std::string text() const;

 private:
  void put(char c);
  void control_sequence(char final_byte);
  int parameter(std::size_t index, int fallback) const;
  std::string& row();

  enum class State { text, escape, csi, osc, osc_escape };
  State state_ = State::text;
  std::string parameters_;
  std::vector<std::string> rows_{1};
  std::size_t line_ = 0;
  std::size_t column_ = 0;
};

}  // namespace wine_test
