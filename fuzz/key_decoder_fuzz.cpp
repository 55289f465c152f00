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
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checked_decoding.h"
#include "known_sequences.h"

namespace {

using rt::terminal_keys::test_support::Bytes;
using rt::terminal_keys::test_support::bytes_of;
using rt::terminal_keys::test_support::Codes;
using rt::terminal_keys::test_support::kKnownSequences;
using rt::terminal_keys::test_support::Pace;
using rt::terminal_keys::test_support::Stream;

[[noreturn]] void fail(const char* what, int line) {
  std::fprintf(stderr, "key_decoder_fuzz:%d: check failed: %s\n", line, what);
  std::abort();
}

#define CHECK(condition)                          \
  do {                                            \
    if (!(condition)) fail(#condition, __LINE__); \
  } while (false)

[[noreturn]] void abort_on(const std::string& broken_promise) {
  std::fprintf(stderr, "key_decoder_fuzz: the decoder broke a promise: %s\n",
               broken_promise.c_str());
  std::abort();
}

// `input` in pieces of the given lengths (none 0), the rest in one piece.
std::vector<Bytes> pieces_of(Bytes input, const std::vector<std::size_t>& lengths) {
  std::vector<Bytes> pieces;
  for (std::size_t i = 0; !input.empty(); ++i) {
    const std::size_t length =
        i < lengths.size() ? std::min(lengths[i], input.size()) : input.size();
    pieces.push_back(input.first(length));
    input = input.subspan(length);
  }
  return pieces;
}

// Decodes input arriving in pieces of the given lengths, as the terminal input does; the decoder's
// promises are checked at every decision, and with `check_prefixes` against every prefix too.
Stream decode_stream(Bytes input, const std::vector<std::size_t>& piece_lengths,
                     bool check_prefixes) {
  return rt::terminal_keys::test_support::decode_stream(pieces_of(input, piece_lengths), abort_on,
                                                        Pace::within_deadline, check_prefixes);
}

constexpr std::size_t kKnownCount = std::size(kKnownSequences);

// The codes of each known sequence decoded alone; each ends by itself.
const std::vector<Codes>& known_codes() {
  static const std::vector<Codes> codes = [] {
    std::vector<Codes> all;
    for (std::string_view sequence : kKnownSequences) {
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
    joined += kKnownSequences[chosen];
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
