#include "terminal_keys/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "checked_decoding.h"
#include "known_sequences.h"

namespace rt::terminal_keys {
namespace {

using namespace std::string_literals;
using test_support::Codes;
using test_support::Pace;

// "\033" rather than "\x1b": an octal escape ends after three digits, so a following letter or
// digit stays a character of its own.
#define ESC "\033"

void fail_test(const std::string& broken_promise) {
  ADD_FAILURE() << "the decoder broke a promise: " << broken_promise;
}

// Terminal input arriving in `pieces`, decoded as the terminal input does it, with the decoder's
// promises checked at every decision: the codes that key waits end with, and whether a decision
// had to wait for the deadline.
test_support::Stream stream_arriving(const std::vector<std::string>& pieces,
                                     Pace pace = Pace::within_deadline) {
  std::vector<test_support::Bytes> bytes;
  for (const auto& piece : pieces) bytes.push_back(test_support::bytes_of(piece));
  return test_support::decode_stream(bytes, fail_test, pace);
}

Codes codes_arriving(const std::vector<std::string>& pieces, Pace pace = Pace::within_deadline) {
  return stream_arriving(pieces, pace).codes;
}

Codes codes_of(const std::string& bytes) {
  return codes_arriving(std::vector<std::string>{bytes});
}

// The first key of the first `size` bytes of `bytes`, nothing more to come yet.
Decoded decoded_from(const std::string& bytes, std::size_t size) {
  return decode_key({reinterpret_cast<const unsigned char*>(bytes.data()), size}, false);
}

std::string printable(const std::string& bytes) {
  std::string text;
  for (unsigned char b : bytes) {
    if (b == 0x1B) {
      text += "ESC ";
    } else if (b >= 0x21 && b <= 0x7E) {
      text += static_cast<char>(b);
      text += ' ';
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X ", b);
      text += hex;
    }
  }
  return text;
}

struct Case {
  std::string bytes;
  Codes codes;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(printable(c.bytes));
    EXPECT_EQ(codes_of(c.bytes), c.codes);
  }
}

// Characters and control bytes; ESC before them for Alt, which leaves the character as it is: the
// console reports Alt with a key by the key's own character, so that Alt+A yields one code.
std::vector<Case> character_cases() {
  return {
      {"a", {'a'}},
      {"Z", {'Z'}},
      {"~", {'~'}},
      {" ", {' '}},
      {"\r", {13}},
      {"\n", {10}},
      {"\t", {9}},
      {"\x03", {3}},  // Ctrl+C is an ordinary key during a wait
      {"\x01", {1}},
      {"\x1a", {26}},
      {"\x1c", {28}},
      {"\x1d", {29}},
      {"\x1e", {30}},
      {"\x1f", {31}},
      {"\x08", {8}},
      {"\x7f", {8}},        // Backspace
      {"\0"s, {32}},        // Ctrl+Space, which Ctrl+2 sends too
      {"\xc3\xa9", {130}},  // UTF-8: a character yields its code in page 850, the default
      {"\xc3\xbf", {152}},
      {"\xc2\xa7", {245}},
      {"\xe2\x96\x88", {219}},
      {"\xc2\x80", {63}},  // a character the page has no code for: "?"
      {"\xe2\x82\xac", {63}},
      {"\xef\xbf\xbf", {63}},
      {"\xf0\x9f\x98\x80", {63}},
      {"\x80", {128}},  // a byte that begins no character yields itself
      {"\xbf", {191}},
      {"\xff", {255}},
      {"\xf5", {245}},
      {"\xc0\x80", {192, 128}},  // overlong
      {"\xe0\x80\x80", {224, 128, 128}},
      {"\xed\xa0\x80", {237, 160, 128}},           // a surrogate
      {"\xf4\x90\x80\x80", {244, 144, 128, 128}},  // past U+10FFFF
      {"\xe2\x28\xa1", {226, '(', 161}},
      {"\xc3\xc3\xa9", {195, 130}},
      {ESC "a", {'a'}},
      {ESC "A", {'A'}},
      {ESC "1", {'1'}},
      {ESC " ", {' '}},
      {ESC "\r", {13}},
      {ESC "\t", {9}},
      {ESC "\x7f", {8}},
      {ESC "\x03", {3}},
      {ESC "\xc3\xa9", {130}},
      {ESC "\0"s, {32}},  // Alt+Ctrl+Space
  };
}

// A key with extended codes: the sequences a terminal sends for it alone, those with the xterm
// modifier parameter between a prefix and a suffix, and the PC codes alone and with each modifier.
struct ModifiedKey {
  std::vector<std::string> alone;
  std::vector<std::pair<std::string, std::string>> modified;
  Codes plain, shift, ctrl, alt;
};

const std::vector<ModifiedKey>& modified_keys() {
  static const std::vector<ModifiedKey> keys = {
      {{ESC "[A", ESC "OA"},
       {{ESC "[1;", "A"}, {ESC "O", "A"}},
       {224, 72},
       {224, 72},
       {224, 141},
       {0, 152}},
      {{ESC "[B", ESC "OB"},
       {{ESC "[1;", "B"}, {ESC "O", "B"}},
       {224, 80},
       {224, 80},
       {224, 145},
       {0, 160}},
      {{ESC "[C", ESC "OC"},
       {{ESC "[1;", "C"}, {ESC "O", "C"}},
       {224, 77},
       {224, 77},
       {224, 116},
       {0, 157}},
      {{ESC "[D", ESC "OD"},
       {{ESC "[1;", "D"}, {ESC "O", "D"}},
       {224, 75},
       {224, 75},
       {224, 115},
       {0, 155}},
      {{ESC "[H", ESC "OH", ESC "[1~", ESC "[7~"},
       {{ESC "[1;", "H"}, {ESC "[1;", "~"}, {ESC "[7;", "~"}},
       {224, 71},
       {224, 71},
       {224, 119},
       {0, 151}},
      {{ESC "[F", ESC "OF", ESC "[4~", ESC "[8~"},
       {{ESC "[1;", "F"}, {ESC "[4;", "~"}, {ESC "[8;", "~"}},
       {224, 79},
       {224, 79},
       {224, 117},
       {0, 159}},
      {{ESC "[2~"}, {{ESC "[2;", "~"}}, {224, 82}, {224, 82}, {224, 146}, {0, 162}},
      {{ESC "[3~"}, {{ESC "[3;", "~"}}, {224, 83}, {224, 83}, {224, 147}, {0, 163}},
      {{ESC "[5~"}, {{ESC "[5;", "~"}}, {224, 73}, {224, 73}, {224, 132}, {0, 153}},
      {{ESC "[6~"}, {{ESC "[6;", "~"}}, {224, 81}, {224, 81}, {224, 118}, {0, 161}},
      {{ESC "OP", ESC "[11~", ESC "[[A"},
       {{ESC "[1;", "P"}, {ESC "[11;", "~"}, {ESC "O", "P"}},
       {0, 59},
       {0, 84},
       {0, 94},
       {0, 104}},
      {{ESC "OQ", ESC "[12~", ESC "[[B"},
       {{ESC "[1;", "Q"}, {ESC "[12;", "~"}, {ESC "O", "Q"}},
       {0, 60},
       {0, 85},
       {0, 95},
       {0, 105}},
      {{ESC "OR", ESC "[13~", ESC "[[C"},
       {{ESC "[1;", "R"}, {ESC "[13;", "~"}, {ESC "O", "R"}},
       {0, 61},
       {0, 86},
       {0, 96},
       {0, 106}},
      {{ESC "OS", ESC "[14~", ESC "[[D"},
       {{ESC "[1;", "S"}, {ESC "[14;", "~"}, {ESC "O", "S"}},
       {0, 62},
       {0, 87},
       {0, 97},
       {0, 107}},
      {{ESC "[15~", ESC "[[E"}, {{ESC "[15;", "~"}}, {0, 63}, {0, 88}, {0, 98}, {0, 108}},
      {{ESC "[17~"}, {{ESC "[17;", "~"}}, {0, 64}, {0, 89}, {0, 99}, {0, 109}},
      {{ESC "[18~"}, {{ESC "[18;", "~"}}, {0, 65}, {0, 90}, {0, 100}, {0, 110}},
      {{ESC "[19~"}, {{ESC "[19;", "~"}}, {0, 66}, {0, 91}, {0, 101}, {0, 111}},
      {{ESC "[20~"}, {{ESC "[20;", "~"}}, {0, 67}, {0, 92}, {0, 102}, {0, 112}},
      {{ESC "[21~"}, {{ESC "[21;", "~"}}, {0, 68}, {0, 93}, {0, 103}, {0, 113}},
      {{ESC "[23~"}, {{ESC "[23;", "~"}}, {224, 133}, {224, 135}, {224, 137}, {224, 139}},
      {{ESC "[24~"}, {{ESC "[24;", "~"}}, {224, 134}, {224, 136}, {224, 138}, {224, 140}},
  };
  return keys;
}

// Each key alone, with ESC before it for Alt, and with every value of the modifier parameter: the
// modifier that counts is Alt (or Meta), then Ctrl, then Shift.
std::vector<Case> modified_key_cases() {
  std::vector<Case> cases;
  for (const auto& key : modified_keys()) {
    for (const auto& sequence : key.alone) {
      cases.push_back({sequence, key.plain});
      cases.push_back({ESC + sequence, key.alt});
    }
    for (const auto& [prefix, suffix] : key.modified) {
      const Codes* by_parameter[] = {nullptr,   &key.plain, &key.shift, &key.alt, &key.alt,
                                     &key.ctrl, &key.ctrl,  &key.alt,   &key.alt, &key.alt,
                                     &key.alt,  &key.alt,   &key.alt,   &key.alt, &key.alt,
                                     &key.alt,  &key.alt};
      for (int m = 1; m <= 16; ++m) {
        cases.push_back({prefix + std::to_string(m) + suffix, *by_parameter[m]});
      }
    }
  }
  return cases;
}

// rxvt's suffixes ($ Shift, ^ Ctrl, @ Ctrl+Shift) and lowercase cursor finals, the Linux console's
// shifted function keys (which rxvt shares), and the form of Shift+Tab.
std::vector<Case> terminal_family_cases() {
  return {
      {ESC "[a", {224, 72}},
      {ESC "[b", {224, 80}},
      {ESC "[c", {224, 77}},
      {ESC "[d", {224, 75}},
      {ESC "Oa", {224, 141}},
      {ESC "Ob", {224, 145}},
      {ESC "Oc", {224, 116}},
      {ESC "Od", {224, 115}},
      {ESC ESC "Oa", {0, 152}},
      {ESC "[2$", {224, 82}},
      {ESC "[3^", {224, 147}},
      {ESC "[5@", {224, 132}},
      {ESC "[6$", {224, 81}},
      {ESC "[7$", {224, 71}},
      {ESC "[7^", {224, 119}},
      {ESC "[8^", {224, 117}},
      {ESC "[8@", {224, 117}},
      {ESC ESC "[7$", {0, 151}},
      {ESC "[11^", {0, 94}},
      {ESC "[11$", {0, 84}},
      {ESC "[15^", {0, 98}},
      {ESC "[21^", {0, 103}},
      {ESC "[23$", {224, 135}},
      {ESC "[24$", {224, 136}},
      {ESC "[23^", {224, 137}},
      {ESC "[24@", {224, 138}},
      {ESC "[25^", {0, 96}},  // rxvt's Ctrl+Shift+F3
      // ESC [ 23 ~ and 24 ~ are F11 and F12 (above); 25 ~ to 34 ~ the shifted F3 to F10.
      {ESC "[25~", {0, 86}},
      {ESC "[26~", {0, 87}},
      {ESC "[28~", {0, 88}},
      {ESC "[31~", {0, 90}},
      {ESC "[32~", {0, 91}},
      {ESC "[33~", {0, 92}},
      {ESC "[34~", {0, 93}},
      {ESC "[34;5~", {0, 103}},
      // st's editing keys in its default keypad mode: Delete is ESC [ P, F1's form without the
      // parameter that xterm sends it with; Ctrl+Delete is a bare ESC [ M, which is no mouse
      // report, as the program never asks for them.
      {ESC "[P", {224, 83}},
      {ESC ESC "[P", {0, 163}},
      {ESC "[1;2P", {0, 84}},
      {ESC "[M", {224, 147}},
      {ESC "[M !!", {224, 147, ' ', '!', '!'}},
      {ESC "[L", {224, 146}},
      {ESC "[J", {224, 117}},
      {ESC "[K", {224, 79}},
      {ESC "[4h", {224, 82}},
      {ESC "[4l", {224, 82}},
      {ESC "[2K", {224, 83}},
      {ESC "[2J", {224, 71}},
      // Shift+Tab has its character, as on the console; with Ctrl it has none, and codes.
      {ESC "[Z", {9}},
      {ESC ESC "[Z", {9}},
      {ESC "[1;5Z", {0, 148}},
      // The keypad in application mode with Num Lock.
      {ESC "Op", {'0'}},
      {ESC "Oy", {'9'}},
      {ESC "Ok", {'+'}},
      {ESC "Oo", {'/'}},
      {ESC "OM", {13}},
      {ESC "O5M", {10}},
  };
}

// xterm's modifyOtherKeys (ESC [ 27 ; m ; c ~) and the CSI u form (ESC [ c ; m u), which report
// keys with characters by the character and the modifier parameter: each yields what the console
// reports for that key press.
std::vector<Case> character_report_cases() {
  return {
      {ESC "[27;5;9~", {0, 148}},  // Ctrl+Tab
      {ESC "[27;6;9~", {0, 148}}, {ESC "[27;2;9~", {9}},
      {ESC "[27;3;9~", {9}},      {ESC "[27;5;13~", {10}},    // Ctrl+Enter
      {ESC "[27;2;13~", {13}},    {ESC "[27;5;50~", {0, 3}},  // Ctrl+2
      {ESC "[27;6;64~", {0, 3}},                              // Ctrl+@, the same key
      {ESC "[27;5;97~", {1}},     {ESC "[27;6;65~", {1}},
      {ESC "[27;3;97~", {'a'}},   {ESC "[27;9;97~", {'a'}},  // Meta counts as Alt
      {ESC "[27;2;97~", {'A'}},   {ESC "[27;2;49~", {'!'}},
      {ESC "[27;5;127~", {127}},  // Ctrl+Backspace
      {ESC "[27;5;32~", {' '}},   {ESC "[27;5;27~", {27}},
      {ESC "[27;5;91~", {27}},  // Ctrl+[
      {ESC "[27;6;94~", {30}},  // Ctrl+^
      {ESC "[27;5;233~", {130}},  {ESC "[27;5;8364~", {63}},
      {ESC "[9;5u", {0, 148}},    {ESC "[9;6u", {0, 148}},
      {ESC "[13;5u", {10}},       {ESC "[97;5u", {1}},
      {ESC "[97u", {'a'}},        {ESC "[97;2u", {'A'}},
      {ESC "[97:65;2u", {'A'}},   {ESC "[27u", {27}},
      {ESC "[127;5u", {127}},     {ESC "[50;5u", {0, 3}},
      {ESC "[97;5:1u", {1}},  // kitty's press and repeat
      {ESC "[97;5:2u", {1}},
  };
}

// Sequences after which the wait goes on: keys without codes, and sequences that name no key,
// each consumed whole, so that the "x" behind it is the next key.
std::vector<std::string> yielding_nothing() {
  return {
      // the keypad's 5 without Num Lock, alone and with modifiers
      ESC "[E",
      ESC "OE",
      ESC "[G",
      ESC "[1;2E",
      ESC "[1;5E",
      ESC "[1;3E",
      ESC ESC "[E",
      ESC "[29~",       // the Menu key
      ESC "[27;5;49~",  // Ctrl+1
      ESC "[57441;2u",
      ESC "[57399u",  // kitty's left Shift alone and keypad 0
      ESC "[97;5:3u",
      ESC "[1;5:3A",  // kitty's key releases
      // mouse reports in the forms with parameters (a bare ESC [ M is a key, below)
      ESC "[<0;10;5M",
      ESC "[<0;10;5m",
      ESC "[32;10;5M",
      // focus reports, other terminal reports and the start of a bracketed paste
      ESC "[I",
      ESC "[O",
      ESC "[12;40R",
      ESC "[?64;1;2c",
      ESC "[?1;2$y",
      ESC "[200~",
      // strings
      ESC "]11;rgb:0000/0000/0000\a",
      ESC "]0;title" ESC "\\",
      ESC "P1$r0m" ESC "\\",
      ESC "_Gi=1;OK" ESC "\\",
      ESC "^private" ESC "\\",
      ESC "Xstart of string" ESC "\\",
      ESC "]8;;\x18",
      ESC "]2;\xc3\xa9\x9c\a",
      ESC "]" + std::string(200, 'y') + "\a",
      // numbers in the gaps and beyond, unknown finals, unknown modifier parameters, too many or
      // misplaced parameters, intermediates, private markers
      ESC "[0~",
      ESC "[9~",
      ESC "[16~",
      ESC "[22~",
      ESC "[27~",
      ESC "[30~",
      ESC "[35~",
      ESC "[99999999999~",
      ESC "[1;17A",
      ESC "[1;0A",
      ESC "[2;5A",
      ESC "[5A",
      ESC "[2;3;4~",
      ESC "[1;2;3;4;5;6A",
      ESC "[>1~",
      ESC "[1 q",
      ESC "[1:2A",
      ESC "[3;5$~",
      ESC "Oz",
      ESC "O1;17P",
      ESC "O ",
      ESC "[[Z",
      ESC "[u",
      ESC "[55296u",
  };
}

std::vector<Case> nothing_cases() {
  std::vector<Case> cases;
  for (const auto& sequence : yielding_nothing()) cases.push_back({sequence + "x", {'x'}});
  return cases;
}

// Sequences broken off by a byte that cannot continue them: dropped, and decoding is in step
// again at that byte.
std::vector<Case> malformed_cases() {
  return {
      {ESC "[1;" ESC "[A", {224, 72}},
      {ESC "[1\r", {13}},
      {ESC "[\r", {13}},
      {ESC "[\xc3\xa9", {130}},
      {ESC "]abc" ESC "[A", {224, 72}},
      {ESC "Pabc" ESC "OP", {0, 59}},
      {ESC "O" ESC "OP", {0, 59}},
      {ESC "O1\t", {9}},
      {ESC "[[\x01", {1}},
      {ESC "[[" ESC "[B", {224, 80}},
      {ESC "[1;5" ESC ESC "[A", {0, 152}},
  };
}

std::vector<Case> self_delimiting_cases() {
  std::vector<Case> all;
  for (auto part : {character_cases(), modified_key_cases(), terminal_family_cases(),
                    character_report_cases(), nothing_cases(), malformed_cases()}) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(KeyDecoderTest, CharactersAndControlBytesYieldWhatTheConsoleReports) {
  expect_cases(character_cases());
}

TEST(KeyDecoderTest, CursorEditingAndFunctionKeysInEveryFormAloneAndWithEachModifier) {
  expect_cases(modified_key_cases());
}

TEST(KeyDecoderTest, RxvtLinuxConsoleShiftTabAndKeypadForms) {
  expect_cases(terminal_family_cases());
}

TEST(KeyDecoderTest, KeysReportedByTheirCharacterYieldWhatTheConsoleReports) {
  expect_cases(character_report_cases());
}

TEST(KeyDecoderTest, KeysWithoutCodesAndUnknownSequencesAreConsumedWholeAndYieldNothing) {
  expect_cases(nothing_cases());
}

TEST(KeyDecoderTest, AMalformedSequenceIsDroppedAndDecodingIsInStepAgainAtTheByteThatBrokeIt) {
  expect_cases(malformed_cases());
}

TEST(KeyDecoderTest, AnUnfinishedSequenceIsDroppedAtTheLengthBoundWithoutWaiting) {
  const std::string beginnings[] = {ESC "[", ESC "[1;", ESC "]0;", ESC "P", ESC "O1", ESC ESC "["};
  for (const auto& beginning : beginnings) {
    SCOPED_TRACE(printable(beginning));
    std::string sequence = beginning;
    sequence.resize(kMaxSequenceLength, '1');
    const auto* data = reinterpret_cast<const unsigned char*>(sequence.data());
    const Decoded shorter = decode_key({data, kMaxSequenceLength - 1}, false);
    EXPECT_EQ(shorter.status, DecodeStatus::need_more);
    const Decoded bounded = decode_key({data, kMaxSequenceLength}, false);
    EXPECT_EQ(bounded.status, DecodeStatus::nothing);
    EXPECT_EQ(bounded.consumed, kMaxSequenceLength);
    // The same with more input behind it, and in step again at the next ESC after the bound.
    EXPECT_EQ(codes_of(sequence + ESC "[B"), (Codes{224, 80}));
  }
}

TEST(KeyDecoderTest, TheDeadlineDecidesWhatAnUnfinishedSequenceIs) {
  const struct {
    std::vector<std::string> pieces;
    Codes codes;
  } apart[] = {
      {{ESC}, {27}},
      {{ESC, "a"}, {27, 'a'}},
      {{ESC, "[A"}, {27, '[', 'A'}},
      {{ESC, ESC "[A"}, {27, 224, 72}},
      {{ESC ESC}, {27}},  // Alt+Escape
      {{ESC ESC ESC}, {27, 27}},
      {{ESC "["}, {'['}},  // Alt+[ and the others whose ESC begins a sequence
      {{ESC "[", "A"}, {'[', 'A'}},
      {{ESC "O"}, {'O'}},
      {{ESC "P"}, {'P'}},
      {{ESC "]"}, {']'}},
      {{ESC "_"}, {'_'}},
      {{ESC ESC "["}, {'['}},
      // A sequence broken off by the deadline is the keys its bytes are: Alt with the byte after
      // ESC, then each byte after that as the key that types it; nothing is lost, and the piece
      // that comes later is keys of its own.
      {{ESC "[15", "~"}, {'[', '1', '5', '~'}},
      {{ESC "[1;", "5A"}, {'[', '1', ';', '5', 'A'}},
      {{ESC "[1;5"}, {'[', '1', ';', '5'}},
      {{ESC "[["}, {'[', '['}},
      {{ESC "O1"}, {'O', '1'}},
      {{ESC ESC "[1"}, {'[', '1'}},
      {{ESC "]0;t"}, {']', '0', ';', 't'}},
      {{ESC "]0;t" ESC}, {']', '0', ';', 't', 27}},
      // The rest of a character has no deadline: it comes however late, and a byte that cannot
      // go on decides it, the bytes before that byte each the code it is.
      {{"\xc3", "\xa9"}, {130}},
      {{"\xe2", "\x82", "\xac"}, {63}},
      {{ESC "\xc3", "\xa9"}, {130}},  // Alt+é
      {{"\xc3", "a"}, {195, 'a'}},
      {{"\xe2\x82", ESC "[A"}, {226, 130, 224, 72}},
      {{"\xf0\x9f", "\xc3\xa9"}, {240, 159, 130}},
  };
  for (const auto& c : apart) {
    std::string trace;
    for (const auto& piece : c.pieces) trace += "[" + printable(piece) + "] ";
    SCOPED_TRACE(trace);
    const auto stream = stream_arriving(c.pieces, Pace::apart);
    EXPECT_EQ(stream.codes, c.codes);
    EXPECT_EQ(stream.undecided, 0u);
  }

  // Pieces that come within the deadline of each other make one key.
  EXPECT_EQ(codes_arriving({ESC, "a"}), (Codes{'a'}));
  EXPECT_EQ(codes_arriving({ESC, "[", "1", ";", "5", "A"}), (Codes{224, 141}));
  EXPECT_EQ(codes_arriving({ESC, ESC, "[", "A"}), (Codes{0, 152}));
  EXPECT_EQ(codes_arriving({"\xc3", "\xa9"}), (Codes{130}));

  // A character whose rest never comes waits for it until the run ends.
  for (const std::string beginning : {"\xc3", "\xe2\x82", "\xf0\x9f\x98", ESC "\xe2"}) {
    SCOPED_TRACE(printable(beginning));
    const auto stream = stream_arriving({beginning}, Pace::apart);
    EXPECT_EQ(stream.codes, Codes{});
    EXPECT_EQ(stream.undecided, beginning.size());
    EXPECT_FALSE(stream.deadline_needed);
  }
}

// A character split anywhere, however long apart its pieces come, is one key: the wait for its
// rest has no deadline, while that for the rest of an escape sequence has.
TEST(KeyDecoderTest, ACharacterSplitAtEveryByteBoundaryIsOneKeyHoweverLateItsPiecesCome) {
  const struct {
    std::string bytes;
    std::size_t lead;  // where the character begins: after the ESC for Alt, which must not wait
    Codes codes;
  } characters[] = {
      {"\xc3\xa9", 0, {130}},             // é
      {"\xe2\x82\xac", 0, {63}},          // €, which code page 850 has not
      {"\xf0\x9f\x98\x80", 0, {63}},      // a character of four bytes
      {ESC "\xf0\x9f\x98\x80", 1, {63}},  // the same with Alt
  };
  for (const auto& c : characters) {
    SCOPED_TRACE(printable(c.bytes));
    std::vector<std::string> bytes{c.bytes.substr(0, c.lead + 1)};
    for (char b : c.bytes.substr(c.lead + 1)) bytes.emplace_back(1, b);
    const auto stream = stream_arriving(bytes, Pace::apart);
    EXPECT_EQ(stream.codes, c.codes);
    EXPECT_FALSE(stream.deadline_needed);
    for (std::size_t split = c.lead + 1; split < c.bytes.size(); ++split) {
      EXPECT_EQ(codes_arriving({c.bytes.substr(0, split), c.bytes.substr(split)}, Pace::apart),
                c.codes)
          << split;
      const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
      EXPECT_EQ(wait_ms({data, split}), -1) << split;
    }
  }
  const std::string escapes[] = {ESC, ESC "[", ESC "[15", ESC "O", ESC "]0;t", ESC ESC "[1;"};
  for (const auto& beginning : escapes) {
    SCOPED_TRACE(printable(beginning));
    EXPECT_EQ(wait_ms(test_support::bytes_of(beginning)), kEscapeDeadlineMs);
  }
}

TEST(KeyDecoderTest, EverySequenceSplitAtEveryByteBoundaryIsStillOneKey) {
  for (const auto& c : self_delimiting_cases()) {
    SCOPED_TRACE(printable(c.bytes));
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      EXPECT_EQ(codes_arriving({c.bytes.substr(0, split), c.bytes.substr(split)}), c.codes)
          << split;
    }
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(codes_arriving(bytes), c.codes) << "byte by byte";
  }
}

// A caller may read as many bytes at once as an unfinished key wants without taking a byte of the
// key after it: of every whole key, no beginning wants more than the rest of it, and the beginning
// of a UTF-8 character wants all of its rest.
TEST(KeyDecoderTest, AnUnfinishedKeyWantsNoByteBeyondItsEnd) {
  for (const auto& c : self_delimiting_cases()) {
    SCOPED_TRACE(printable(c.bytes));
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      const Decoded decoded = decoded_from(c.bytes, split);
      if (decoded.status != DecodeStatus::need_more) continue;
      EXPECT_GE(decoded.wanted, 1u) << split;
      EXPECT_LE(split + decoded.wanted, c.bytes.size()) << split;
    }
  }
  const struct {
    std::string beginning;
    std::size_t wanted;
  } characters[] = {{"\xc3", 1}, {"\xe2", 2},         {"\xe2\x82", 1},
                    {"\xf0", 3}, {"\xf0\x9f\x98", 1}, {ESC "\xe2", 2}};
  for (const auto& c : characters) {
    SCOPED_TRACE(printable(c.beginning));
    const Decoded decoded = decoded_from(c.beginning, c.beginning.size());
    EXPECT_EQ(decoded.status, DecodeStatus::need_more);
    EXPECT_EQ(decoded.wanted, c.wanted);
  }
}

