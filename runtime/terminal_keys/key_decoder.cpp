// Terminal input to key events in the console's form.
//
// A key press reaches a terminal's input as a character (UTF-8), a control byte or an escape
// sequence, ESC before any of them standing for Alt. The decoder takes one of these from the front
// of the input and describes the same key press as the console would: a key-down with the character
// the console reports for it, or with none and the key's scan code, modifiers and enhanced flag,
// for the extended-key lookup to decide. A character beyond ASCII comes as its Unicode code point,
// whose code in the input code page the runtime gives; a byte that begins no UTF-8 character comes
// as the code it is. A sequence that names no key is consumed whole and yields no event. The
// sequence's grammar decides where it ends; the rows of key_sequences decide which key it is.
//
// The decoder never decides on a prefix what the longer input would decide otherwise: while what it
// has could still go on, it asks for more, and it decides on an unfinished sequence only when told
// the deadline has passed or when the sequence has reached kMaxSequenceLength bytes. Only an escape
// sequence has the deadline: the rest of a UTF-8 character is waited for until a byte comes.
#include "key_decoder.h"

#include <array>
#include <cstdint>

#include "key_layout.h"
#include "key_sequences.h"

namespace rt::terminal_keys {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;

// What the decoder has in hand: at most kMaxSequenceLength bytes, and how the input stands at
// their end.
struct Input {
  std::span<const unsigned char> bytes;
  bool deadline_passed;  // nothing more came in time
  bool bounded;          // kMaxSequenceLength bytes or more came: a sequence as long is dropped

  std::size_t size() const { return bytes.size(); }
  unsigned char operator[](std::size_t i) const { return bytes[i]; }
  Input from(std::size_t offset) const { return {bytes.subspan(offset), deadline_passed, bounded}; }
};

Decoded key(std::size_t consumed, KeyEvent event) {
  event.down = true;
  return {DecodeStatus::key, consumed, event};
}
Decoded nothing(std::size_t consumed) {
  return {DecodeStatus::nothing, consumed, {}};
}
Decoded need_more(std::size_t wanted = 1, bool deadline = true) {
  return {DecodeStatus::need_more, 0, {}, wanted, deadline};
}

// The key that types an ASCII character, with `modifiers` added, reporting what the console
// reports for it.
KeyEvent typed(std::uint8_t character, std::uint32_t modifiers = 0) {
  const TypedKey typing = key_typing(character);
  KeyEvent event;
  event.scan_code = typing.scan;
  event.modifiers = typing.modifiers | modifiers;
  event.character = character_of(typing.scan, event.modifiers);
  return event;
}

// A sequence, ESC and the byte that introduces it at least, that runs to the end of what is in
// hand: more may complete it. At the length bound it is dropped whole, as no terminal sends one so
// long. At the deadline it is what a person typing its bytes would have typed: ESC and the byte
// after it are Alt with that byte's key (ESC [ is Alt+[, as ESC a is Alt+a), and the bytes after
// them are keys of their own, decided afresh; so a sequence that a slow link splits shows every
// byte of it, none of them lost, and none taken for a key the next piece begins.
Decoded unfinished(const Input& in) {
  if (in.bounded) return nothing(in.size());
  if (in.deadline_passed) return key(2, typed(in[1], kLeftAlt));
  return need_more();
}

// ESC before a key or a sequence: the same key with Alt.
Decoded with_alt(Decoded inner) {
  if (inner.status == DecodeStatus::need_more) return inner;
  inner.consumed += 1;
  if (inner.status == DecodeStatus::key) inner.event.modifiers |= kLeftAlt;
  return inner;
}

// A character beyond ASCII, as Unicode: its code in the input code page is the runtime's to give.
KeyEvent wide_character(std::uint32_t code_point, std::uint32_t modifiers = 0) {
  KeyEvent event;
  event.unicode = code_point;
  event.modifiers = modifiers;
  return event;
}

// One UTF-8 character, or the single byte that begins none. Its rest is waited for without the
// deadline: a byte that cannot go on decides it.
Decoded decode_utf8(const Input& in) {
  const unsigned char lead = in[0];
  const auto itself = [&] {
    KeyEvent event;
    event.character = lead;
    return key(1, event);
  };
  std::size_t length;
  std::uint32_t code_point;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return itself();
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == in.size()) {
      return in.deadline_passed || in.bounded ? itself() : need_more(length - i, false);
    }
    const unsigned char next = in[i];
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return itself();
    code_point = code_point << 6 | (next & 0x3F);
  }
  return key(length, wide_character(code_point));
}

// A key that sends a character or a control byte, ESC aside.
Decoded decode_character(const Input& in) {
  if (in[0] >= 0x80) return decode_utf8(in);
  return key(1, typed(in[0]));
}

// The parameters of a control sequence: up to four numbers separated by ';', each of which may
// carry a second number after ':' (where the kitty keyboard protocol puts the event type).
struct Parameters {
  static constexpr std::size_t kMax = 4;
  std::size_t count = 0;
  std::array<std::uint32_t, kMax> value{};
  std::array<std::uint32_t, kMax> sub{};
  bool digits_only = true;  // one plain number or none: no ';', ':' or private marker
  bool valid = true;        // no private marker, no more fields than kMax
};

