#include "utf8_text.h"

namespace rt {

namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The bytes of the character a lead byte begins; 0 for a byte that begins none.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::size_t complete_utf8_length(std::string_view bytes) {
  // A sequence has at most four bytes: its lead byte is among the last three, or it is complete.
  std::size_t continuations = 0;
  for (std::size_t i = bytes.size(); i > 0 && continuations < 3; --i) {
    const auto byte = static_cast<unsigned char>(bytes[i - 1]);
    if (is_continuation(byte)) {
      ++continuations;
      continue;
    }
    return sequence_length(byte) > continuations + 1 ? i - 1 : bytes.size();
  }
  return bytes.size();
}

}  // namespace rt
