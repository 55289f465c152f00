// The ways the runtime itself ends the process on Windows, each after setting back the console's
// code pages (console_code_pages.h).
#pragma once

namespace rt::windows {

// Ends at once with `status`: no exit-time handler of the program runs and nothing is flushed.
[[noreturn]] void end_now(int status);

// Writes `report` to standard error and terminates the process with STATUS_INVALID_PARAMETER.
[[noreturn]] void end_invalid_parameter(const char* report);

}  // namespace rt::windows
