// The ways the process ends on POSIX; each sets back the terminal first.
#pragma once

namespace rt::posix {

// The platform's own handling of a console event that nobody handled: the process dies by `sig`,
// as a shell expects of it.
[[noreturn]] void end_by_signal(int sig);

// Ends at once with `status`: no exit-time handler runs and nothing is flushed.
[[noreturn]] void end_now(int status);

// Reports `report` on standard error and ends as an invalid parameter.
[[noreturn]] void end_invalid_parameter(const char* report);

}  // namespace rt::posix
