#include "screen.h"

#include <algorithm>
#include <charconv>

namespace wine_test {

namespace {

std::string_view without_trailing_blanks(std::string_view line) {
  const auto end = line.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : line.substr(0, end + 1);
}

}  // namespace

void Screen::feed(std::string_view bytes) {
  for (const char c : bytes) {
    switch (state_) {
      case State::text:
        put(c);
        break;
      case State::escape:
        if (c == '[') {
          parameters_.clear();
          state_ = State::csi;
        } else if (c == ']') {
          state_ = State::osc;
        } else {
          state_ = State::text;  // a two-byte sequence: nothing visible
        }
        break;
      case State::csi:
        if (c >= 0x40 && c <= 0x7E) {
          control_sequence(c);
          state_ = State::text;
        } else {
          parameters_ += c;
        }
        break;
      case State::osc:  // a title or the like, up to BEL or ESC backslash
        if (c == '\a') state_ = State::text;
        if (c == '\x1b') state_ = State::osc_escape;
        break;
      case State::osc_escape:
        state_ = c == '\\' ? State::text : State::osc;
        break;
    }
  }
}

void Screen::put(char c) {
  switch (c) {
    case '\x1b':
      state_ = State::escape;
      return;
    case '\r':
      column_ = 0;
      return;
    case '\n':
      ++line_;
      return;
    case '\b':
      if (column_ > 0) --column_;
      return;
    default:
      break;
  }
  if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return;
  std::string& r = row();
  if (r.size() <= column_) r.resize(column_ + 1, ' ');
  r[column_++] = c;
}

// Cursor movement and erasing; anything else (colours, cursor visibility, modes) draws nothing.
void Screen::control_sequence(char final_byte) {
  if (!parameters_.empty() && parameters_[0] == '?') return;
  std::string& r = row();
  switch (final_byte) {
    case 'H':
    case 'f':
      line_ = static_cast<std::size_t>(std::max(parameter(0, 1), 1) - 1);
      column_ = static_cast<std::size_t>(std::max(parameter(1, 1), 1) - 1);
      break;
    case 'A':
      line_ -= std::min<std::size_t>(line_, static_cast<std::size_t>(parameter(0, 1)));
      break;
    case 'B':
      line_ += static_cast<std::size_t>(parameter(0, 1));
      break;
    case 'C':
      column_ += static_cast<std::size_t>(parameter(0, 1));
      break;
    case 'D':
      column_ -= std::min<std::size_t>(column_, static_cast<std::size_t>(parameter(0, 1)));
      break;
    case 'G':
      column_ = static_cast<std::size_t>(std::max(parameter(0, 1), 1) - 1);
      break;
    case 'K':
      if (parameter(0, 0) == 0 && column_ < r.size()) r.resize(column_);
      if (parameter(0, 0) == 1) std::fill_n(r.begin(), std::min(column_ + 1, r.size()), ' ');
      if (parameter(0, 0) == 2) r.clear();
      break;
    case 'J':
      if (parameter(0, 0) == 2 || parameter(0, 0) == 3) {
        rows_.assign(1, {});
      } else if (parameter(0, 0) == 0) {
        if (column_ < r.size()) r.resize(column_);
        if (line_ + 1 < rows_.size()) rows_.resize(line_ + 1);
      }
      break;
    default:
      break;
  }
}

int Screen::parameter(std::size_t index, int fallback) const {
  std::string_view rest = parameters_;
  for (std::size_t i = 0; i < index; ++i) {
    const auto semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return fallback;
    rest.remove_prefix(semicolon + 1);
  }
  int value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  return error == std::errc{} && end != rest.data() ? value : fallback;
}

std::string& Screen::row() {
  if (rows_.size() <= line_) rows_.resize(line_ + 1);
  return rows_[line_];
}

std::vector<std::string> Screen::lines() const {
  std::vector<std::string> visible;
  for (const std::string& r : rows_) visible.emplace_back(without_trailing_blanks(r));
  while (!visible.empty() && visible.back().empty()) visible.pop_back();
  return visible;
}

std::string Screen::text() const {
  const std::vector<std::string> visible = lines();
  std::string joined;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += visible[i];
  }
  return joined;
}

}  // namespace wine_test
