// Standard output as a text stream: formatted, every line feed written as CR LF, buffered by the
// kind of device behind it.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "platform.h"

namespace rt {

class TextStream {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  // Takes the device's kind once: a character device is written by every call before it returns, a
  // file or pipe only when the buffer is full or at flush.
  explicit TextStream(OutputDevice& device);
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // Yields the number of characters formatted, or -1 when the format cannot be formatted.
  int vprintf(const char* format, std::va_list args);

  // Writes whatever the buffer holds; the ordinary exit calls it.
  void flush();

 private:
  int write_text(std::string_view text);
  void put(char c);
  void drain();

  OutputDevice& device_;
  const bool character_device_;
  std::mutex lock_;  // held from the start of a call until its text is written or buffered
  std::array<char, kBufferSize> buffer_{};
  std::size_t used_ = 0;
};

}  // namespace rt
