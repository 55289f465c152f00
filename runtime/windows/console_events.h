// The process's one console control handler.
#pragma once

namespace rt::windows {

// Hands the console the process's control handler, once, from the first call on; true when the
// console has it. An event that no callback takes (none installed, or it answers false) ends the
// process as the console's own handling would, with STATUS_CONTROL_C_EXIT, after the console's
// code pages are set back.
bool watch_console_events();

}  // namespace rt::windows