TEST(KeyDecoderTest, SequencesOneAfterAnotherYieldTheirCodesOneAfterAnother) {
  const auto cases = self_delimiting_cases();
  std::string forward, backward;
  Codes forward_codes, backward_codes;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& next = cases[i];
    const Case& previous = cases[cases.size() - 1 - i];
    forward += next.bytes;
    forward_codes.insert(forward_codes.end(), next.codes.begin(), next.codes.end());
    backward += previous.bytes;
    backward_codes.insert(backward_codes.end(), previous.codes.begin(), previous.codes.end());
  }
  EXPECT_EQ(codes_of(forward), forward_codes);
  EXPECT_EQ(codes_of(backward), backward_codes);
}

TEST(KeyDecoderTest, EachKnownSequenceEndsByItselfWithoutWaitingForTheDeadline) {
  for (std::string_view sequence : test_support::kKnownSequences) {
    const std::string bytes(sequence);
    SCOPED_TRACE(printable(bytes));
    EXPECT_FALSE(stream_arriving({bytes}).deadline_needed);
  }
}

TEST(KeyDecoderTest, EventsAreInTheConsolesFormAndConsumeTheirBytesOnly) {
  constexpr std::uint32_t kNone = 0;
  const struct {
    std::string bytes;
    std::size_t consumed;
    KeyEvent event;
  } cases[] = {
      {ESC "[Ax", 3, {true, 0, 72, kNone, true}},
      {ESC "[1;5Px", 6, {true, 0, 59, kLeftCtrl, false}},
      {ESC "[3;2~x", 6, {true, 0, 83, kShift, true}},
      {ESC ESC "[6~x", 5, {true, 0, 81, kLeftAlt, true}},
      {ESC "[Ex", 3, {true, 0, 76, kNone, false}},
      {ESC "[Zx", 3, {true, 9, 15, kShift, false}},
      {"ax", 1, {true, 'a', 30, kNone, false}},
      {"Ax", 1, {true, 'A', 30, kShift, false}},
      {ESC "ax", 2, {true, 'a', 30, kLeftAlt, false}},
      {"\x03x", 1, {true, 3, 46, kLeftCtrl, false}},
      {"\0x"s, 1, {true, ' ', 57, kLeftCtrl, false}},
      {"\x7fx", 1, {true, 8, 14, kNone, false}},
      {"\rx", 1, {true, 13, 28, kNone, false}},
      {"\xc3\xa9x", 2, {true, 0, 0, kNone, false, U'\u00e9'}},  // for the page to give its code
      {ESC "[27;5;9~x", 9, {true, 0, 15, kLeftCtrl, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(printable(c.bytes));
    const Decoded decoded = decoded_from(c.bytes, c.bytes.size());
    EXPECT_EQ(decoded.status, DecodeStatus::key);
    EXPECT_EQ(decoded.consumed, c.consumed);
    EXPECT_EQ(decoded.event, c.event);
  }
}

}  // namespace
}  // namespace rt::terminal_keys
