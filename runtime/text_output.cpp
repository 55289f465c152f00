#include "text_output.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace rt {

TextStream::TextStream(OutputDevice& device)
    : device_(device), character_device_(device.is_character_device()) {}

int TextStream::vprintf(const char* format, std::va_list args) {
  // A text without a conversion is itself: it is written as it stands, without the formatter.
  if (std::strchr(format, '%') == nullptr) return write_text({format, std::strlen(format)});
  // Most texts fit the stack; a longer one is formatted again into a buffer of its size.
  std::array<char, 512> small;
  std::vector<char> large;
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small.data(), small.size(), format, args);
  const char* text = small.data();
  if (length >= 0 && static_cast<std::size_t>(length) >= small.size()) {
    large.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text = large.data();
  }
  va_end(again);
  if (length < 0) return -1;
  return write_text({text, static_cast<std::size_t>(length)});
}

int TextStream::write_text(std::string_view text) {
  std::lock_guard guard(lock_);
  for (char c : text) {
    if (c == '\n') put('\r');
    put(c);
  }
  if (character_device_) drain();
  return static_cast<int>(text.size());
}

void TextStream::flush() {
  std::lock_guard guard(lock_);
  drain();
}

void TextStream::put(char c) {
  if (used_ == buffer_.size()) drain();
  buffer_[used_++] = c;
}

void TextStream::drain() {
  if (used_ == 0) return;
  device_.write(buffer_.data(), used_);
  used_ = 0;
}

}  // namespace rt
