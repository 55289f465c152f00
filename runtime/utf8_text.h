// Text in UTF-8, as the runtime writes it, taken in pieces.
#pragma once

#include <cstddef>
#include <string_view>

namespace rt {

// The length of `bytes` without the first bytes of a character the text ends in the middle of: a
// lead byte and fewer continuation bytes than it announces, which the next piece may complete.
// Bytes that are no UTF-8 are counted as they are.
std::size_t complete_utf8_length(std::string_view bytes);

}  // namespace rt