Parameters parse_parameters(std::span<const unsigned char> bytes) {
  constexpr std::uint32_t kCeiling = 1'000'000;  // larger numbers name nothing; this stops overflow
  Parameters p;
  if (bytes.empty()) return p;
  p.count = 1;
  int subfield = 0;
  for (unsigned char b : bytes) {
    if (b >= '0' && b <= '9') {
      std::uint32_t& field = subfield == 0 ? p.value[p.count - 1] : p.sub[p.count - 1];
      if (subfield <= 1 && field < kCeiling) field = field * 10 + (b - '0');
      continue;
    }
    p.digits_only = false;
    if (b == ';') {
      if (p.count == Parameters::kMax) return p.valid = false, p;
      ++p.count;
      subfield = 0;
    } else if (b == ':') {
      ++subfield;
    } else {
      p.valid = false;  // '<', '=', '>' or '?': a private sequence, such as a mouse report
    }
  }
  return p;
}

// The xterm modifier parameter, 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8, Meta counted as Alt; with
// the kitty protocol's event type, where a release (3) is no key-down.
std::optional<std::uint32_t> modifiers_of(std::uint32_t parameter, std::uint32_t event_type) {
  if (parameter < 1 || parameter > 16 || event_type > 2) return std::nullopt;
  const std::uint32_t bits = parameter - 1;
  std::uint32_t modifiers = 0;
  if (bits & 1) modifiers |= kShift;
  if (bits & (2 | 8)) modifiers |= kLeftAlt;
  if (bits & 4) modifiers |= kLeftCtrl;
  return modifiers;
}

// The modifiers of a sequence whose key is named by its final byte: no parameters, or a first
// parameter of 1 (or empty) and the modifier parameter.
std::optional<std::uint32_t> final_form_modifiers(const Parameters& p) {
  if (p.count == 0) return 0;
  if (p.count != 2 || p.value[0] > 1 || p.sub[0] != 0) return std::nullopt;
  return modifiers_of(p.value[1], p.sub[1]);
}

// The modifiers of `ESC [ n ~` and its rxvt forms: those the final byte stands for after the key
// number alone, or xterm's modifier parameter after it, which only `~` takes.
std::optional<std::uint32_t> number_form_modifiers(const Parameters& p, unsigned char final,
                                                   std::uint32_t suffix_modifiers) {
  if (p.count == 1) return suffix_modifiers;
  if (p.count == 2 && final == '~') return modifiers_of(p.value[1], p.sub[1]);
  return std::nullopt;
}

// The key a row names, with the modifiers held.
Decoded named_key(std::size_t consumed, const SequenceRow* row,
                  std::optional<std::uint32_t> modifiers) {
  if (row == nullptr || !modifiers) return nothing(consumed);
  KeyEvent event;
  event.scan_code = row->key.scan;
  event.modifiers = *modifiers | row->implied;
  event.enhanced = row->key.enhanced;
  event.character = (event.modifiers & kAnyCtrl) ? row->key.ctrl_character : row->key.character;
  return key(consumed, event);
}

// A key reported by its character, as xterm's modifyOtherKeys (ESC [ 27 ; m ; c ~) and the
// CSI u form (ESC [ c ; m u) report the keys that have one.
Decoded character_key(std::size_t consumed, std::uint32_t code_point,
                      std::optional<std::uint32_t> modifiers) {
  if (!modifiers) return nothing(consumed);
  if (code_point < 0x80)
    return key(consumed, typed(static_cast<std::uint8_t>(code_point), *modifiers));
  const bool private_use = code_point >= 0xE000 && code_point <= 0xF8FF;  // kitty's other keys
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (private_use || surrogate || code_point > 0x10FFFF) return nothing(consumed);
  return key(consumed, wide_character(code_point, *modifiers));
}

// A complete control sequence: ESC [, the parameter bytes, the intermediate bytes and the final.
Decoded resolve_csi(std::size_t consumed, const Parameters& p,
                    std::span<const unsigned char> intermediates, unsigned char final) {
  if (!p.valid || !intermediates.empty()) return nothing(consumed);
  if (final == 'u') {
    if (p.count == 0) return nothing(consumed);
    return character_key(consumed, p.value[0],
                         modifiers_of(p.count >= 2 ? p.value[1] : 1, p.sub[1]));
  }
  if (const auto suffix = number_suffix_modifiers(final)) {
    if (p.count == 0 || p.sub[0] != 0) return nothing(consumed);
    if (final == '~' && p.value[0] == 27 && p.count == 3) {
      return character_key(consumed, p.value[2], modifiers_of(p.value[1], p.sub[1]));
    }
    return named_key(consumed, find_sequence(SequenceForm::csi_number, p.value[0], '~'),
                     number_form_modifiers(p, final, *suffix));
  }
  if (p.count == 0) {
    if (const SequenceRow* row = find_sequence(SequenceForm::csi_bare, 0, final)) {
      return named_key(consumed, row, 0);
    }
  }
  if (p.count == 1 && p.digits_only) {
    if (const SequenceRow* row = find_sequence(SequenceForm::csi_number, p.value[0], final)) {
      return named_key(consumed, row, 0);
    }
  }
  return named_key(consumed, find_sequence(SequenceForm::csi_final, 0, final),
                   final_form_modifiers(p));
}

