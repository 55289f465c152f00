// Terminal input bytes to key events in the console's form. Pure: it reads no clock and no file.
#pragma once

#include <cstddef>
#include <span>

#include "../key_event.h"

namespace rt::terminal_keys {

// How long a lone ESC waits for the rest of a sequence before it counts as the Escape key.
inline constexpr int kEscapeDeadlineMs = 25;

// The longest input the decoder ever needs in hand to decide; a caller's buffer holds as much.
inline constexpr std::size_t kMaxSequenceLength = 256;

enum class DecodeStatus {
  key,        // `event` is a key-down; `consumed` bytes make it
  nothing,    // `consumed` bytes make no key (an unknown or ignored sequence): skip them
  need_more,  // the input begins a sequence that is not complete; `consumed` is 0
};

struct Decoded {
  DecodeStatus status;
  std::size_t consumed;
  KeyEvent event;
  // With need_more: the fewest bytes that can complete the input, so that a caller who must not
  // read past the key reads no fewer than that at once (the rest of a UTF-8 character); 1 where any
  // byte may end it.
  std::size_t wanted = 1;
  // With need_more: whether the wait for more ends at kEscapeDeadlineMs. An escape sequence's does,
  // since its ESC alone is a key; the rest of a UTF-8 character's does not, since no key begins
  // with a lead byte: the next byte decides it, whenever it comes.
  bool deadline = true;
};

// Decodes the first key of `input` (not empty). `deadline_passed` tells that no further byte came
// within kEscapeDeadlineMs after the last one: an unfinished sequence is then decided as it stands,
// as the keys its bytes are (ESC and the byte after it Alt with that byte's key, the bytes after
// them keys of their own), and an unfinished character as its bytes, each the code it is. Never
// yields need_more when `deadline_passed` is true or when `input` holds kMaxSequenceLength bytes or
// more.
Decoded decode_key(std::span<const unsigned char> input, bool deadline_passed);

// How long a caller waits for more of `pending`, bytes that decode_key decides need_more on:
// kEscapeDeadlineMs, after which it decides them with the deadline passed, or -1, until a byte
// comes.
int wait_ms(std::span<const unsigned char> pending);

}  // namespace rt::terminal_keys
