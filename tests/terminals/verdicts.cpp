#include "verdicts.h"

namespace terminals {
namespace {

// What the terminal does with the press, and how the program gets it instead, where a setting
// gives it back.
std::string reason_of(const Interception& interception) {
  if (interception.setting.empty()) return interception.reason;
  return interception.reason + "; given back by " + interception.setting;
}

}  // namespace

Judgement judge(const Terminal& terminal, const PressOutcome& outcome) {
  const Press& press = *outcome.press;
  const Interception* interception = nullptr;
  for (const Interception& entry : terminal.interceptions) {
    if (entry.press == press.label) interception = &entry;
  }
  if (!outcome.pressed) return {Verdict::not_pressed, interception ? reason_of(*interception) : ""};
  if (interception && !interception->sent()) {
    if (outcome.bytes.empty() && outcome.codes.empty()) {
      return {Verdict::intercepted, reason_of(*interception)};
    }
    return {Verdict::wrong, "listed as taken by the terminal, but it sent bytes"};
  }
  if (outcome.codes == press.pc_codes) {
    return {Verdict::console_codes, interception ? reason_of(*interception) : ""};
  }
  if (outcome.bytes.empty()) {
    return {Verdict::wrong, "the terminal sent nothing, and no reason for it is listed"};
  }
  if (const Collision* collision = find_collision(press, outcome.bytes)) {
    return {Verdict::collision, collision->reason};
  }
  return {Verdict::wrong, "not the console's codes"};
}

}  // namespace terminals