bool is_parameter(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_final(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

// ESC [ ...: ends at its final byte. Beside the standard form: the Linux console's ESC [ [ F and
// rxvt's ESC [ n $. A bare ESC [ M is a key (st's Ctrl+Delete), not the start of a legacy mouse
// report: the program never asks for mouse reports, and a terminal sends none unasked.
Decoded decode_csi(const Input& in) {
  if (in.size() == 2) return unfinished(in);
  if (in[2] == '[') {
    if (in.size() == 3) return unfinished(in);
    if (!is_final(in[3])) return nothing(3);
    return named_key(4, find_sequence(SequenceForm::linux_f, 0, in[3]), 0);
  }
  std::size_t i = 2;
  while (i < in.size() && is_parameter(in[i])) ++i;
  const auto parameters = in.bytes.subspan(2, i - 2);
  // rxvt's Shift with an editing or function key ends at '$', where a standard sequence would go
  // on to a final byte; no terminal sends a standard one with just a number before '$'.
  if (i < in.size() && in[i] == '$' && !parameters.empty()) {
    const Parameters p = parse_parameters(parameters);
    if (p.digits_only) return resolve_csi(i + 1, p, {}, '$');
  }
  const std::size_t intermediates_start = i;
  while (i < in.size() && is_intermediate(in[i])) ++i;
  if (i == in.size()) return unfinished(in);
  if (!is_final(in[i])) return nothing(i);  // malformed: in step again at this byte
  const std::size_t consumed = i + 1;
  const auto intermediates = in.bytes.subspan(intermediates_start, i - intermediates_start);
  return resolve_csi(consumed, parse_parameters(parameters), intermediates, in[i]);
}

// ESC O ...: a final byte, with the modifier parameter before it in some terminals.
Decoded decode_ss3(const Input& in) {
  if (in.size() == 2) return unfinished(in);
  std::size_t i = 2;
  while (i < in.size() && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';')) ++i;
  if (i == in.size()) return unfinished(in);
  if (in[i] < 0x20 || in[i] > 0x7E) return nothing(i);  // malformed: in step again at this byte
  const Parameters p = parse_parameters(in.bytes.subspan(2, i - 2));
  std::optional<std::uint32_t> modifiers = final_form_modifiers(p);
  if (p.count == 1) modifiers = modifiers_of(p.value[0], 0);
  return named_key(i + 1, find_sequence(SequenceForm::ss3, 0, in[i]), modifiers);
}

// ESC P, ESC ], ESC X, ESC ^, ESC _: a string that ends with ST (ESC \) or BEL, or that CAN or SUB
// cancels; any other ESC ends it too, and begins what follows.
Decoded decode_string(const Input& in) {
  if (in.size() == 2) return unfinished(in);
  for (std::size_t i = 2; i < in.size(); ++i) {
    const unsigned char b = in[i];
    if (b == kBel || b == kCan || b == kSub) return nothing(i + 1);
    if (b != kEsc) continue;
    if (i + 1 == in.size()) break;
    return nothing(in[i + 1] == '\\' ? i + 2 : i);
  }
  return unfinished(in);
}

// Whatever begins with ESC. `alt_allowed` is false after one ESC for Alt already: a third ESC is
// the Escape key.
Decoded decode_escape(const Input& in, bool alt_allowed) {
  if (in.size() == 1) return in.deadline_passed || in.bounded ? key(1, typed(kEsc)) : need_more();
  switch (in[1]) {
    case '[':
      return decode_csi(in);
    case 'O':
      return decode_ss3(in);
    case 'P':
    case ']':
    case 'X':
    case '^':
    case '_':
      return decode_string(in);
    default:
      break;
  }
  if (!alt_allowed) return key(1, typed(kEsc));
  if (in[1] == kEsc) return with_alt(decode_escape(in.from(1), false));
  return with_alt(decode_character(in.from(1)));
}

}  // namespace

Decoded decode_key(std::span<const unsigned char> input, bool deadline_passed) {
  if (input.empty()) return need_more();  // outside the contract: there is nothing to decide on
  const bool bounded = input.size() >= kMaxSequenceLength;
  const Input in{input.first(bounded ? kMaxSequenceLength : input.size()), deadline_passed,
                 bounded};
  if (in[0] == kEsc) return decode_escape(in, true);
  return decode_character(in);
}

int wait_ms(std::span<const unsigned char> pending) {
  if (pending.empty()) return -1;
  const Decoded decoded = decode_key(pending, false);
  return decoded.status == DecodeStatus::need_more && !decoded.deadline ? -1 : kEscapeDeadlineMs;
}

}  // namespace rt::terminal_keys
