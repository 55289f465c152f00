// What no program can avoid, in one place, with the reason: the campaign counts a run that meets
// one of these but does not fail it for the invariant it touches.
#pragma once

namespace campaign {

// Outcomes out of reach of any program, with the reason. A run that meets one is not failed for
// the invariant it touches.
struct OutOfReach {
  const char* name;
  const char* reason;
};

inline constexpr OutOfReach kKilled = {
    "SIGKILL",
    "SIGKILL cannot be caught: nothing of the program runs before the process is gone, "
    "so a wait's mode stays on the terminal, and an ordinary exit that has written its output "
    "ends by the signal all the same"};
inline constexpr OutOfReach kStoppedUncaught = {
    "SIGSTOP",
    "SIGSTOP cannot be caught: the process stops with the terminal in the mode its wait "
    "set, and sets it again only once continued"};
inline constexpr OutOfReach kBeforeTheRuntime = {
    "a signal before the runtime's first instruction",
    "until the runtime's start-up has run, every signal has the action it had at exec: a default "
    "that ends the process does so, SIGPIPE and SIGXFSZ included, one that dumps core (SIGQUIT, "
    "SIGXFSZ, SIGSYS, SIGXCPU) dumps it; and a program that cannot even be loaded (too little "
    "address space) ends before any code of its own"};

inline const OutOfReach* const kOutOfReach[] = {&kKilled, &kStoppedUncaught, &kBeforeTheRuntime};

}  // namespace campaign
