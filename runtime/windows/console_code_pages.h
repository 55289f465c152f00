// The console's code pages as the process found them. The console's pages outlast the process that
// sets them, for the shell and every later program in the window: the runtime saves both before it
// first changes one and sets them back by whichever path the process ends.
#pragma once

namespace rt::windows {

// Saves the console's input and output code pages, the first time only, and has the ordinary exit
// set them back. Called on the thread that changes a page, before it does.
void save_code_pages();

// Sets back the pages save_code_pages found; nothing when it was never called. May be called on any
// thread and more than once.
void restore_code_pages();

}  // namespace rt::windows
