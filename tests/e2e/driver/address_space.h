// The smallest address-space limit under which the program comes to its first key wait: the console
// callback is set up by then, and little room is left for anything more.
#pragma once

#include <sys/resource.h>

#include <optional>

namespace e2e {

// To the page; nothing when no limit between 1 MiB and 1 GiB lets it wait. Takes a few dozen runs.
std::optional<rlim_t> smallest_address_space_to_wait();

}  // namespace e2e
