// Fuzzes the terminal key decoder. Whatever the bytes:
// - decoding terminates, each decision consuming at least one byte and no more than it was given;
// - it asks for more only while it may: never after the deadline, never with a full sequence's
//   length in hand;
// - it decides no prefix of the input otherwise than the whole input, so that however the bytes
//   are split into reads, the keys are the same;
// - each key yields the codes 0 to 255 or nothing.
// And known key sequences one after another, however split, yield their codes one after another.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "extended_keys.h"
#include "known_sequences.h"
#include "terminal_keys/key_decoder.h"

namespace {

using rt::terminal_keys::Decoded;
using rt::terminal_keys::DecodeStatus;
using rt::terminal_keys::kMaxSequenceLength;
using Bytes = std::span<const unsigned char>;
using Codes = std::vector<int>;

[[noreturn]] void fail(const char* what, int line) {
  std::fprintf(stderr, "key_decoder_fuzz:%d: check failed: %s\n", line, what);
  std::abort();
}

#define CHECK(condition)                          \
  do {                                            \
    if (!(condition)) fail(#condition, __LINE__); \
  } while (false)

bool same(const Decoded& a, const Decoded& b) {
  return a.status == b.status && a.consumed == b.consumed &&
         (a.status != DecodeStatus::key || a.event == b.event);
}

// One decision, with the promises every decision keeps. The decoder gets a copy of exactly the
// input's size, so that the address sanitizer sees any read past its end; of no more than a
// sequence's length, which is all it may ever read.
Decoded decode(Bytes input, bool deadline_passed) {
  const std::size_t size = std::min(input.size(), kMaxSequenceLength);
  const std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
  std::copy_n(input.begin(), size, copy.get());
  const Decoded decoded = rt::terminal_keys::decode_key({copy.get(), size}, deadline_passed);
  if (decoded.status == DecodeStatus::need_more) {
    CHECK(!deadline_passed);
    CHECK(input.size() < kMaxSequenceLength);
    CHECK(decoded.consumed == 0);
  } else {
    CHECK(decoded.consumed >= 1);
    CHECK(decoded.consumed <= input.size());
    CHECK(decoded.consumed <= kMaxSequenceLength);
  }
  if (decoded.status == DecodeStatus::key) CHECK(decoded.event.down);
  return decoded;
}

// The key wait's steps for one event.
void add_codes(const rt::KeyEvent& event, Codes& codes) {
  if (event.character != 0) {
    codes.push_back(event.character);
  } else if (const auto extended =
                 rt::extended_key(event.scan_code, event.modifiers, event.enhanced)) {
    CHECK(extended->lead == 0 || extended->lead == 224);
    CHECK(extended->second != 0);
    codes.push_back(extended->lead);
    codes.push_back(extended->second);
  }
}

// A decision on `input` must be the decision on every prefix of it that is decided at all.
void check_prefixes(Bytes input, const Decoded& whole) {
  const std::size_t longest =
      whole.status == DecodeStatus::need_more ? input.size() : whole.consumed + 4;
  for (std::size_t length = 1; length < input.size() && length <= longest; ++length) {
    const Decoded prefix = decode(input.first(length), false);
    if (prefix.status != DecodeStatus::need_more) CHECK(same(prefix, whole));
  }
}

struct Stream {
  Codes codes;
  bool deadline_needed = false;  // some decision had to wait for the deadline
};

// Decodes input arriving in pieces of the given lengths (the rest in one piece), as the terminal
// input does: from a queue, reading the next piece on need_more, and deciding with the deadline
// passed once nothing is left to arrive.
Stream decode_stream(Bytes input, const std::vector<std::size_t>& piece_lengths,
                     bool with_prefix_checks) {
  Stream stream;
  std::vector<unsigned char> queue;
  std::size_t arrived = 0, pieces = 0;
  const auto arrive = [&] {
    std::size_t length = input.size() - arrived;
    if (pieces < piece_lengths.size() && piece_lengths[pieces] < length) {
      length = piece_lengths[pieces];
    }
    ++pieces;
    queue.insert(queue.end(), input.begin() + arrived, input.begin() + arrived + length);
    arrived += length;
  };
  bool deadline_passed = false;
  std::size_t steps = 0;
  for (;;) {
    CHECK(++steps <= 4 * input.size() + 4);  // each step consumes or reads
    if (queue.empty()) {
      if (arrived == input.size()) break;
      arrive();
      deadline_passed = false;
      continue;
    }
    const Decoded decoded = decode(queue, deadline_passed);
    if (with_prefix_checks && !deadline_passed) check_prefixes(queue, decoded);
    if (decoded.status == DecodeStatus::need_more) {
      if (arrived < input.size()) {
        arrive();
      } else {
        deadline_passed = true;
        stream.deadline_needed = true;
      }
      continue;
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(decoded.consumed));
    deadline_passed = false;
    if (decoded.status == DecodeStatus::key) add_codes(decoded.event, stream.codes);
  }
  for (int code : stream.codes) CHECK(code >= 0 && code <= 255);
  return stream;
}

Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

constexpr std::size_t kKnownCount = std::size(key_fuzz::kKnownSequences);

// The codes of each known sequence decoded alone; each ends by itself.
const std::vector<Codes>& known_codes() {
  static const std::vector<Codes> codes = [] {
    std::vector<Codes> all;
    for (std::string_view sequence : key_fuzz::kKnownSequences) {
      const Stream alone = decode_stream(bytes_of(sequence), {}, false);
      CHECK(!alone.deadline_needed);
      all.push_back(alone.codes);
    }
    return all;
  }();
  return codes;
}

// Piece lengths taken from the data, 1 to 8 bytes each.
std::vector<std::size_t> piece_lengths_from(Bytes data) {
  std::vector<std::size_t> lengths;
  for (unsigned char b : data) lengths.push_back(1 + (b & 7));
  return lengths;
}

// Arbitrary bytes, whole and in pieces.
void check_arbitrary_input(Bytes data) {
  const Stream whole = decode_stream(data, {}, true);
  const Stream in_pieces = decode_stream(data, piece_lengths_from(data), false);
  CHECK(in_pieces.codes == whole.codes);
}

// Known sequences chosen by the data, one after another, whole and in pieces.
void check_known_concatenation(Bytes data) {
  constexpr std::size_t kMostSequences = 64;
  std::string joined;
  Codes expected;
  for (std::size_t i = 0; i < data.size() && i < kMostSequences; ++i) {
    const std::size_t chosen = data[i] % kKnownCount;
    joined += key_fuzz::kKnownSequences[chosen];
    const Codes& codes = known_codes()[chosen];
    expected.insert(expected.end(), codes.begin(), codes.end());
  }
  const Stream whole = decode_stream(bytes_of(joined), {}, false);
  CHECK(whole.codes == expected);
  CHECK(!whole.deadline_needed);
  const Stream in_pieces =
      decode_stream(bytes_of(joined), piece_lengths_from(data.subspan(data.size() / 2)), false);
  CHECK(in_pieces.codes == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input{data, size};
  check_arbitrary_input(input);
  check_known_concatenation(input);
  return 0;
}
