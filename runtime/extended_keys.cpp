#include "extended_keys.h"

namespace rt {

std::optional<ExtendedCode> extended_key(unsigned, std::uint32_t, bool) { return std::nullopt; }

}  // namespace rt
