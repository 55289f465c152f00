// Terminal input decoded as the terminal input decodes it, with the decoder's promises checked at
// every decision. The unit tests and the fuzzer run their input through this; a broken promise goes
// to the caller's Report, which turns it into the caller's own failure (a test failure, an abort),
// and decoding stops there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code_pages.h"
#include "extended_keys.h"
#include "terminal_keys/key_decoder.h"

namespace rt::terminal_keys::test_support {

using Bytes = std::span<const unsigned char>;
using Codes = std::vector<int>;

// Told which promise the decoder broke, and on what.
using Report = void (*)(const std::string& broken_promise);

inline Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

inline bool same_decision(const Decoded& a, const Decoded& b) {
  return a.status == b.status && a.consumed == b.consumed &&
         (a.status != DecodeStatus::key || a.event == b.event);
}

namespace detail {

// The first promise that `decoded`, the decision on `size` bytes, breaks, or nullptr.
inline const char* broken_promise(const Decoded& decoded, std::size_t size, bool deadline_passed) {
  if (decoded.status == DecodeStatus::need_more) {
    if (deadline_passed) return "need_more after the deadline";
    if (size >= kMaxSequenceLength) return "need_more with a whole sequence's length in hand";
    if (decoded.consumed != 0) return "need_more consumes bytes";
    return nullptr;
  }
  if (decoded.consumed < 1) return "a decision consumes no byte";
  if (decoded.consumed > size) return "a decision consumes more bytes than it was given";
  if (decoded.consumed > kMaxSequenceLength)
    return "a decision consumes more than kMaxSequenceLength";
  if (decoded.status == DecodeStatus::key && !decoded.event.down) return "a key is no key-down";
  return nullptr;
}

inline std::string on_what(const Decoded& decoded, std::size_t size) {
  const char* status = decoded.status == DecodeStatus::key       ? "key"
                       : decoded.status == DecodeStatus::nothing ? "nothing"
                                                                 : "need_more";
  return std::string(" (") + status + ", " + std::to_string(decoded.consumed) + " of " +
         std::to_string(size) + " bytes consumed)";
}

}  // namespace detail

// One decision, with the promises every decision keeps: nothing, once reported, when one is
// broken. The decoder gets a copy of exactly the input's size, so that the address sanitizer sees
// any read past its end; of no more than a sequence's length, which is all it may ever read.
inline std::optional<Decoded> decide(Bytes input, bool deadline_passed, Report report) {
  const std::size_t size = std::min(input.size(), kMaxSequenceLength);
  const std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
  std::copy_n(input.begin(), size, copy.get());
  const Decoded decoded = decode_key({copy.get(), size}, deadline_passed);
  if (const char* promise = detail::broken_promise(decoded, input.size(), deadline_passed)) {
    report(promise + detail::on_what(decoded, input.size()));
    return std::nullopt;
  }
  // The terminal input asks wait_ms, not the decision, how long to wait for more.
  if (decoded.status == DecodeStatus::need_more &&
      (wait_ms({copy.get(), size}) == kEscapeDeadlineMs) != decoded.deadline) {
    report("wait_ms does not say whether the wait for more has a deadline" +
           detail::on_what(decoded, input.size()));
    return std::nullopt;
  }
  return decoded;
}

// The key wait's steps for a key-down: its character in the default input code page, or its
// extended codes, or nothing. False, once reported, when the extended-key table yields codes no key
// has.
inline bool add_codes(const KeyEvent& event, Codes& codes, Report report) {
  if (const std::uint8_t character = character_in(event, *find_code_page(kDefaultInputCodePage))) {
    codes.push_back(character);
    return true;
  }
  const auto extended = extended_key(event.scan_code, event.modifiers, event.enhanced);
  if (!extended) return true;
  if ((extended->lead != 0 && extended->lead != 224) || extended->second == 0) {
    report("extended codes " + std::to_string(extended->lead) + " " +
           std::to_string(extended->second) + " for scan code " + std::to_string(event.scan_code));
    return false;
  }
  codes.push_back(extended->lead);
  codes.push_back(extended->second);
  return true;
}

// A decision on `input` is the decision on every prefix of it that is decided at all, so that
// however the bytes are split into reads, the keys are the same. Prefixes are tried up to four
// bytes past what the decision consumed.
inline bool prefixes_agree(Bytes input, const Decoded& whole, Report report) {
  const std::size_t longest =
      whole.status == DecodeStatus::need_more ? input.size() : whole.consumed + 4;
  for (std::size_t length = 1; length < input.size() && length <= longest; ++length) {
    const auto prefix = decide(input.first(length), false, report);
    if (!prefix) return false;
    if (prefix->status != DecodeStatus::need_more && !same_decision(*prefix, whole)) {
      report("the first " + std::to_string(length) + " of " + std::to_string(input.size()) +
             " bytes are decided otherwise than all of them");
      return false;
    }
  }
  return true;
}

enum class Pace {
  within_deadline,  // each piece comes within the deadline after the one before
  apart,            // each piece comes only after the deadline has passed
};

struct Stream {
  Codes codes;
  bool deadline_needed = false;  // some decision had to wait for the deadline
  // Bytes still waiting, without a deadline, for more when the input ended (the rest of a UTF-8
  // character): the run ends with them undecided.
  std::size_t undecided = 0;
};

// Decodes input arriving in `pieces` (none of them empty) as the terminal input does: from a
// queue, reading the next piece on need_more, and deciding with the deadline passed when nothing
// more comes in time; where the wait for more has no deadline, the next piece comes however late,
// and after the last one the input ends undecided. With `check_prefixes`, each decision is checked
// against its prefixes too. At a broken promise decoding stops, with the codes so far.
inline Stream decode_stream(const std::vector<Bytes>& pieces, Report report,
                            Pace pace = Pace::within_deadline, bool check_prefixes = false) {
  Stream stream;
  std::size_t total = 0;
  for (Bytes piece : pieces) total += piece.size();
  std::vector<unsigned char> queue;
  std::size_t next = 0;
  const auto arrive = [&] {
    queue.insert(queue.end(), pieces[next].begin(), pieces[next].end());
    ++next;
  };
  bool deadline_passed = false;
  std::size_t steps = 0;
  for (;;) {
    if (++steps > 4 * total + 4) {  // each step consumes or reads
      report("decoding " + std::to_string(total) + " bytes takes more than " +
             std::to_string(4 * total + 4) + " steps");
      return stream;
    }
    if (queue.empty()) {
      if (next == pieces.size()) break;
      arrive();
      deadline_passed = false;
      continue;
    }
    const auto decoded = decide(queue, deadline_passed, report);
    if (!decoded) return stream;
    if (check_prefixes && !deadline_passed && !prefixes_agree(queue, *decoded, report)) {
      return stream;
    }
    if (decoded->status == DecodeStatus::need_more) {
      if (!decoded->deadline && next == pieces.size()) {
        stream.undecided = queue.size();
        break;
      }
      if ((pace == Pace::within_deadline || !decoded->deadline) && next < pieces.size()) {
        arrive();
      } else {
        deadline_passed = true;
        stream.deadline_needed = true;
      }
      continue;
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(decoded->consumed));
    deadline_passed = false;
    if (decoded->status == DecodeStatus::key && !add_codes(decoded->event, stream.codes, report)) {
      return stream;
    }
  }
  for (int code : stream.codes) {
    if (code < 0 || code > 255) {
      report("a code of " + std::to_string(code));
      return stream;
    }
  }
  return stream;
}

}  // namespace rt::terminal_keys::test_support
