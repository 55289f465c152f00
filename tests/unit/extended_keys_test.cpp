#include "extended_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "key_event.h"

namespace rt {
namespace {

constexpr std::uint32_t kAllLocks = kNumLock | kScrollLock | kCapsLock;

using Codes = std::optional<ExtendedCode>;
constexpr Codes kNothing = std::nullopt;

// One key with the codes the PC keyboard gives it without a modifier, with Shift, Ctrl and Alt.
struct KeyRow {
  const char* name;
  unsigned scan;
  bool enhanced;
  Codes plain, shift, ctrl, alt;
};

void expect_codes(const KeyRow& key) {
  SCOPED_TRACE(key.name);
  EXPECT_EQ(extended_key(key.scan, 0, key.enhanced), key.plain) << "without a modifier";
  EXPECT_EQ(extended_key(key.scan, kShift, key.enhanced), key.shift) << "Shift";
  EXPECT_EQ(extended_key(key.scan, kLeftCtrl, key.enhanced), key.ctrl) << "Ctrl";
  EXPECT_EQ(extended_key(key.scan, kLeftAlt, key.enhanced), key.alt) << "Alt";
}

constexpr ExtendedCode c0(std::uint8_t second) {
  return {0, second};
}
constexpr ExtendedCode c224(std::uint8_t second) {
  return {224, second};
}

TEST(ExtendedKeysTest, FunctionKeysHaveCodesAloneAndWithEachModifier) {
  const KeyRow keys[] = {
      {"F1", 59, false, c0(59), c0(84), c0(94), c0(104)},
      {"F2", 60, false, c0(60), c0(85), c0(95), c0(105)},
      {"F3", 61, false, c0(61), c0(86), c0(96), c0(106)},
      {"F4", 62, false, c0(62), c0(87), c0(97), c0(107)},
      {"F5", 63, false, c0(63), c0(88), c0(98), c0(108)},
      {"F6", 64, false, c0(64), c0(89), c0(99), c0(109)},
      {"F7", 65, false, c0(65), c0(90), c0(100), c0(110)},
      {"F8", 66, false, c0(66), c0(91), c0(101), c0(111)},
      {"F9", 67, false, c0(67), c0(92), c0(102), c0(112)},
      {"F10", 68, false, c0(68), c0(93), c0(103), c0(113)},
      {"F11", 87, false, c224(133), c224(135), c224(137), c224(139)},
      {"F12", 88, false, c224(134), c224(136), c224(138), c224(140)},
  };
  for (const auto& key : keys) expect_codes(key);
}

TEST(ExtendedKeysTest, TheCursorBlockLeadsWith224ButWithAlt) {
  const KeyRow keys[] = {
      {"Home", 71, true, c224(71), c224(71), c224(119), c0(151)},
      {"Up", 72, true, c224(72), c224(72), c224(141), c0(152)},
      {"Page Up", 73, true, c224(73), c224(73), c224(132), c0(153)},
      {"Left", 75, true, c224(75), c224(75), c224(115), c0(155)},
      {"Right", 77, true, c224(77), c224(77), c224(116), c0(157)},
      {"End", 79, true, c224(79), c224(79), c224(117), c0(159)},
      {"Down", 80, true, c224(80), c224(80), c224(145), c0(160)},
      {"Page Down", 81, true, c224(81), c224(81), c224(118), c0(161)},
      {"Insert", 82, true, c224(82), c224(82), c224(146), c0(162)},
      {"Delete", 83, true, c224(83), c224(83), c224(147), c0(163)},
  };
  for (const auto& key : keys) expect_codes(key);
}

TEST(ExtendedKeysTest, KeypadCursorKeysWithoutACharacterHaveCodesAloneAndWithCtrlOnly) {
  const KeyRow keys[] = {
      {"keypad Home", 71, false, c0(71), kNothing, c0(119), kNothing},
      {"keypad Up", 72, false, c0(72), kNothing, c0(141), kNothing},
      {"keypad Page Up", 73, false, c0(73), kNothing, c0(132), kNothing},
      {"keypad Left", 75, false, c0(75), kNothing, c0(115), kNothing},
      {"keypad Right", 77, false, c0(77), kNothing, c0(116), kNothing},
      {"keypad End", 79, false, c0(79), kNothing, c0(117), kNothing},
      {"keypad Down", 80, false, c0(80), kNothing, c0(145), kNothing},
      {"keypad Page Down", 81, false, c0(81), kNothing, c0(118), kNothing},
      {"keypad Insert", 82, false, c0(82), kNothing, c0(146), kNothing},
      {"keypad Delete", 83, false, c0(83), kNothing, c0(147), kNothing},
  };
  for (const auto& key : keys) expect_codes(key);
}

TEST(ExtendedKeysTest, KeysWithACharacterHaveCodesOnlyWithTheirModifier) {
  const KeyRow keys[] = {
      {"Tab", 15, false, kNothing, c0(15), c0(148), c0(165)},
      {"2 of the digit row", 3, false, kNothing, kNothing, c0(3), c0(121)},
      {"1 of the digit row", 2, false, kNothing, kNothing, kNothing, c0(120)},
      {"Esc", 1, false, kNothing, kNothing, kNothing, c0(1)},
      {"Backspace", 14, false, kNothing, kNothing, kNothing, c0(14)},
      {"Enter", 28, false, kNothing, kNothing, kNothing, c0(28)},
      {"keypad Enter", 28, true, kNothing, kNothing, kNothing, c0(166)},
      {"keypad /", 53, true, kNothing, kNothing, kNothing, c0(164)},
      {"/", 53, false, kNothing, kNothing, kNothing, c0(53)},
      {"Q", 16, false, kNothing, kNothing, kNothing, c0(16)},
      {"A", 30, false, kNothing, kNothing, kNothing, c0(30)},
      {"M", 50, false, kNothing, kNothing, kNothing, c0(50)},
      {"[", 26, false, kNothing, kNothing, kNothing, c0(26)},
      {"`", 41, false, kNothing, kNothing, kNothing, c0(41)},
  };
  for (const auto& key : keys) expect_codes(key);

  // Alt with the digit row, 1 to 0, - and =, counts up from 120; Alt with each letter and
  // punctuation key yields its scan code.
  for (unsigned scan = 2; scan <= 13; ++scan) {
    EXPECT_EQ(extended_key(scan, kLeftAlt, false), c0(static_cast<std::uint8_t>(118 + scan)))
        << scan;
  }
  for (unsigned scan : {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 32, 33, 34,
                        35, 36, 37, 38, 39, 40, 41, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53}) {
    EXPECT_EQ(extended_key(scan, kLeftAlt, false), c0(static_cast<std::uint8_t>(scan))) << scan;
  }
}

TEST(ExtendedKeysTest, KeysOutsideTheSetYieldNothingWithAnyModifier) {
  const struct {
    const char* name;
    unsigned scan;
    bool enhanced;
  } keys[] = {
      {"no key", 0, false},
      {"Ctrl", 29, false},
      {"right Ctrl", 29, true},
      {"left Shift", 42, false},
      {"right Shift", 54, false},
      {"Alt", 56, false},
      {"right Alt", 56, true},
      {"Caps Lock", 58, false},
      {"Num Lock", 69, false},
      {"Scroll Lock", 70, false},
      {"backslash", 43, false},
      {"space", 57, false},
      {"keypad *", 55, false},
      {"keypad -", 74, false},
      {"keypad 5", 76, false},
      {"keypad +", 78, false},
      {"SysRq", 84, false},
      {"102nd key", 86, false},
      {"Print Screen", 55, true},
      {"left Windows", 91, true},
      {"Menu", 93, true},
      {"beyond the table", 89, false},
      {"far beyond", 0xFFFF, false},
      {"far beyond", 0xFFFF, true},
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    const std::uint32_t modifier_states[] = {
        0, kShift, kLeftCtrl, kLeftAlt, kLeftCtrl | kShift, kLeftAlt | kLeftCtrl | kShift};
    for (std::uint32_t modifiers : modifier_states) {
      EXPECT_EQ(extended_key(key.scan, modifiers, key.enhanced), kNothing) << modifiers;
    }
  }
}

TEST(ExtendedKeysTest, AltCountsBeforeCtrlAndCtrlBeforeShiftOnEitherSide) {
  constexpr unsigned kF1 = 59;
  const struct {
    std::uint32_t modifiers;
    Codes codes;
  } cases[] = {
      {kRightAlt, c0(104)},
      {kLeftAlt | kRightCtrl | kShift, c0(104)},
      {kRightAlt | kLeftCtrl, c0(104)},
      {kRightCtrl, c0(94)},
      {kLeftCtrl | kShift, c0(94)},
      {kRightCtrl | kLeftCtrl | kShift, c0(94)},
      {kShift, c0(84)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extended_key(kF1, c.modifiers, false), c.codes) << c.modifiers;
  }
  // The cursor block with Ctrl and Alt together takes Alt's lead code.
  EXPECT_EQ(extended_key(72, kLeftCtrl | kRightAlt, true), c0(152));
}

TEST(ExtendedKeysTest, LockKeysDoNotCount) {
  EXPECT_EQ(extended_key(72, kAllLocks, true), c224(72));
  EXPECT_EQ(extended_key(59, kShift | kAllLocks, false), c0(84));
  EXPECT_EQ(extended_key(71, kNumLock, false), c0(71));
  EXPECT_EQ(extended_key(30, kAllLocks, false), kNothing);
}

TEST(ExtendedKeysTest, EveryCodeLeadsWith0Or224AndHasASecondCodeThatIsNot0) {
  for (unsigned scan = 0; scan <= 300; ++scan) {
    for (bool enhanced : {false, true}) {
      for (std::uint32_t modifiers = 0; modifiers <= 0xFF; ++modifiers) {
        const auto codes = extended_key(scan, modifiers, enhanced);
        if (!codes) continue;
        EXPECT_TRUE(codes->lead == 0 || codes->lead == 224) << scan << " " << modifiers;
        EXPECT_NE(codes->second, 0) << scan << " " << modifiers;
      }
    }
  }
}

}  // namespace
}  // namespace rt
