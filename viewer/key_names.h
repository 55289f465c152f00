// The names of the codes a key press yields, as the PC keyboard's keys and modifiers.
#pragma once

#include <span>
#include <string>

namespace viewer {

// The key press that yields `codes`: one code (a character or a control character) or a lead code
// 0 or 224 and its second code. Empty when no key of the PC keyboard yields them.
std::string key_name(std::span<const int> codes);

}  // namespace viewer
