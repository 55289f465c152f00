#include "key_decoder.h"

namespace rt::posix {

Decoded decode_key(std::span<const unsigned char> input, bool) {
  KeyEvent event;
  event.down = true;
  event.character = input[0];
  return {DecodeStatus::key, 1, event};
}

}  // namespace rt::posix
