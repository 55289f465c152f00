// The names of the codes a key press yields, as the PC keyboard's keys and modifiers.
#pragma once

#include <span>
#include <string>

#include "code_pages.h"

namespace viewer {

// The key press that yields `codes`: one code (a character or a control character) or a lead code
// 0 or 224 and its second code. A character above 127 is the character of its code in `page`, the
// input code page, in UTF-8. Empty when no key of the PC keyboard yields the codes.
std::string key_name(std::span<const int> codes, const rt::CodePage& page);

}  // namespace viewer
